/*
 * Sets up the device that the fuzz targets drive, and the process around it. A host attaches its
 * device to a controller whose callback counts uploads and register writes, so a target can
 * compare the counts before and after a call. Modes and completed rounds are brought about through
 * the device's own InitSetting and LoadFromCache.
 */
#include "fuzz_host.h"

#include "fuzz_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace {

std::filesystem::path scratchDirectory;

void removeScratchDirectory()
{
    // With an error code a failed removal does not throw during exit.
    std::error_code ignored;
    std::filesystem::remove_all(scratchDirectory, ignored);
}

}  // namespace

FuzzHost::FuzzHost(unsigned int dataId)
{
    controller->keepCalls = false;
    // Set before Init, so calls made during it are counted too; the captured pointers share the
    // counters with the host.
    controller->onCall = [uploads = uploads, writes = writes](const HostCall& call) {
        if (call.name == "SendSP")
            ++*uploads;
        else if (call.name == "modbus_write_register" || call.name == "modbus_write_registers")
            ++*writes;
    };
    device.Init(controller, dataId, Json::Value());
}

std::unique_ptr<FuzzHost> FuzzHost::FromInput(FuzzInput& input)
{
    auto host = std::make_unique<FuzzHost>(7);
    // The mode comes first because it decides which checks the round runs.
    host->SelectMode(fuzzMode(input.Byte()));
    if (input.Byte() % 2 == 1)
        host->CompleteRound(busyRecord());
    return host;
}

void FuzzHost::SelectMode(int mode)
{
    Json::Value settings;
    settings["appSetting"]["b_mode"] = mode;
    device.InitSetting(settings);
}

void FuzzHost::CompleteRound(const qzd470_Data_t& record)
{
    device.LoadFromCache(recordBytes(record), static_cast<int>(sizeof record));
}

int fuzzMode(std::uint8_t choice)
{
    const int modes[] = {B_MODE_SIGNAL_MAP, B_MODE_THRESHOLD_IDS, B_MODE_THRESHOLD_GROUPS, 0};
    return modes[choice % std::size(modes)];
}

const qzd470_Data_t& busyRecord()
{
    static const qzd470_Data_t record = [] {
        qzd470_Data_t busy{};
        unsigned char* bytes = recordBytes(busy);
        // Bytes cycle through 0, 1, 2, so two neighbours are never both zero and no 16-bit
        // register is empty.
        for (std::size_t i = offsetof(qzd470_Data_t, di_1); i < offsetof(qzd470_Data_t, updateTime);
             ++i)
            bytes[i] = static_cast<unsigned char>(i % 3);
        return busy;
    }();
    return record;
}

void require(bool rule, const char* what)
{
    if (rule)
        return;
    std::fprintf(stderr, "broken rule: %s\n", what);
    std::abort();
}

void silenceStandardOutput()
{
    // Without a buffer the stream drops its output; C stdio is redirected separately below.
    std::cout.rdbuf(nullptr);
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
}

void enterScratchDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qzd470-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    scratchDirectory = pattern;
    std::filesystem::current_path(scratchDirectory);
    std::atexit(removeScratchDirectory);
}
