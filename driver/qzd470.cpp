/*
 * Gives the device its type and line defaults, and copies its data id into the record before the
 * base class reads the settings.
 */
#include "driver/qzd470.h"

qzd470::qzd470() : ctrlStatus_(CTRL_PENDING), ctrlExpected_(-1), ctrlReserved_(0)
{
    deviceType_ = "qzd470";
    baudRate_ = 9600;
    protocolFlag_ = true;
}

qzd470::~qzd470() = default;

int qzd470::InitSetting(const Json::Value& settings)
{
    record_.dataId = dataId_;
    return UniDataDevice::InitSetting(settings);
}
