#pragma once

#include <chrono>
#include <iosfwd>

#include "framework/sdk/sp_modbus.h"

// How long the device's polling round keeps a Modbus RTU line busy at
// least: every request and reply frame of the round at the line's
// character size and speed, each after the silence that ends a frame. The
// controller's own time to answer comes on top.
std::chrono::microseconds roundWireTime(int baudRate, const ModbusLineSettings& line);

// One line to out when rounds cannot start intervalMs apart on this line
// (an interval of 0 asks for rounds back to back: no line then).
void noteShortInterval(int intervalMs, int baudRate, const ModbusLineSettings& line,
                       std::ostream& out);
