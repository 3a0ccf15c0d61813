#pragma once

#include <cstdint>

// The three Modbus data tables that a polling round reads.
enum class ModbusTable : std::uint8_t {
    DiscreteInput,    // function 02, one byte (0 or 1) per input in the record
    HoldingRegister,  // function 03, one little-endian 16-bit word per register
    InputRegister,    // function 04, as holding registers
};
