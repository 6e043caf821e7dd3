#include "uPass.h"

double MerovDate() { return *settings::EncodeDateStamp(MerovDateFields); }
