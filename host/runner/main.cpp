// qzd470-host: loads the plug-in as the unit's host does, configures one
// device and polls a genset controller, simulated in this process or on a
// Modbus RTU serial line, round after round.
//
// Its exit statuses are in exit_status.h; --help says what each means.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "driver/record.h"
#include "framework/sdk/sp_modbus.h"
#include "host/bad_input.h"
#include "host/input_files.h"
#include "host/modbus_settings.h"
#include "host/plugin_library.h"
#include "host/rtu_link.h"
#include "host/runner/call_observer.h"
#include "host/runner/device_outputs.h"
#include "host/runner/exit_status.h"
#include "host/runner/poll_rounds.h"
#include "host/runner/register_writes.h"
#include "host/runner/round_wire_time.h"
#include "host/runner/runner_options.h"
#include "host/runner/standard_output.h"
#include "host/runner/stop_signal.h"
#include "host/runner/trace.h"
#include "host/sim_controller.h"
#include "host/xrb_controller.h"

namespace {

// Everything read before the plug-in is loaded.
struct Inputs {
    Json::Value settings;
    std::string servedRecord;  // a simulated controller's image, or empty
    std::string cachedRecord;  // to restore before polling, or empty
};

// The host's own keys of the settings, the serial line's, are input to run
// with rather than the device's configuration: checked before the device is.
void checkLineSettings(const Json::Value& settings, const std::string& path)
{
    try {
        ModbusLineSettings line;
        readModbusSettings(settings, line);
    } catch (const std::invalid_argument& error) {
        throw BadInput("settings file " + path + ": " + error.what());
    }
}

Inputs readInputs(const RunnerOptions& options)
{
    Inputs inputs;
    inputs.settings = readSettingsFile(options.settingsFile);
    checkLineSettings(inputs.settings, options.settingsFile);
    if (!options.controller.recordFile.empty())
        inputs.servedRecord = readRecordFile(options.controller.recordFile);
    if (!options.cacheFile.empty())
        inputs.cachedRecord = readRecordFile(options.cacheFile);
    if (options.controller.kind == ControllerChoice::Kind::Rtu)
        checkSerialDevice(options.controller.device);
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0)
        throw BadInput("cannot change into working directory " + options.workDir + ": " +
                       std::strerror(errno));
    return inputs;
}

std::unique_ptr<PluginLibrary> loadPlugin(const std::string& path)
{
    try {
        return std::make_unique<PluginLibrary>(path);
    } catch (const std::runtime_error& error) {
        throw BadInput(error.what());
    }
}

XRBSPDeviceProvider& serialDeviceProvider(const std::vector<std::shared_ptr<Provider>>& providers,
                                          const std::string& path)
{
    auto* provider =
        providers.empty() ? nullptr : dynamic_cast<XRBSPDeviceProvider*>(providers[0].get());
    if (provider == nullptr)
        throw BadInput("plug-in " + path + " offers no serial device provider");
    return *provider;
}

SPModbus& modbusDevice(XRBSPDevice* device)
{
    auto* modbus = dynamic_cast<SPModbus*>(device);
    if (modbus == nullptr)
        throw BadInput("the plug-in's provider made no Modbus device");
    return *modbus;
}

std::unique_ptr<ModbusLink> openController(const RunnerOptions& options, const Inputs& inputs,
                                           const SPModbus& device)
{
    const ControllerChoice& choice = options.controller;
    if (choice.kind == ControllerChoice::Kind::Simulated) {
        auto simulator = std::make_unique<SimulatedController>();
        if (!inputs.servedRecord.empty()) {
            qzd470_Data_t record;
            std::memcpy(&record, inputs.servedRecord.data(), sizeof record);
            simulator->LoadRecord(record);
        }
        std::cout << "controller: simulated, "
                  << (choice.recordFile.empty() ? "built-in pattern" : choice.recordFile)
                  << std::endl;
        return simulator;
    }
    const ModbusLineSettings& line = device.LineSettings();
    const int baudRate = choice.baudRate > 0 ? choice.baudRate : device.LineBaudRate();
    std::cout << "controller: " << choice.device << ", " << baudRate << " baud " << line.dataBits
              << line.parity << line.stopBits << ", slave " << line.slaveId << std::endl;
    noteShortInterval(options.rounds, options.intervalMs, baudRate, line, std::cout);
    try {
        // After the first stop, the second ends the program: the link
        // holds them off only until then.
        return std::make_unique<RtuLink>(choice.device, baudRate, line, options.timeoutMs,
                                         std::cout, stopRequested, stopSignals());
    } catch (const std::runtime_error& error) {
        throw BadInput(error.what());
    }
}

