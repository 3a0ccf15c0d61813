// DeviceIoControl as the host may call it: a sequence of calls with any
// code, any input bytes and any input and output lengths, negative ones
// included, before and after a completed round. Every buffer has exactly
// the length claimed for it (no room at all when the length is negative),
// so that ASan sees any access beyond it. Allowed outcomes: the results
// and output lengths that each code gives, and the JSON library's exception
// for a payload nested deeper than it parses.

#include <climits>
#include <cstring>

#include <json/value.h>

#include "claimed_buffer.h"
#include "fuzz_host.h"
#include "fuzz_input.h"

namespace {

constexpr int baseResult = 77;  // what the host's own handling returns
constexpr int largestInput = 4096;
constexpr int largestOutput = 1 << 20;  // room for the whole snapshot text
constexpr int callsPerInput = 64;

int controlCode(FuzzInput& input)
{
    const int codes[] = {IOCTL_WRITE_REGISTER, IOCTL_WRITE_REGISTERS, IOCTL_SIGNAL_310,
                         IOCTL_SIGNAL_320, IOCTL_GET_JSON_TEXT, IOCTL_GET_JSON_VALUE,
                         802, 0, INT_MIN, INT_MAX};
    const std::uint8_t choice = input.Byte();
    return choice < std::size(codes) ? codes[choice] : input.Int();
}

struct Call {
    int code;
    const ClaimedBuffer& in;
    const ClaimedBuffer& out;
    int result;
    int outRet;
};

void checkWrite(const Call& call, int newWrites)
{
    if (call.in.length < 4)
        require(call.result == -1 && newWrites == 0, "a write needs an address and a value");
    else
        require(call.result == 0 && newWrites == 1, "a write is queued once");
}

void checkJsonText(const Call& call)
{
    const bool fits = call.out.length >= 0 && call.outRet <= call.out.length;
    require(call.outRet > 0, "801 gives the text's length");
    require(call.result == (fits ? 0 : -1), "801 fails exactly when the text does not fit");
}

void checkJsonValue(const Call& call, const Json::Value* snapshot)
{
    const int size = static_cast<int>(sizeof snapshot);
    require(call.outRet == size, "803 gives the size of a pointer");
    require(call.result == (call.out.length >= size ? 0 : -1), "803 fails without room");
    if (call.result == 0)
        require(std::memcmp(call.out.bytes.get(), &snapshot, sizeof snapshot) == 0,
                "803 hands out the snapshot's address");
}

void checkStatusWord(const Call& call, std::int32_t status)
{
    const bool room = call.out.length >= 4;
    require(call.outRet == (room ? 4 : 0), "the status word is given where it fits");
    require(!room || std::memcmp(call.out.bytes.get(), &status, sizeof status) == 0,
            "the status word is the command status");
    require(call.result == baseResult, "other codes return the host's result");
}

void checkCall(const Call& call, FuzzHost& host, int newWrites)
{
    switch (call.code) {
    case IOCTL_WRITE_REGISTER:
    case IOCTL_WRITE_REGISTERS:
        checkWrite(call, newWrites);
        break;
    case IOCTL_SIGNAL_310:
    case IOCTL_SIGNAL_320:
        require(call.result == -1 || call.result == baseResult, "JSON requests: -1 or the host's");
        break;
    case IOCTL_GET_JSON_TEXT:
        checkJsonText(call);
        break;
    case IOCTL_GET_JSON_VALUE:
        checkJsonValue(call, &host.device.jsonData_);
        break;
    default:
        checkStatusWord(call, host.device.ctrlStatus_);
        break;
    }
}

void callOnce(FuzzInput& input, FuzzHost& host)
{
    const int code = controlCode(input);
    ClaimedBuffer in(input.Int(), largestInput);
    const ClaimedBuffer out(input.Int(), largestOutput);
    in.Fill(input);
    const int writesBefore = *host.writes;
    int outRet = INT_MIN;
    int result;
    try {
        result = host.device.DeviceIoControl(code, in.bytes.get(), in.length, out.bytes.get(),
                                             out.length, outRet);
    } catch (const Json::Exception&) {
        require(code == IOCTL_SIGNAL_310 || code == IOCTL_SIGNAL_320, "only payloads are parsed");
        return;
    }
    checkCall({code, in, out, result, outRet}, host, *host.writes - writesBefore);
    host.DropRequests();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const auto hosted = FuzzHost::FromInput(input);
    FuzzHost& host = *hosted;
    host.controller->baseIoControlResult = baseResult;
    for (int call = 0; call < callsPerInput && !input.Empty(); ++call)
        callOnce(input, host);
    return 0;
}
