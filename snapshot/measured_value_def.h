#pragma once

#include <cstdint>

#include "driver/modbus_table.h"

// One measured value published in the snapshot under its display name.
struct MeasuredValueDef {
    const char* name;         // snapshot key, UTF-8, compared byte for byte
    ModbusTable table;        // which Modbus table the value comes from
    std::uint16_t address;    // Modbus address within that table
    std::uint16_t divisor;    // 1, 10 or 100
};