// An exception from the device ends the program; say where it came from.
template <class Call>
auto callDevice(XRBController& controller, const char* what, Call&& call)
{
    try {
        return controller.Serialised(std::forward<Call>(call));
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string(what) + ": " + error.what());
    }
}

void restoreCache(XRBController& controller, XRBSPDevice& device, const std::string& record)
{
    const bool restored = callDevice(controller, "LoadFromCache", [&] {
        return device.LoadFromCache(reinterpret_cast<const unsigned char*>(record.data()),
                                    static_cast<int>(record.size()));
    });
    std::cout << "cached record " << (restored ? "restored" : "refused by the device") << std::endl;
}

void reportError(const std::string& what) { std::cerr << "qzd470-host: " << what << std::endl; }

// Reports each error but the one said before; returns whether there was
// none at all.
bool reportErrors(const std::vector<std::string>& errors, const std::string& saidBefore = "")
{
    for (const std::string& error : errors)
        if (error != saidBefore)
            reportError(error);
    return errors.empty();
}

// The log is an output too while it goes to standard output (log is
// nullptr when a document goes there).
std::vector<std::string> logFailures(StandardOutputLog* log)
{
    std::string failure = log != nullptr ? log->Failure() : "";
    if (failure.empty())
        return {};
    return {std::move(failure)};
}

// What the rounds and the writes came to.
struct RunOutcome {
    int roundsCompleted = 0;
    int writesConfirmed = 0;
    int writesNotConfirmed = 0;  // not confirmed, failed or refused
    bool lineLostForGood = false;  // the serial device went where it cannot be reopened

    // Whether a round completed or a write was confirmed.
    bool Answered() const { return roundsCompleted > 0 || writesConfirmed > 0; }
};

// The rounds, then the writes, then their summary, which comes even when
// the device throws.
RunOutcome pollAndWrite(const RunnerOptions& options, XRBController& controller,
                        XRBSPDevice& device, ModbusLink& link, const CallObserver& calls)
{
    PollSummary summary;
    RunOutcome outcome;
    try {
        pollRounds(controller, device, link, calls, options.rounds, options.intervalMs, std::cout,
                   summary);
        for (const RegisterWrite& write : options.writes) {
            if (writeRegisters(controller, device, link, write, std::cout, summary))
                ++outcome.writesConfirmed;
            else
                ++outcome.writesNotConfirmed;
        }
    } catch (...) {
        printSummary(summary, std::cout);
        throw;
    }
    printSummary(summary, std::cout);
    outcome.roundsCompleted = summary.completed;
    return outcome;
}

