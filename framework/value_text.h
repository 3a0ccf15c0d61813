#pragma once

#include <string>

// A float as threshold messages show it: nine significant digits, "nan"
// and "inf" with their sign.
std::string floatText(float value);
