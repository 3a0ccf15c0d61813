// A stand-in host that loads libraries into its process before the plug-in,
// as the host loads other plug-ins, runs one round of a new device of the
// plug-in, and writes what the round showed the host, as JSON:
//
//     qzd470_round_outputs OUTPUT MODE PLUGIN [LIBRARY...]
//
// "requests" and "reports" hold the device's Modbus requests and its alarm
// and threshold reports, one line per call; "snapshot" the snapshot without
// the round's time, which differs from one run to the next; "sharedNames"
// the names of the plug-in's tables that a library loaded first defines,
// "hostNames" those that the host program itself makes dynamic.
// Exit status 0 when the round ran.

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <json/writer.h>

#include "driver/qzd470.h"  // the control codes
#include "host/delivery.h"
#include "host/plugin_library.h"
#include "host/sim_controller.h"
#include "host/xrb_controller.h"
#include "support/device_life.h"

namespace {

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
    outputs["requests"] = Json::arrayValue;
    outputs["reports"] = Json::arrayValue;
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

// The names of the plug-in's tables that the loaded library defines; with
// no library, those of the host program.
Json::Value sharedTableNames(const char* library)
{
    Json::Value names = Json::arrayValue;
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    for (const char* name : {"alarmSignalTable", "measuredValueTable", "requestTable"})
        if (handle != nullptr && dlsym(handle, name) != nullptr)
            names.append(name);
    if (handle != nullptr)
        dlclose(handle);
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::cerr << "usage: qzd470_round_outputs OUTPUT MODE PLUGIN [LIBRARY...]\n";
        return 2;
    }
    try {
        std::vector<std::unique_ptr<PluginLibrary>> loadedFirst;
        Json::Value sharedNames = Json::arrayValue;
        for (int i = 4; i < argc; ++i) {
            loadedFirst.push_back(std::make_unique<PluginLibrary>(argv[i]));
            for (const Json::Value& name : sharedTableNames(argv[i]))
                sharedNames.append(name);
        }
        const PluginLibrary plugin(argv[3]);
        Json::Value outputs = roundOutputs(plugin, std::atoi(argv[2]));
        outputs["sharedNames"] = sharedNames;
        outputs["hostNames"] = sharedTableNames(nullptr);
        std::ofstream(argv[1]) << Json::FastWriter().write(outputs);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
