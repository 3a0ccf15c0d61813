#pragma once

#include <string>

// Values of command-line options; each throws BadInput naming the option.

// A decimal integer from least to most, the whole text.
long long integerOption(const std::string& text, const std::string& what, long long least,
                        long long most);

// The same, as an int.
int intOption(const std::string& text, const std::string& what, int least, int most);

// A line speed that the serial driver takes, one of baudRates.
int baudRateOption(const std::string& text, const std::string& what);

// A file name made absolute, so that a change of directory keeps it.
std::string pathOption(const std::string& path);
