/*
 * Answers Modbus requests out of three tables held in memory, one element per address. The tables
 * start with a pattern, and LoadRecord overlays the regions of a record on it. Transact then reads
 * ranges from them or writes into the holding registers, once the fault settings have had their
 * say. LoadRecord and ServedRecord both find their bytes through ImageOf and so share one layout;
 * discrete inputs alone change on the way in, to 0 or 1.
 */
#include "host/sim_controller.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "driver/record.h"

SimulatedController::SimulatedController()
    : discreteInputs(addressSpace), holdingRegisters(addressSpace), inputRegisters(addressSpace)
{
    // The counter is an int because a 16-bit one would wrap before it reached 65536. Input
    // register 1000 starts at 0, 1001 at 1001.
    for (int address = 0; address < addressSpace; ++address) {
        discreteInputs[address] = static_cast<std::uint8_t>(address & 1);
        holdingRegisters[address] = static_cast<std::uint16_t>(address);
        inputRegisters[address] = static_cast<std::uint16_t>(address % 4 == 0 ? 0 : address);
    }
}

unsigned char* SimulatedController::ImageOf(const RegionDef& region)
{
    // The const overload holds the one switch; casting const away is sound because this object is
    // not const here.
    return const_cast<unsigned char*>(std::as_const(*this).ImageOf(region));
}

const unsigned char* SimulatedController::ImageOf(const RegionDef& region) const
{
    switch (region.table) {
    case ModbusTable::DiscreteInput:
        return &discreteInputs[region.start];
    case ModbusTable::HoldingRegister:
        return reinterpret_cast<const unsigned char*>(&holdingRegisters[region.start]);
    case ModbusTable::InputRegister:
        break;
    }
    return reinterpret_cast<const unsigned char*>(&inputRegisters[region.start]);
}

void SimulatedController::LoadRecord(const qzd470_Data_t& record)
{
    for (const RegionDef& region : requestTable) {
        const unsigned char* bytes = recordBytes(record) + region.offset;
        // A discrete input is one bit on the line, whatever byte holds it here.
        if (region.table == ModbusTable::DiscreteInput)
            std::transform(bytes, bytes + region.bytes, ImageOf(region),
                           [](unsigned char byte) { return byte != 0; });
        else
            std::memcpy(ImageOf(region), bytes, region.bytes);
    }
}

qzd470_Data_t SimulatedController::ServedRecord() const
{
    // Zeroed first, so that whatever no region covers stays zero.
    qzd470_Data_t record{};
    for (const RegionDef& region : requestTable)
        std::memcpy(recordBytes(record) + region.offset, ImageOf(region), region.bytes);
    return record;
}

namespace {

bool inRange(int address, int count)
{
    // The end may touch but not pass the address space: 65535 with count 1 gives 65536 and passes,
    // with count 2 it fails. A count of 0 fails too.
    return address >= 0 && count >= 1 && address + count <= SimulatedController::addressSpace;
}

ModbusReply failure(std::string why)
{
    ModbusReply reply;
    reply.error = std::move(why);
    return reply;
}

ModbusReply exception(int code)
{
    ModbusReply reply = failure("exception " + std::to_string(code));
    reply.exception = code;
    return reply;
}

ModbusReply noAnswer()
{
    ModbusReply reply = failure("timeout");
    reply.timedOut = true;
    return reply;
}

}  // namespace

ModbusReply SimulatedController::Transact(const ModbusRequest& request)
{
    // Faults come before everything else, silence first, so a write that meets one leaves the
    // registers unchanged.
    if (silent)
        return noAnswer();
    if (exceptionCode != 0)
        return exception(exceptionCode);
    if (!inRange(request.address, request.count))
        return exception(2);  // illegal data address

    ModbusReply reply;
    reply.ok = true;
    const auto first = static_cast<std::size_t>(request.address);
    const auto last = first + static_cast<std::size_t>(request.count);
    switch (request.function) {
    case ModbusFunction::ReadDiscreteInputs:
        reply.bits.assign(discreteInputs.begin() + first, discreteInputs.begin() + last);
        break;
    case ModbusFunction::ReadHoldingRegisters:
        reply.words.assign(holdingRegisters.begin() + first, holdingRegisters.begin() + last);
        break;
    case ModbusFunction::ReadInputRegisters:
        reply.words.assign(inputRegisters.begin() + first, inputRegisters.begin() + last);
        break;
    case ModbusFunction::WriteSingleRegister:
        // The override changes the reply alone; the register takes the requested value. An empty
        // value list makes at() throw std::out_of_range.
        holdingRegisters[first] = request.values.at(0);
        reply.words = {writeEchoOverride >= 0 ? static_cast<std::uint16_t>(writeEchoOverride)
                                              : request.values.at(0)};
        break;
    case ModbusFunction::WriteMultipleRegisters:
        // Without this check a longer list would be copied past the range tested above. A good
        // write of 2 registers at 10 replies {10, 2}.
        if (request.values.size() != static_cast<std::size_t>(request.count))
            return exception(3);  // illegal data value
        std::copy(request.values.begin(), request.values.end(), holdingRegisters.begin() + first);
        reply.words = {static_cast<std::uint16_t>(request.address),
                       writeEchoOverride >= 0 ? static_cast<std::uint16_t>(writeEchoOverride)
                                              : static_cast<std::uint16_t>(request.count)};
        break;
    }
    return reply;
}
