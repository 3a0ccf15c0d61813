// The device settings as the host passes them to InitSetting: any JSON
// document, given to a device already in one of the modes (the document may
// switch it), then a round that uses what it configured. Allowed outcome
// besides success: the JSON library's exception for a value of a type the
// settings do not allow.

#include <json/reader.h>
#include <json/value.h>

#include "fuzz_host.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const int mode = fuzzMode(input.Byte());
    const std::string text = input.Rest();
    Json::Value settings;
    try {
        if (!Json::Reader().parse(text, settings))
            return 0;
    } catch (const Json::Exception&) {
        return 0;  // nested too deep for the library: no settings at all
    }

    FuzzHost host(7);
    host.SelectMode(mode);
    try {
        host.device.InitSetting(settings);
    } catch (const Json::Exception&) {
    }
    host.CompleteRound(busyRecord());
    require(*host.uploads == 1, "a restored record is uploaded once");
    return 0;
}
