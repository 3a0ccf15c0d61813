#pragma once

#include <cstdint>
#include <vector>

#include "host/modbus_link.h"

#include "driver/record.h"

// A genset controller in memory: a register image that answers reads,
// takes writes, and can be told to misbehave.
class SimulatedController : public ModbusLink {
public:
    static constexpr int addressSpace = 65536;

    // The built-in pattern: input a reads a & 1, holding register a reads
    // a, input register a reads a except every fourth, which reads 0.
    SimulatedController();

    // Serves the regions of a record at their addresses, a discrete input as
    // a line carries it: 1 for any byte but 0.
    void LoadRecord(const qzd470_Data_t& record);

    // The record a whole round against this image stores (its data id and
    // time left zero).
    qzd470_Data_t ServedRecord() const;

    // The image's elements of a region, laid out as the record holds them.
    unsigned char* ImageOf(const RegionDef& region);
    const unsigned char* ImageOf(const RegionDef& region) const;

    ModbusReply Transact(const ModbusRequest& request) override;

    std::vector<std::uint8_t> discreteInputs;
    std::vector<std::uint16_t> holdingRegisters;
    std::vector<std::uint16_t> inputRegisters;

    // Faults: no answer at all, or an exception response with this code.
    bool silent = false;
    int exceptionCode = 0;
    // Echo this instead of what a write asked for, when not negative.
    int writeEchoOverride = -1;
};
