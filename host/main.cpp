// qzd470-host: loads the plug-in as the unit's host does, creates one
// device, configures it and polls a simulated controller.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <json/reader.h>

#include "framework/sdk/sp_modbus.h"
#include "host/delivery.h"
#include "host/plugin_library.h"
#include "host/sim_controller.h"
#include "host/xrb_controller.h"

namespace {

// The defaults poll one round without a settings file; an empty settings path stands for none.
struct Options {
    std::string plugin = "./libqzd470.so";
    std::string settings;
    unsigned int dataId = 1;
    int rounds = 1;
};

[[noreturn]] void usage(const char* why)
{
    std::cerr << "qzd470-host: " << why << "\n"
              << "usage: qzd470-host [--plugin PATH] [--settings FILE] [--data-id N] [--rounds N]\n";
    // The same status that main returns when an exception ends the run.
    std::exit(2);
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // The value is looked for before the name is checked, so a lone "--help" is reported as
        // missing its value, not as unknown.
        if (i + 1 >= argc)
            usage(("missing value for " + option).c_str());
        const std::string value = argv[++i];
        if (option == "--plugin")
            options.plugin = value;
        else if (option == "--settings")
            options.settings = value;
        else if (option == "--data-id")
            options.dataId = static_cast<unsigned int>(std::stoul(value));
        else if (option == "--rounds")
            options.rounds = std::stoi(value);
        else
            usage(("unknown option " + option).c_str());
    }
    return options;
}

Json::Value readSettings(const std::string& path)
{
    Json::Value settings(Json::objectValue);
    if (path.empty())
        return settings;
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read settings file " + path);
    std::stringstream text;
    text << file.rdbuf();
    Json::Reader reader;
    if (!reader.parse(text.str(), settings))
        throw std::runtime_error("settings file " + path + " is not JSON: " +
                                 reader.getFormattedErrorMessages());
    return settings;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    try {
        // Settings are read first, so a bad file stops the program before any plug-in code is
        // loaded.
        const Json::Value settings = readSettings(options.settings);
        // Declared before providers and device so that it is destroyed after them, also when an
        // exception leaves the block: their code lies in the library.
        PluginLibrary plugin(options.plugin);
        auto providers = plugin.Providers();
        // at(0) throws when the plug-in offers no provider, and the catch below reports it;
        // further providers are ignored.
        auto* provider = dynamic_cast<XRBSPDeviceProvider*>(providers.at(0).get());
        if (provider == nullptr)
            throw std::runtime_error("the plug-in's provider makes no serial devices");
        auto controller = std::make_shared<XRBController>();
        controller->keepCalls = false;
        std::unique_ptr<XRBSPDevice> device(provider->create());
        // The pointer serves only as a check: delivery needs the tables and process_payload of an
        // SPModbus.
        auto* modbus = dynamic_cast<SPModbus*>(device.get());
        if (modbus == nullptr)
            throw std::runtime_error("the plug-in's device is no Modbus device");
        std::cout << "created " << device->DeviceType() << " device, data id " << options.dataId
                  << std::endl;
        // Init must precede InitSetting, because it gives the device the controller that records
        // its calls and queues its requests.
        device->Init(controller, options.dataId, settings);
        device->InitSetting(settings);

        SimulatedController simulator;
        for (int round = 1; round <= options.rounds; ++round) {
            device->RefreshStatus();
            // Runs after RefreshStatus, as it serves only what is queued by then or during
            // delivery. A failed request ends this round but not the loop, and the exit status
            // stays 0.
            const DeliveryStats stats = deliverPending(*controller, simulator);
            // lastUpload holds what SendSP stored last, so a round without an upload prints the
            // size of an earlier one.
            std::cout << "round " << round << ": " << stats.responses << " responses, "
                      << controller->lastUpload.size() << " bytes uploaded" << std::endl;
        }
        // The device goes before the provider that made it, and both before the plug-in at the end
        // of the block.
        device.reset();
        providers.clear();
    } catch (const std::exception& error) {
        std::cerr << "qzd470-host: " << error.what() << std::endl;
        return 2;
    }
    return 0;
}
