// The snapshot lock as another thread sees it from inside the host's calls
// of an end of round: the mode 1 AI checks read the snapshot, so a snapshot
// reader on another thread must find the lock taken while they run.

#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "support/device_probe.h"

namespace {

// Whether a thread other than the caller finds the lock taken.
bool heldElsewhere(std::mutex& lock)
{
    return std::async(std::launch::async, [&lock] {
               if (!lock.try_lock())
                   return true;
               lock.unlock();
               return false;
           })
        .get();
}

TEST(SnapshotLock, ModeOneAiCheckRunsUnderIt)
{
    HostedDevice hosted;
    hosted.device.aiSignalMap_["发电机频率 L1"] = {"abcdefghijk", "发电机频率 L1"};
    std::vector<bool> heldDuringCheck;
    hosted.controller->onCall = [&](const HostCall& call) {
        if (call.name == "CheckThreshold")
            heldDuringCheck.push_back(heldElsewhere(hosted.device.jsonMutex_));
    };
    capturedOutput([&] { hosted.device.RoundDone(); });
    EXPECT_EQ(heldDuringCheck, std::vector<bool>{true});
    EXPECT_FALSE(heldElsewhere(hosted.device.jsonMutex_));
}

}  // namespace
