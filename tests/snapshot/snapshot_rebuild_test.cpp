/*
 * Checks that a rebuild over an existing snapshot gives the same document as a first rebuild from
 * the same record. A record is made from a pattern number and loaded into a device under a new
 * round time; a warm device is then compared with a fresh one.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/device_probe.h"

namespace {

// Records whose alarm registers are all clear, all set, or mixed, so that
// repeated keys change kind and state between and within rebuilds.
qzd470_Data_t record(unsigned pattern)
{
    qzd470_Data_t data{};
    std::mt19937 random(pattern);
    unsigned char* bytes = recordBytes(data);
    for (const RegionDef& region : requestTable) {
        for (std::size_t i = 0; i < region.bytes; ++i) {
            // From pattern 2 on, the bytes are 0, 1 or 2 from a generator seeded with the pattern,
            // so a second call yields an equal record.
            const unsigned value = pattern == 0 ? 0 : pattern == 1 ? 0xff : random() % 3;
            bytes[region.offset + i] = static_cast<unsigned char>(value);
        }
    }
    data.updateTime = {2026, 3, 5, 7, 4, static_cast<std::uint8_t>(pattern)};
    return data;
}

void rebuild(DeviceProbe& device, const qzd470_Data_t& data)
{
    device.record_ = data;
    // An unchanged round time would skip the rebuild, so each later call adds a second. Adding to
    // a special time leaves it special, so the first call takes the clock.
    device.dataTime_ = device.dataTime_.is_special()
                           ? boost::posix_time::second_clock::local_time()
                           : device.dataTime_ + boost::posix_time::seconds(1);
    device.GenJsonData();
}

TEST(SnapshotRebuild, RebuildOverAnEarlierOneEqualsAFirstRebuild)
{
    const std::vector<unsigned> patterns = {0, 1, 2, 3};
    for (unsigned from : patterns) {
        for (unsigned to : patterns) {
            DeviceProbe warm;
            rebuild(warm, record(from));
            rebuild(warm, record(to));
            DeviceProbe fresh;
            rebuild(fresh, record(to));
            EXPECT_EQ(warm.jsonData_, fresh.jsonData_) << "from " << from << " to " << to;
        }
    }
}

TEST(SnapshotRebuild, MembersChangedByOthersAreWrittenAgain)
{
    DeviceProbe warm;
    rebuild(warm, record(2));
    warm.jsonData_["继电器 16"] = "other text";  // a number, then an alarm state
    warm.jsonData_["机组逆功 1"] = 5;            // an alarm state
    warm.jsonData_["发电机频率 L1"] = "告警";    // a number
    rebuild(warm, record(3));
    DeviceProbe fresh;
    rebuild(fresh, record(3));
    EXPECT_EQ(warm.jsonData_, fresh.jsonData_);
}

}  // namespace