// Creates the device, polls and writes, then writes the outputs that need
// the device and deletes it.
RunOutcome runDevice(const RunnerOptions& options, const Inputs& inputs,
                     XRBSPDeviceProvider& provider, DeviceOutputs& outputs,
                     const std::function<void(const std::string&)>& onTraceFailure)
{
    std::optional<TraceFile> trace;
    if (outputs.Trace() != nullptr)
        trace.emplace(*outputs.Trace(), onTraceFailure);
    CallObserver calls(trace ? &*trace : nullptr);
    auto controller = std::make_shared<XRBController>();
    controller->keepCalls = false;
    controller->onCall = [&calls](const HostCall& call) { calls.See(call); };

    std::unique_ptr<XRBSPDevice> device(
        callDevice(*controller, "create", [&] { return provider.create(); }));
    SPModbus& modbus = modbusDevice(device.get());
    std::cout << "created " << device->DeviceType() << " device, data id " << options.dataId
              << std::endl;
    callDevice(*controller, "Init",
               [&] { device->Init(controller, options.dataId, inputs.settings); });
    callDevice(*controller, "InitSetting", [&] { return device->InitSetting(inputs.settings); });
    const std::unique_ptr<ModbusLink> link = openController(options, inputs, modbus);

    if (!inputs.cachedRecord.empty())
        restoreCache(*controller, *device, inputs.cachedRecord);
    RunOutcome outcome = pollAndWrite(options, *controller, *device, *link, calls);
    outcome.lineLostForGood = !link->LostForGood().empty();
    if (outcome.roundsCompleted > 0)
        outputs.WriteRoundOutputs(*controller, *device);

    // The device goes first, through its virtual destructor, then its
    // provider, then the library that holds their code.
    device.reset();
    return outcome;
}

// Bad input first; then the device's exception, an output not written or a
// line lost for good; then a controller that never answered; then a write
// not confirmed. An output that needs a completed round is not written
// without one: when the controller answered nothing, its own status says
// so, and so it does when the line was lost before it ever answered.
int exitStatus(bool outputsWritten, bool roundOutputsMissing, const RunOutcome& outcome)
{
    if (!outputsWritten ||
        ((roundOutputsMissing || outcome.lineLostForGood) && outcome.Answered()))
        return exitFailed;
    if (!outcome.Answered())
        return exitControllerSilent;
    return outcome.writesNotConfirmed > 0 ? exitWriteNotConfirmed : exitRan;
}

int runHost(const RunnerOptions& options, std::ostream* standardOutput, StandardOutputLog* log)
{
    const Inputs inputs = readInputs(options);
    const std::unique_ptr<PluginLibrary> plugin = loadPlugin(options.plugin);
    std::vector<std::shared_ptr<Provider>> providers = plugin->Providers();
    XRBSPDeviceProvider& provider = serialDeviceProvider(providers, options.plugin);
    DeviceOutputs outputs(options, standardOutput);
    // Said when it happens, since it ends the run; not again at the end.
    std::string traceFailure;
    const auto sayTraceFailure = [&traceFailure](const std::string& why) {
        reportError(why);
        traceFailure = why;
    };

    RunOutcome outcome;
    try {
        outcome = runDevice(options, inputs, provider, outputs, sayTraceFailure);
    } catch (const BadInput&) {
        throw;
    } catch (...) {
        // The trace shows the calls up to the exception.
        reportErrors(outputs.Commit(false, logFailures(log)), traceFailure);
        throw;
    }
    providers.clear();

    const bool roundCompleted = outcome.roundsCompleted > 0;
    const bool written =
        reportErrors(outputs.Commit(roundCompleted, logFailures(log)), traceFailure);
    const std::string missing = roundCompleted ? "" : outputs.RoundOutputNames();
    if (!missing.empty())
        reportError("no round completed: " + missing + " not written");
    return exitStatus(written, !missing.empty(), outcome);
}

}  // namespace

int main(int argc, char** argv)
{
    openStandardDescriptors();
    installStopSignals();
    StandardOutputLog log;
    try {
        const RunnerOptions options = parseRunnerOptions(argc, argv);
        if (options.help) {
            std::cout << runnerUsage();
            return reportErrors(logFailures(&log)) ? exitRan : exitFailed;
        }
        std::optional<StandardOutputDocument> document;
        if (hasStandardOutputDocument(options))
            document.emplace();
        return runHost(options, document ? &document->Document() : nullptr,
                       document ? nullptr : &log);
    } catch (const BadInput& error) {
        reportError(error.what());
        return exitBadInput;
    } catch (const std::exception& error) {
        reportError(error.what());
        return exitFailed;
    } catch (...) {
        reportError("an unknown exception stopped the program");
        return exitFailed;
    }
}
