// A double as text that loses nothing.
#pragma once

#include <string>

// The shortest decimal that reads back to the same double, with "." as the
// decimal point: "12.5", "20", "1e+300", "-0", "inf", "nan".
std::string ShortestText(double value);
