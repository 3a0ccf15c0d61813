#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <json/value.h>

#include "driver/qzd470.h"
#include "host/xrb_controller.h"

// A qzd470 whose members the fuzz targets set up and check.
class FuzzDevice : public qzd470 {
public:
    using qzd470::aiSignalMap_;
    using qzd470::alarmSignalIdMap_;
    using qzd470::b_mode_;
    using qzd470::baoSettingMap_;
    using qzd470::ctrlStatus_;
    using qzd470::dataReady_;
    using qzd470::jsonData_;
    using qzd470::low2ThresholdMap_;
    using qzd470::lowThresholdMap_;
    using qzd470::pollState_;
    using qzd470::record_;
    using qzd470::up2ThresholdMap_;
    using qzd470::upThresholdMap_;
};

// A device attached to a stand-in host that keeps no calls, only counts
// what a target checks, and answers nothing by itself: targets deliver the
// responses they choose.
struct FuzzHost {
    explicit FuzzHost(unsigned int dataId);

    // A device in the mode that the input's first byte chooses, after a
    // completed round when its second byte is odd.
    static std::unique_ptr<FuzzHost> FromInput(class FuzzInput& input);

    // Sets the configuration mode through the settings, as the host would.
    void SelectMode(int mode);
    // Completes a round from the given record through the cache restore.
    void CompleteRound(const qzd470_Data_t& record);
    // Forgets the Modbus requests that the device queued.
    void DropRequests() { controller->pending.clear(); }

    std::shared_ptr<XRBController> controller = std::make_shared<XRBController>();
    std::shared_ptr<int> uploads = std::make_shared<int>(0);
    std::shared_ptr<int> writes = std::make_shared<int>(0);
    FuzzDevice device;
};

// The configuration modes with a meaning, and one without.
int fuzzMode(std::uint8_t choice);

// A record with every alarm register and measured value set, so that a
// round reports and checks something in every mode.
const qzd470_Data_t& busyRecord();

// Ends the run when a rule of the device is broken: it counts like a crash.
void require(bool rule, const char* what);

// Standard output off: the device's diagnostics would slow the run down.
// Most targets do only this before they start (fuzz_quiet_start.cpp).
void silenceStandardOutput();

// Makes a new empty directory, removed at exit, the working directory.
// Paths given to the fuzzer (corpus, artifacts) must then be absolute.
void enterScratchDirectory();
