#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the host's Modbus layer sends to a controller and what comes back.
enum class ModbusFunction : std::uint8_t {
    ReadDiscreteInputs = 2,
    ReadHoldingRegisters = 3,
    ReadInputRegisters = 4,
    WriteSingleRegister = 6,
    WriteMultipleRegisters = 16,
};

struct ModbusRequest {
    ModbusFunction function;
    int address;
    int count;                           // elements read or registers written
    std::vector<std::uint16_t> values;   // the words written
};

struct ModbusReply {
    bool ok = false;
    bool timedOut = false;               // !ok because no answer came in time
    std::string error;                   // why not, when !ok
    int exception = 0;                   // !ok because the controller answered with this code
    std::vector<std::uint8_t> bits;      // discrete inputs read, 0 or 1 each
    // Registers read; for a single write the echoed value; for a multiple
    // write the echoed address and count.
    std::vector<std::uint16_t> words;
};

// A controller at the other end of the line: real or simulated.
class ModbusLink {
public:
    virtual ~ModbusLink() = default;
    virtual ModbusReply Transact(const ModbusRequest& request) = 0;
    // Why no transaction can reach the controller any more, once that is
    // so; empty while one may.
    virtual std::string LostForGood() const { return {}; }
};
