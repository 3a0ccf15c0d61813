#pragma once

#include <string>

#include "framework/sdk/sp_modbus.h"
#include "host/modbus_link.h"

typedef struct _modbus modbus_t;

// A genset controller on a Modbus RTU serial line, through libmodbus. Reads
// go through libmodbus's own calls; writes are sent raw, so that the
// controller's echo reaches the device as it came, whether or not it
// matches what was written.
class RtuLink : public ModbusLink {
public:
    // Opens and sets up the line; throws std::runtime_error saying why it
    // could not.
    RtuLink(const std::string& device, int baudRate, const ModbusLineSettings& line,
            int responseTimeoutMs);
    ~RtuLink() override;
    RtuLink(const RtuLink&) = delete;
    RtuLink& operator=(const RtuLink&) = delete;

    ModbusReply Transact(const ModbusRequest& request) override;

private:
    int Read(const ModbusRequest& request, ModbusReply& reply);
    int Write(const ModbusRequest& request, ModbusReply& reply);

    modbus_t* context_;
    int slaveId_;
};
