#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/sdk/xrb_api.h"
#include "framework/sdk/xrb_spdevice.h"

// Host side: the serial line and slave address of one Modbus device, as
// SPModbus::InitSetting read them from the device settings.
struct XRB_API ModbusLineSettings {
    int slaveId = 1;
    int baudRate = 0;  // 0: the device's own baudRate_
    char parity = 'N'; // 'N', 'E' or 'O'
    int dataBits = 8;
    int stopBits = 1;
};

// The host's Modbus master. Each read or write queues one request; the host
// answers it by filling bitTable_ or registerTable_ from element 0 and
// calling process_payload once.
class XRB_API SPModbus : public XRBSPDevice {
public:
    enum tab_type { tab_bits, tab_input_bits, tab_registers, tab_input_registers };

    // Room for the largest Modbus read of each kind.
    static constexpr int maxBits = 2000;
    static constexpr int maxRegisters = 125;

    SPModbus();
    ~SPModbus() override;

    int InitSetting(const Json::Value& setting) override;
    int process(unsigned char* data, unsigned int length) override;

    virtual int process_payload(tab_type table, unsigned int count) = 0;

    virtual int on_error()
    {
        puts("SPModbus get error");
        return 0;
    }

    int modbus_read_input_bits(int address, int count);
    int modbus_read_registers(int address, int count);
    int modbus_read_input_registers(int address, int count);
    int modbus_write_register(int address, std::uint16_t value);
    int modbus_write_registers(int address, int count, const unsigned short* values);

    // Host side: store one response in the tables from element 0 and hand
    // it to the device; counts beyond the table are cut to its size.
    int deliver_bits(tab_type table, const std::uint8_t* bits, unsigned int count);
    int deliver_registers(tab_type table, const std::uint16_t* words, unsigned int count);

    // Host side: the line this device is to be polled on.
    const ModbusLineSettings& LineSettings() const { return lineSettings_; }
    int LineBaudRate() const
    {
        return lineSettings_.baudRate > 0 ? lineSettings_.baudRate : baudRate_;
    }

protected:
    std::uint8_t bitTable_[maxBits] = {};
    std::uint16_t registerTable_[maxRegisters] = {};

private:
    ModbusLineSettings lineSettings_;
};
