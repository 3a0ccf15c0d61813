#pragma once

#include <string>

// The line speeds libmodbus sets on a Linux serial device, in bits per
// second. It opens the line at 9600 for any other speed, without a word, so
// no other speed may be asked of it.
inline constexpr int baudRates[] = {
    110,
    300,
    600,
    1200,
    2400,
    4800,
    9600,
    19200,
    38400,
    57600,
    115200,
    230400,
    460800,
    500000,
    576000,
    921600,
    1000000,
    1152000,
    1500000,
    2500000,
    3000000,
    3500000,
    4000000,
};

bool isBaudRate(long long bitsPerSecond);

// "110, 300, ..., 4000000": the speeds for a message that refuses another.
std::string baudRateList();
