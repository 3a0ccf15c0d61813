#pragma once

#include <chrono>

#include "framework/sdk/sp_modbus.h"

using LineTime = std::chrono::duration<double, std::micro>;

// One character on the line: start bit, data bits, parity bit if any, stop
// bits.
LineTime characterTime(int baudRate, const ModbusLineSettings& line);

// The silence that ends a Modbus RTU frame: 3.5 characters, and above
// 19200 baud a fixed 1.75 ms, so that a fast line stays workable for a
// slave's timers.
LineTime frameSilence(int baudRate, const ModbusLineSettings& line);
