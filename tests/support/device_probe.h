#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "driver/qzd470.h"
#include "host/xrb_controller.h"

// A qzd470 whose members the tests may read and set.
class DeviceProbe : public qzd470 {
public:
    using qzd470::aiSignalMap_;
    using qzd470::alarmSeq_;
    using qzd470::alarmSignalIdMap_;
    using qzd470::b_mode_;
    using qzd470::baoSettingMap_;
    using qzd470::batchCheckResult_;
    using qzd470::baudRate_;
    using qzd470::bitTable_;
    using qzd470::CheckAOReport;
    using qzd470::CheckSignalThresholdMap;
    using qzd470::ctrlExpected_;
    using qzd470::ctrlReserved_;
    using qzd470::ctrlStatus_;
    using qzd470::dataId_;
    using qzd470::dataReady_;
    using qzd470::dataTime_;
    using qzd470::jsonData_;
    using qzd470::jsonMutex_;
    using qzd470::jsonTime_;
    using qzd470::low2ThresholdMap_;
    using qzd470::lowThresholdMap_;
    using qzd470::pollState_;
    using qzd470::protocolFlag_;
    using qzd470::record_;
    using qzd470::registerTable_;
    using qzd470::ruleValues_;
    using qzd470::thresholdIdMap_;
    using qzd470::thresholdLevelMap_;
    using qzd470::thresholdNameMap_;
    using qzd470::thresholdValueMap_;
    using qzd470::up2ThresholdMap_;
    using qzd470::upThresholdMap_;
    using qzd470::useControllerDb_;
};

// A member of any qzd470, such as one the provider made, named through
// DeviceProbe (for example &DeviceProbe::record_) without casting the device
// to a DeviceProbe, which it is not.
template <class T, class Class>
T& probeMember(qzd470& device, T Class::*member)
{
    return device.*member;
}

// A device attached to a recording stand-in host.
struct HostedDevice {
    explicit HostedDevice(unsigned int dataId = 7)
    {
        device.Init(controller, dataId, Json::Value());
    }

    // Names of the host calls made so far, in order.
    std::vector<std::string> CallNames() const
    {
        std::vector<std::string> names;
        for (const HostCall& call : controller->calls)
            names.push_back(call.name);
        return names;
    }

    std::shared_ptr<XRBController> controller = std::make_shared<XRBController>();
    DeviceProbe device;
};

// Runs f with standard output captured and returns what it wrote.
template <class F>
std::string capturedOutput(F&& f)
{
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}
