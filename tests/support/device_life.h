#pragma once

#include <memory>
#include <string>

#include <json/value.h>

#include "framework/sdk/provider.h"
#include "framework/sdk/xrb_spdevice.h"
#include "host/modbus_link.h"
#include "host/xrb_controller.h"

// One device as the host lives with it, through the host's interface only:
// created by a provider, attached to its own controller, configured, polled
// round by round, commanded, restored from its last upload, and destroyed
// with this object. The controller keeps no calls, only counts uploads, so
// a long life costs no memory of the test's own.
class DeviceLife {
public:
    DeviceLife(const XRBSPDeviceProvider& provider, unsigned int dataId);

    void Configure(const Json::Value& settings);
    // One polling round, answered by the link.
    void PollRound(ModbusLink& link);
    // A register write of each kind, answered by the link, then the JSON
    // requests, both snapshot reads and the status word.
    void Command(ModbusLink& link);
    // Hands the last upload back as the host's cached record.
    bool RestoreLastUpload();

    int Uploads() const { return *uploads_; }
    const XRBController& Controller() const { return *controller_; }

private:
    std::shared_ptr<XRBController> controller_ = std::make_shared<XRBController>();
    std::shared_ptr<int> uploads_ = std::make_shared<int>(0);
    std::unique_ptr<XRBSPDevice> device_;
};

// Settings of each configuration mode: 1 (a signal-map file), 3 and 5 (from
// thresholdSetting), and one that configures nothing.
Json::Value settingsOfMode(int mode);
