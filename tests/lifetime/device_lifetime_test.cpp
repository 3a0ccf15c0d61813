// Devices live and die by the dozen in one process, as on a unit whose
// configuration is reloaded: each is configured in one of the modes, polled,
// commanded, restored from its cache and destroyed, some while others live
// on. Under LeakSanitizer (the sanitizer build) anything that a device
// leaves behind fails the program.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "host/sim_controller.h"
#include "plugin/get_providers.h"
#include "support/device_life.h"
#include "support/device_probe.h"
#include "support/scoped_working_directory.h"

namespace {

const char signalMapYaml[] =
    "AI:\n"
    "  发电机频率 L1: sig-ai-01,发电机频率 L1\n"
    "  发电机电流 L1: short,发电机电流 L1\n"
    "ALARM:\n"
    "  机组逆功 1: sig-al-01\n"
    "  机组过电流 1: sig-al-02\n";

const char signalMapIni[] =
    "[AI]\n"
    "发电机频率 L1=sig-ai-01,发电机频率 L1\n"
    "[ALARM]\n"
    "机组逆功 1=sig-al-01\n";

TEST(DeviceLifetime, ManyDevicesLiveAndDieInOneProcess)
{
    constexpr int generations = 5;
    constexpr unsigned int devicesAtOnce = 8;
    constexpr int rounds = 3;
    const int modes[] = {1, 3, 5, 0};
    // The mode 1 devices (data ids 1 and 5) find a map of each form.
    ScopedWorkingDirectory directory;
    directory.WriteFile("ini/1.yaml", signalMapYaml);
    directory.WriteFile("ini/5.ini", signalMapIni);
    SimulatedController simulator;

    capturedOutput([&] {
        for (int generation = 0; generation < generations; ++generation) {
            std::vector<std::unique_ptr<DeviceLife>> devices;
            {
                // The provider goes before its devices do.
                const auto providers = get_providers();
                const auto& provider = dynamic_cast<const XRBSPDeviceProvider&>(*providers[0]);
                for (unsigned int i = 0; i < devicesAtOnce; ++i)
                    devices.push_back(std::make_unique<DeviceLife>(provider, i + 1));
            }
            for (unsigned int i = 0; i < devicesAtOnce; ++i)
                devices[i]->Configure(settingsOfMode(modes[i % std::size(modes)]));
            for (int round = 0; round < rounds; ++round) {
                for (auto& device : devices) {
                    device->PollRound(simulator);
                    device->Command(simulator);
                }
            }
            for (auto& device : devices) {
                EXPECT_TRUE(device->RestoreLastUpload());
                EXPECT_EQ(device->Uploads(), rounds + 1);
            }
            // Destroyed out of their order of creation.
            while (!devices.empty())
                devices.erase(devices.begin() + static_cast<long>(devices.size() / 2));
        }
    });
}

}  // namespace
