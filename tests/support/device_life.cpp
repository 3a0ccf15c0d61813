/*
 * Drives a device through the host's interface for its whole life and supplies the settings to
 * configure it with. The constructor attaches the device to its controller, and polling and
 * register writes leave requests there that deliverPending answers from the link. Results of the
 * control calls are dropped, as Command only exercises those paths.
 */
#include "support/device_life.h"

#include <cstdint>
#include <string>
#include <vector>

#include <json/reader.h>

#include "driver/qzd470.h"  // the control codes
#include "host/delivery.h"

namespace {

// Any code the device does not handle itself reads the status word.
constexpr int STATUS_WORD = 802;

int control(XRBSPDevice& device, int code, const void* in, int inLen, std::vector<char>& out)
{
    int outRet = 0;
    return device.DeviceIoControl(code, in, inLen, out.data(), static_cast<int>(out.size()),
                                  outRet);
}

}  // namespace

DeviceLife::DeviceLife(const XRBSPDeviceProvider& provider, unsigned int dataId)
    : device_(provider.create())
{
    controller_->keepCalls = false;
    // Set before Init, so that an upload made during Init counts too. The callback holds its own
    // share of the counter and not this object, so it stays valid for as long as the controller
    // keeps it.
    controller_->onCall = [uploads = uploads_](const HostCall& call) {
        if (call.name == "SendSP")
            ++*uploads;
    };
    device_->Init(controller_, dataId, Json::Value());
}

void DeviceLife::Configure(const Json::Value& settings)
{
    device_->InitSetting(settings);
}

void DeviceLife::PollRound(ModbusLink& link)
{
    device_->RefreshStatus();
    deliverPending(*controller_, link);
}

void DeviceLife::Command(ModbusLink& link)
{
    std::vector<char> out(1 << 20);
    const std::uint16_t single[] = {40, 1234};
    control(*device_, IOCTL_WRITE_REGISTER, single, sizeof single, out);
    deliverPending(*controller_, link);
    // The first write is delivered before this one is issued. Lengths are in bytes: 4 for the
    // single write, 8 for this.
    const std::uint16_t several[] = {41, 1, 2, 3};
    control(*device_, IOCTL_WRITE_REGISTERS, several, sizeof several, out);
    deliverPending(*controller_, link);

    const std::string payload = R"({"command": "start"} // from the operator)";
    control(*device_, IOCTL_SIGNAL_310, payload.data(), static_cast<int>(payload.size()), out);
    // The length 8 covers the text without its terminating NUL.
    control(*device_, IOCTL_SIGNAL_320, "not json", 8, out);
    control(*device_, IOCTL_GET_JSON_TEXT, nullptr, 0, out);
    control(*device_, IOCTL_GET_JSON_VALUE, nullptr, 0, out);
    control(*device_, STATUS_WORD, nullptr, 0, out);
}

bool DeviceLife::RestoreLastUpload()
{
    // A copy, so the pointer stays valid even if lastUpload is replaced during the load. Before
    // any upload the length may be 0.
    const std::vector<std::uint8_t> record = controller_->lastUpload;
    return device_->LoadFromCache(record.data(), static_cast<int>(record.size()));
}

Json::Value settingsOfMode(int mode)
{
    const char* text = "{}";
    switch (mode) {
    case 1:
        text = R"({"appSetting": {"b_mode": 1}})";
        break;
    case 3:
        text = R"({"appSetting": {"b_mode": 3}, "thresholdSetting": {
            "k1": {"SignalName": "发电机频率 L1", "NMAlarmID": 1, "ID": "7", "SignalNumber": 2},
            "k2": {"SignalName": "发电机电流 L1", "ID": "8"}}})";
        break;
    // The up and low limits overlap: 50 is above 0 and below 100 in "a", and 1 is above 0.5 and
    // below 2 in "b". The limits are numbers in "a" and texts in "b".
    case 5:
        text = R"({"appSetting": {"b_mode": 5}, "thresholdSetting": {
            "a": {"SignalName": "发电机频率 L1", "ID": "A",
                  "UpValue": 0, "UpReconverValue": -1, "UpAlarmLevel": 2,
                  "LowValue": 100, "LowReconverValue": 101, "LowAlarmLevel": 1},
            "b": {"SignalName": "运行", "ID": "B",
                  "Up2Value": "0.5", "Up2ReconverValue": "0.1", "Up2AlarmLevel": "3",
                  "Low2Value": "2", "Low2ReconverValue": "3", "Low2AlarmLevel": "4"}}})";
        break;
    default:
        text = R"({"appSetting": {"b_mode": "none"}})";
        break;
    }
    Json::Value settings;
    Json::Reader().parse(text, settings);
    return settings;
}
