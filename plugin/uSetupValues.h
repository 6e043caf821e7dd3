// The generation settings, as the settings reader defines them.
#pragma once

#include "setup.h"

using settings::SetupDefaults;
using settings::SetupValues;
