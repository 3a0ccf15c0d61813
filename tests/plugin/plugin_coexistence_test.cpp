#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include "driver/qzd470.h"  // the control codes
#include "host/delivery.h"
#include "host/plugin_library.h"
#include "host/sim_controller.h"
#include "host/xrb_controller.h"
#include "plugin/neighbour_plugin.h"
#include "support/device_life.h"
#include "support/scoped_working_directory.h"

namespace {

// The alarm ids of mode 1 and an AI signal, found by the device type.
constexpr char signalMap[] =
    "AI:\n"
    "  发电机频率 L1: 060100101,发电机频率 L1\n"
    "ALARM:\n"
    "  机组逆功 1: 060200101\n"
    "  机组过频 1: 060200301\n";

// A host call as one line: its name and the arguments that have a value.
std::string describe(const HostCall& call)
{
    std::ostringstream line;
    line << call.name;
    for (const HostArg& arg : call.args)
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                              std::is_same_v<T, bool> || std::is_same_v<T, std::string>)
                    line << ' ' << value;
            },
            arg);
    return line.str();
}

bool startsWith(const std::string& text, const char* start)
{
    return text.rfind(start, 0) == 0;
}

// What one round of a new device of the plug-in shows the host: the
// requests, the alarm and threshold reports, and the snapshot without the
// round's time, which differs from one process to the next.
Json::Value roundOutputs(const PluginLibrary& plugin, int mode)
{
    const auto providers = plugin.Providers();
    const auto& provider = dynamic_cast<const XRBSPDeviceProvider&>(*providers.at(0));
    auto controller = std::make_shared<XRBController>();
    std::unique_ptr<XRBSPDevice> device(provider.create());
    device->Init(controller, 1, Json::Value());
    device->InitSetting(settingsOfMode(mode));
    device->RefreshStatus();
    SimulatedController simulator;
    deliverPending(*controller, simulator);

    Json::Value outputs;
    for (const HostCall& call : controller->calls) {
        if (startsWith(call.name, "modbus_"))
            outputs["requests"].append(describe(call));
        else if (startsWith(call.name, "CheckThreshold"))
            outputs["reports"].append(describe(call));
    }
    const Json::Value* snapshot = nullptr;
    int outRet = 0;
    device->DeviceIoControl(IOCTL_GET_JSON_VALUE, nullptr, 0, &snapshot, sizeof snapshot, outRet);
    outputs["snapshot"] = *snapshot;
    outputs["snapshot"].removeMember("更新时间");
    return outputs;
}

void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// What produce returns when it runs in a process of its own, a copy of
// this one. Its standard output is dropped.
Json::Value inAProcessOfItsOwn(const std::function<Json::Value()>& produce)
{
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        int status = 0;
        try {
            writeAll(ends[1], Json::FastWriter().write(produce()));
        } catch (...) {
            status = 1;
        }
        _exit(status);
    }
    close(ends[1]);
    const std::string text = readAll(ends[0]);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Json::Value value;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Json::Reader().parse(text, value))
        throw std::runtime_error("the plug-in's round failed in a process of its own");
    return value;
}

// The first member of either snapshot that the other lacks or holds
// otherwise; empty when they agree.
std::string firstDifference(const Json::Value& one, const Json::Value& other)
{
    for (const std::string& name : one.getMemberNames())
        if (!other.isMember(name) || !(one[name] == other[name]))
            return name;
    for (const std::string& name : other.getMemberNames())
        if (!one.isMember(name))
            return name;
    return {};
}

bool loaded(const char* library)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

bool exports(const char* library, const char* symbol)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    const bool found = dlsym(handle, symbol) != nullptr;
    dlclose(handle);
    return found;
}

// The host loads another plug-in first, one whose tables, helpers and
// classes have this plug-in's names; this plug-in's rounds stay its own.
// Each round runs in a process of its own, so that what one loaded cannot
// stay behind for the other.
class BesideANeighbour : public testing::TestWithParam<int> {};

TEST_P(BesideANeighbour, RoundsAreThePluginsOwn)
{
    if (loaded(QZD470_PLUGIN_PATH) || loaded(QZD470_NEIGHBOUR_PLUGIN_PATH))
        GTEST_SKIP() << "a plug-in stayed loaded after an earlier test; run this one alone";
    const int mode = GetParam();
    ScopedWorkingDirectory workDir;
    workDir.WriteFile("ini/qzd470.yaml", signalMap);
    const Json::Value alone = inAProcessOfItsOwn([mode] {
        PluginLibrary plugin(QZD470_PLUGIN_PATH);
        return roundOutputs(plugin, mode);
    });
    const Json::Value beside = inAProcessOfItsOwn([mode] {
        PluginLibrary neighbour(QZD470_NEIGHBOUR_PLUGIN_PATH);
        PluginLibrary plugin(QZD470_PLUGIN_PATH);
        Json::Value outputs = roundOutputs(plugin, mode);
        outputs["neighbourTables"] = exports(QZD470_NEIGHBOUR_PLUGIN_PATH, "alarmSignalTable");
        return outputs;
    });
    ASSERT_TRUE(beside["neighbourTables"].asBool()) << "the neighbour exports no tables";
    ASSERT_EQ(alone["requests"].size(), 38u);
    ASSERT_FALSE(alone["reports"].empty());

    EXPECT_EQ(beside["requests"], alone["requests"]);
    EXPECT_EQ(beside["reports"], alone["reports"]);
    EXPECT_EQ(firstDifference(beside["snapshot"], alone["snapshot"]), "");
    EXPECT_EQ(Json::FastWriter().write(beside).find(NEIGHBOUR_NAME_MARK), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, BesideANeighbour, testing::Values(1, 5));

}  // namespace
