// Two devices driven from threads of their own at the same time, each with
// its own host controller and simulated controller: a poller runs rounds and
// register writes, a reader fetches the snapshot and the status word. The
// host serialises the calls into one device (here each device's hostLock),
// never those into two devices. Built with ThreadSanitizer, memory that the
// devices share unguarded is reported; and each device's uploads and
// reports must carry its own data only.

#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "alarms/alarm_signal_table.h"
#include "host/delivery.h"
#include "host/sim_controller.h"
#include "support/device_probe.h"

namespace {

constexpr int rounds = 40;
constexpr int reads = 40;
constexpr int writeAddress = 100;  // outside every region read
constexpr std::size_t configuredAlarms = 24;

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// One device and the host's side of it.
struct HostSide {
    HostSide(unsigned int dataId, std::string idPrefix, std::uint16_t registerBias)
        : dataId(dataId), prefix(std::move(idPrefix))
    {
        for (auto& word : simulator.inputRegisters)
            word = static_cast<std::uint16_t>(word + registerBias);
        const qzd470_Data_t served = simulator.ServedRecord();
        expectedRecord.assign(recordBytes(served), recordBytes(served) + sizeof served);
        controller->keepCalls = false;
        controller->onCall = [this](const HostCall& call) { See(call); };
        device.Init(controller, dataId, Json::Value());
    }

    void Configure(int mode)
    {
        Json::Value settings;
        Json::Reader().parse(R"({"thresholdSetting": {"e": {"SignalName": "发电机频率 L1",
            "UpValue": 0, "UpReconverValue": -1, "UpAlarmLevel": 2,
            "LowValue": 1000, "LowReconverValue": 1001, "LowAlarmLevel": 1}}})",
                             settings);
        settings["appSetting"]["b_mode"] = mode;
        settings["thresholdSetting"]["e"]["ID"] = prefix + "group";
        device.InitSetting(settings);
        for (std::size_t row = 0; row < configuredAlarms; ++row)
            device.alarmSignalIdMap_[alarmSignalTable[row].name] = prefix + std::to_string(row);
        device.aiSignalMap_["发电机频率 L1"] = {prefix + "ai-000001", "发电机频率 L1"};
    }

    // What the host sees of its device; called under hostLock.
    void See(const HostCall& call)
    {
        if (call.name == "SendSP") {
            const auto& data = std::get<HostBytes>(call.args[1]).data;
            std::uint32_t uploadedId = 0;
            std::memcpy(&uploadedId, data.data(), sizeof uploadedId);
            const bool own = uploadedId == dataId &&
                             std::equal(data.begin() + 4, data.begin() + 1211,
                                        expectedRecord.begin() + 4);
            ++(own ? uploads : foreignUploads);
        } else if (call.name == "CheckThresholdBool" || call.name == "CheckThreshold") {
            // The alarm id of a report, or the checked id of an AI value.
            const std::size_t idArg = call.name == "CheckThresholdBool" ? 2 : 0;
            ++(startsWith(std::get<std::string>(call.args[idArg]), prefix) ? reports
                                                                            : foreignReports);
        }
    }

    void Poll()
    {
        const std::uint16_t write[] = {writeAddress, static_cast<std::uint16_t>(dataId)};
        int outRet = 0;
        for (int round = 0; round < rounds; ++round) {
            std::lock_guard<std::mutex> lock(hostLock);
            device.RefreshStatus();
            deliverPending(*controller, simulator);
            device.DeviceIoControl(IOCTL_WRITE_REGISTER, write, sizeof write, nullptr, 0, outRet);
            deliverPending(*controller, simulator);
        }
    }

    void Read()
    {
        std::vector<char> out(1 << 20);
        for (int read = 0; read < reads; ++read) {
            std::lock_guard<std::mutex> lock(hostLock);
            int outRet = 0;
            device.DeviceIoControl(IOCTL_GET_JSON_TEXT, nullptr, 0, out.data(),
                                   static_cast<int>(out.size()), outRet);
            device.DeviceIoControl(IOCTL_GET_JSON_VALUE, nullptr, 0, out.data(),
                                   static_cast<int>(out.size()), outRet);
            device.DeviceIoControl(802, nullptr, 0, out.data(), static_cast<int>(out.size()),
                                   outRet);
            try {
                device.Get_Value(0, "any");
            } catch (const std::out_of_range&) {
            }
        }
    }

    const unsigned int dataId;
    const std::string prefix;
    std::mutex hostLock;
    std::shared_ptr<XRBController> controller = std::make_shared<XRBController>();
    SimulatedController simulator;
    std::vector<std::uint8_t> expectedRecord;
    DeviceProbe device;
    int uploads = 0;
    int foreignUploads = 0;
    int reports = 0;
    int foreignReports = 0;
};

class TwoDevices : public testing::TestWithParam<int> {};

TEST_P(TwoDevices, RunAtOnceFromTheirOwnThreadsAndShareNothing)
{
    HostSide a(11, "A:", 0);
    HostSide b(22, "B:", 7);
    capturedOutput([&] {
        a.Configure(GetParam());
        b.Configure(GetParam());
        std::promise<void> start;
        const std::shared_future<void> started = start.get_future().share();
        std::vector<std::thread> threads;
        for (HostSide* side : {&a, &b}) {
            threads.emplace_back([side, started] { started.wait(); side->Poll(); });
            threads.emplace_back([side, started] { started.wait(); side->Read(); });
        }
        start.set_value();
        for (std::thread& thread : threads)
            thread.join();
    });

    for (const HostSide* side : {&a, &b}) {
        EXPECT_EQ(side->uploads, rounds) << side->prefix;
        EXPECT_EQ(side->foreignUploads, 0) << side->prefix;
        EXPECT_GT(side->reports, 0) << side->prefix;
        EXPECT_EQ(side->foreignReports, 0) << side->prefix;
        EXPECT_EQ(side->device.ctrlStatus_, CTRL_CONFIRMED) << side->prefix;
        EXPECT_EQ(side->simulator.holdingRegisters[writeAddress], side->dataId) << side->prefix;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoDevices, testing::Values(1, 5));

}  // namespace
