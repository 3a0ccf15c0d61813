#pragma once

#include <string>

#include <json/value.h>

#include "driver/record.h"
#include "framework/sdk/sp_modbus.h"
#include "framework/uni_data_device.h"

// States of the serial transaction in pollState_: 11 to 48 wait for the
// responses of the round's 38 reads, the control codes for their own reply.
enum : int {
    POLL_STATE_FIRST = 11,
    POLL_STATE_LAST = POLL_STATE_FIRST + static_cast<int>(requestCount) - 1,
};
static_assert(POLL_STATE_LAST == 48, "the last read of a round is answered in state 48");

// Control codes of DeviceIoControl.
enum : int {
    IOCTL_WRITE_REGISTER = 206,
    IOCTL_WRITE_REGISTERS = 210,
    IOCTL_SIGNAL_310 = 310,
    IOCTL_SIGNAL_320 = 320,
    IOCTL_GET_JSON_TEXT = 801,
    IOCTL_GET_JSON_VALUE = 803,
};

// Status of the last register write, as the host reads it back.
enum : int {
    CTRL_PENDING = -1,
    CTRL_CONFIRMED = 1,
    CTRL_NOT_CONFIRMED = 3,
};

// The genset controller driver.
class qzd470 : public UniDataDevice<qzd470_Data_t, SPModbus, 5156> {
public:
    qzd470();
    ~qzd470() override;

    double Get_Value(unsigned int index, const std::string& name) const override;
    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                        int& outRet) override;
    int InitSetting(const Json::Value& settings) override;
    int RefreshStatus() override;
    int process_payload(tab_type table, unsigned int count) override;
    void RunCheckThreshold() override;
    void GenJsonData() override;

protected:
    int ctrlStatus_;
    int ctrlExpected_;
    int ctrlReserved_;

private:
    void IssueRead(const RegionDef& request);
    void StoreResponse(const RegionDef& request);
    void BeginControl(int code);
    int WriteRegister(const void* in, int inLen);
    int WriteRegisters(const void* in, int inLen);
    int SignalRequest(int code, const void* in, int inLen, void* out, int outLen, int& outRet);
    int JsonText(void* out, int outLen, int& outRet);
    int JsonValue(void* out, int outLen, int& outRet);
};
