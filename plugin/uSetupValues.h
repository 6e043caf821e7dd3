// The generation settings, as the settings reader defines them.
#pragma once

#include "setup.h"

using ini::SetupDefaults;
using ini::SetupValues;
