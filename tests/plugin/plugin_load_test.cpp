#include <cxxabi.h>
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "framework/sdk/sp_modbus.h"
#include "host/plugin_library.h"
#include "host/sim_controller.h"
#include "host/xrb_controller.h"
#include "support/device_life.h"

namespace {

// Whether a file of this path is mapped into this process.
bool mapped(const std::string& path)
{
    const std::string file = std::filesystem::canonical(path).string();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() >= file.size() &&
            line.compare(line.size() - file.size(), file.size(), file) == 0)
            return true;
    return false;
}

// Whether this very object, not an equal copy of it, stands in the chain of
// single bases above the type.
bool chainHolds(const std::type_info& type, const std::type_info& base)
{
    for (const std::type_info* each = &type; each != nullptr;) {
        if (each == &base)
            return true;
        const auto* single = dynamic_cast<const abi::__si_class_type_info*>(each);
        each = single != nullptr ? single->__base_type : nullptr;
    }
    return false;
}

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

// The plug-in's classes derive from the host's own type information: a
// class of the host SDK is one type in the process, whoever names it.
TEST(PluginLoad, ThePluginsClassesDeriveFromTheHostsTypes)
{
    PluginLibrary plugin(QZD470_PLUGIN_PATH);
    auto providers = plugin.Providers();
    const auto& provider = dynamic_cast<const XRBSPDeviceProvider&>(*providers[0]);
    EXPECT_TRUE(chainHolds(typeid(provider), typeid(XRBSPDeviceProvider)));
    EXPECT_TRUE(chainHolds(typeid(provider), typeid(Provider)));
    std::unique_ptr<XRBSPDevice> device(provider.create());
    EXPECT_TRUE(chainHolds(typeid(*device), typeid(SPModbus)));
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

// Nothing of the plug-in holds it in the process once its devices and
// providers are gone: unloading it unmaps it.
TEST(PluginLoad, UnloadingUnmapsThePlugin)
{
    {
        PluginLibrary plugin(QZD470_PLUGIN_PATH);
        SimulatedController simulator;
        auto providers = plugin.Providers();
        DeviceLife life(dynamic_cast<const XRBSPDeviceProvider&>(*providers[0]), 1);
        providers.clear();
        testing::internal::CaptureStdout();
        life.Configure(settingsOfMode(5));
        life.PollRound(simulator);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(mapped(QZD470_PLUGIN_PATH));
    }
    EXPECT_FALSE(mapped(QZD470_PLUGIN_PATH));
    void* stillLoaded = dlopen(QZD470_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(stillLoaded, nullptr);
    if (stillLoaded != nullptr)
        dlclose(stillLoaded);
}

TEST(PluginLoad, AMissingPluginIsReportedNotCrashed)
{
    EXPECT_THROW(PluginLibrary("/nonexistent/libqzd470.so"), std::runtime_error);
}

}  // namespace
