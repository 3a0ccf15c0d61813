#include <memory>

#include <gtest/gtest.h>

#include "framework/sdk/sp_modbus.h"
#include "host/plugin_library.h"
#include "host/xrb_controller.h"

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

TEST(PluginLoad, AMissingPluginIsReportedNotCrashed)
{
    EXPECT_THROW(PluginLibrary("/nonexistent/libqzd470.so"), std::runtime_error);
}

}  // namespace
