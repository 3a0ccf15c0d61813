#pragma once

#include <iosfwd>
#include <string>

#include "framework/sdk/sp_modbus.h"
#include "host/modbus_link.h"

typedef struct _modbus modbus_t;

// A genset controller on a Modbus RTU serial line, through libmodbus. Reads
// go through libmodbus's own calls; writes are sent raw, so that the
// controller's echo reaches the device as it came, whether or not it
// matches what was written.
//
// After a failed transaction the line is drained until it falls silent, so
// that a reply that came late is never taken for the answer to a later
// request. A serial device that is gone is closed, and opened again at the
// next transaction; the loss and the return go to notices, once each.
class RtuLink : public ModbusLink {
public:
    // Opens and sets up the line; throws std::runtime_error saying why it
    // could not.
    RtuLink(const std::string& device, int baudRate, const ModbusLineSettings& line,
            int responseTimeoutMs, std::ostream& notices);
    ~RtuLink() override;
    RtuLink(const RtuLink&) = delete;
    RtuLink& operator=(const RtuLink&) = delete;

    ModbusReply Transact(const ModbusRequest& request) override;

private:
    int Read(const ModbusRequest& request, ModbusReply& reply);
    int Write(const ModbusRequest& request, ModbusReply& reply);
    void Recover(int error);
    void AwaitSilence();
    bool Reopen();

    std::string device_;
    modbus_t* context_;
    int slaveId_;
    int responseTimeoutMs_;
    std::ostream& notices_;
    bool open_ = true;
};
