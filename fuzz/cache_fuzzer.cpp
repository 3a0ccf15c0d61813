// LoadFromCache with any claimed length, negative ones included, over a
// buffer of exactly that length (no room at all when it is negative), in
// both its forms (bytes and text), before or after a completed round.
// Allowed outcomes: false with nothing changed for every length but that
// of the record; true, the record restored and the round completed, for
// that one.

#include <cstring>
#include <string>

#include "claimed_buffer.h"
#include "fuzz_host.h"
#include "fuzz_input.h"

namespace {

constexpr int largestClaim = 1 << 16;

struct DeviceState {
    explicit DeviceState(const FuzzHost& host)
        : record(host.device.record_), ready(host.device.dataReady_), uploads(*host.uploads)
    {
    }
    qzd470_Data_t record;
    bool ready;
    int uploads;
};

bool sameRecord(const qzd470_Data_t& a, const qzd470_Data_t& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void check(bool restored, int length, const std::uint8_t* bytes, const DeviceState& before,
           const FuzzHost& host)
{
    const DeviceState after(host);
    if (length != static_cast<int>(sizeof(qzd470_Data_t))) {
        require(!restored, "only a record's length is restored");
        require(sameRecord(after.record, before.record) && after.ready == before.ready &&
                    after.uploads == before.uploads,
                "a refused cache changes nothing");
        return;
    }
    require(restored && after.ready && after.uploads == before.uploads + 1,
            "a restored record completes a round");
    require(std::memcmp(&after.record, bytes, offsetof(qzd470_Data_t, updateTime)) == 0,
            "the record is restored byte for byte, but for its new time");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const auto hosted = FuzzHost::FromInput(input);
    FuzzHost& host = *hosted;

    ClaimedBuffer buffer(input.Int(), largestClaim);
    buffer.Fill(input);
    const DeviceState beforeBytes(host);
    check(host.device.LoadFromCache(buffer.bytes.get(), buffer.length), buffer.length,
          buffer.bytes.get(), beforeBytes, host);

    const std::string text = input.Rest();
    const DeviceState beforeText(host);
    check(host.device.LoadFromCache(text), static_cast<int>(text.size()),
          reinterpret_cast<const std::uint8_t*>(text.data()), beforeText, host);
    return 0;
}
