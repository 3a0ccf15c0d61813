#include <memory>

#include <gtest/gtest.h>

#include "framework/sdk/sp_modbus.h"
#include "host/plugin_library.h"
#include "host/sim_controller.h"
#include "host/xrb_controller.h"
#include "support/device_life.h"

namespace {

TEST(PluginLoad, HostLoadsThePluginAndDrivesADevice)
{
    PluginLibrary plugin(QZD470_PLUGIN_PATH);
    auto providers = plugin.Providers();
    ASSERT_EQ(providers.size(), 1u);
    auto* provider = dynamic_cast<XRBSPDeviceProvider*>(providers[0].get());
    ASSERT_NE(provider, nullptr);

    auto controller = std::make_shared<XRBController>();
    std::unique_ptr<XRBSPDevice> device(provider->create());
    EXPECT_EQ(device->DeviceType(), "qzd470");
    device->Init(controller, 3, Json::Value());
    Json::Value settings;
    settings["appSetting"]["b_mode"] = 3;
    testing::internal::CaptureStdout();
    EXPECT_EQ(device->InitSetting(settings), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "InitSetting 3 b_mode_:3\nhere 1\n");
    EXPECT_EQ(device->DataId(), 3u);
    ASSERT_FALSE(controller->calls.empty());
    EXPECT_EQ(controller->calls.back().name, "SPModbus::InitSetting");

    // Delete through the virtual destructor while the plug-in is loaded.
    device.reset();
    providers.clear();
}

// Under LeakSanitizer (the sanitizer build), whatever the loaded plug-in's
// devices leave behind fails the program.
TEST(PluginLoad, DevicesOfTheLoadedPluginLiveAndDie)
{
    PluginLibrary plugin(QZD470_PLUGIN_PATH);
    SimulatedController simulator;
    testing::internal::CaptureStdout();
    for (unsigned int dataId = 1; dataId <= 6; ++dataId) {
        auto providers = plugin.Providers();
        DeviceLife life(dynamic_cast<const XRBSPDeviceProvider&>(*providers[0]), dataId);
        providers.clear();
        life.Configure(settingsOfMode(dataId % 2 == 0 ? 5 : 3));
        life.PollRound(simulator);
        life.Command(simulator);
        life.PollRound(simulator);
        EXPECT_TRUE(life.RestoreLastUpload());
        EXPECT_EQ(life.Uploads(), 3);
    }
    testing::internal::GetCapturedStdout();
}

TEST(PluginLoad, AMissingPluginIsReportedNotCrashed)
{
    EXPECT_THROW(PluginLibrary("/nonexistent/libqzd470.so"), std::runtime_error);
}

}  // namespace
