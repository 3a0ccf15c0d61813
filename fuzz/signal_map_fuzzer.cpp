// A signal-map file as the mode 1 step of InitSetting finds it, under
// ./ini/ by the device's data id, in the form SIGNAL_MAP_FORM (".yaml" or
// ".ini"); then, when it filled the maps, a round that uses them. Allowed outcome
// besides success: the reader's exception (yaml-cpp's or Boost
// PropertyTree's).

#include <filesystem>
#include <fstream>

#include <boost/property_tree/exceptions.hpp>
#include <yaml-cpp/exceptions.h>

#include "fuzz_host.h"

namespace {

constexpr unsigned int dataId = 7;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceStandardOutput();
    enterScratchDirectory();
    std::filesystem::create_directory("ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::ofstream("ini/" + std::to_string(dataId) + SIGNAL_MAP_FORM, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    FuzzHost host(dataId);
    try {
        host.device.InitSetting(Json::Value(Json::objectValue));
    } catch (const YAML::Exception&) {
    } catch (const boost::property_tree::ptree_error&) {
    }
    if (host.device.alarmSignalIdMap_.empty() && host.device.aiSignalMap_.empty())
        return 0;  // a round would check nothing new: spare its time
    host.CompleteRound(busyRecord());
    require(*host.uploads == 1, "a restored record is uploaded once");
    return 0;
}
