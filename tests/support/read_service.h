#pragma once

#include "driver/modbus_table.h"

// The host service through which a region of the table is read.
inline const char* readServiceOf(ModbusTable table)
{
    switch (table) {
    case ModbusTable::DiscreteInput:
        return "modbus_read_input_bits";
    case ModbusTable::HoldingRegister:
        return "modbus_read_registers";
    case ModbusTable::InputRegister:
        return "modbus_read_input_registers";
    }
    return "";
}
