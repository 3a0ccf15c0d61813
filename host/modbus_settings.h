#pragma once

#include <json/value.h>

#include "framework/sdk/sp_modbus.h"

// Reads the host's own keys of the device settings, the members of
// "modbusSetting" (slaveId, baudRate, parity, dataBits, stopBits), into
// line. Absent keys keep their value. Throws std::invalid_argument naming
// the key whose value cannot be used.
void readModbusSettings(const Json::Value& settings, ModbusLineSettings& line);
