// The polling round: one read request per region of the record, each
// answered through process_payload, which stores the response and issues
// the next request.

#include <cstring>

#include "driver/qzd470.h"

static_assert(largestRegionBytes() <= sizeof(std::uint16_t) * SPModbus::maxRegisters,
              "every region fits the host's tables");

int qzd470::RefreshStatus()
{
    XRBSPDevice::RefreshStatus();
    pollState_ = POLL_STATE_FIRST;
    IssueRead(requestTable[0]);
    return 1;
}

int qzd470::process_payload(tab_type, unsigned int)
{
    const int state = pollState_;
    if (state >= POLL_STATE_FIRST && state <= POLL_STATE_LAST) {
        const std::size_t request = static_cast<std::size_t>(state - POLL_STATE_FIRST);
        StoreResponse(requestTable[request]);
        if (state == POLL_STATE_LAST) {
            RoundDone();
            return 0;
        }
        // Advance first: a response delivered during the request call must
        // already find the new state.
        pollState_ = state + 1;
        IssueRead(requestTable[request + 1]);
        return 1;
    }
    if (state == IOCTL_WRITE_REGISTER) {
        ctrlStatus_ = registerTable_[0] == ctrlExpected_ ? CTRL_CONFIRMED : CTRL_NOT_CONFIRMED;
        Reset();
        return 0;
    }
    if (state == IOCTL_WRITE_REGISTERS) {
        ctrlStatus_ = registerTable_[0] == 16 && registerTable_[1] == ctrlExpected_
                          ? CTRL_CONFIRMED
                          : CTRL_NOT_CONFIRMED;
        Reset();
        return 0;
    }
    return 1;  // no transaction of ours
}

void qzd470::IssueRead(const RegionDef& request)
{
    switch (request.table) {
    case ModbusTable::DiscreteInput:
        modbus_read_input_bits(request.start, request.count);
        break;
    case ModbusTable::HoldingRegister:
        modbus_read_registers(request.start, request.count);
        break;
    case ModbusTable::InputRegister:
        modbus_read_input_registers(request.start, request.count);
        break;
    }
}

// The region's fixed size, unchanged, whatever the response held.
void qzd470::StoreResponse(const RegionDef& request)
{
    const void* table = request.table == ModbusTable::DiscreteInput
                            ? static_cast<const void*>(bitTable_)
                            : static_cast<const void*>(registerTable_);
    std::memcpy(recordBytes(record_) + request.offset, table, request.bytes);
}
