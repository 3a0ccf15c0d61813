#pragma once

#include <chrono>
#include <iosfwd>

#include "framework/sdk/sp_modbus.h"

// How long the device's polling round keeps a Modbus RTU line busy at
// least: every request and reply frame of the round at the line's
// character size and speed, each after the silence that ends a frame. The
// controller's own time to answer comes on top.
std::chrono::microseconds roundWireTime(int baudRate, const ModbusLineSettings& line);

// One line to out when more than one round is asked (rounds above 1, or 0
// for until stopped) and a round needs longer on the wire than intervalMs.
// What the controller and the line's driver add is not known here, nor
// whether the line is a real one (a pseudo-terminal keeps no speed), so
// the line says what a round needs, not what the rounds will do. An
// interval of 0 asks for rounds back to back: no line then.
void noteShortInterval(int rounds, int intervalMs, int baudRate, const ModbusLineSettings& line,
                       std::ostream& out);
