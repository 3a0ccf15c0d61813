#pragma once

#include <stdexcept>

// Input the program cannot run with: an option, a file, a plug-in or a
// serial device. Reported in one line, before anything else happens.
struct BadInput : std::runtime_error {
    using std::runtime_error::runtime_error;
};
