#pragma once

#include <cstdint>

// One alarm signal of the controller: active while the whole signed word of
// its input register is non-zero.
struct AlarmSignalDef {
    const char* name;             // display name, UTF-8, compared byte for byte
    std::uint16_t inputRegister;  // Modbus input register that decides the state
};
