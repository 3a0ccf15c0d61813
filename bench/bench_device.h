#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "driver/qzd470.h"
#include "host/modbus_link.h"

// A qzd470 whose members the benchmarks set up and reset.
class BenchDevice : public qzd470 {
public:
    using qzd470::aiSignalMap_;
    using qzd470::alarmSeq_;
    using qzd470::alarmSignalIdMap_;
    using qzd470::dataTime_;
    using qzd470::jsonData_;
    using qzd470::jsonTime_;
    using qzd470::record_;
};

// Sets every alarm register of the record to 0: no alarm active.
void clearAlarmRegisters(qzd470_Data_t& record);

// One round's 38 replies from the simulated controller, the same every
// round.
class RoundReplies {
public:
    RoundReplies();

    // RefreshStatus and the 38 replies through process_payload; the last
    // one runs RoundDone.
    void Deliver(BenchDevice& device) const;

private:
    std::vector<std::pair<ModbusRequest, ModbusReply>> replies_;
};

// A device as a unit runs it in mode 1, with no controller attached, so
// that the host's services do nothing, and configured by
// configureSignals.
class BenchRound {
public:
    BenchRound();

    void Run() { replies_.Deliver(*device_); }

    // The next GenJsonData rebuilds, as if the last rebuild was long ago.
    void ForgetLastRebuild();

    BenchDevice& device() { return *device_; }

private:
    std::unique_ptr<BenchDevice> device_;
    RoundReplies replies_;
};

// Gives every distinct alarm name a signal id and the first 50 measured
// values that no alarm name shares an AI signal.
constexpr std::size_t aiSignalCount = 50;
void configureSignals(BenchDevice& device);

// The writes of a rebuild, in its order, ready to be made again with
// nothing around them: what jsoncpp alone costs for one rebuild.
class FloorWrites {
public:
    // Takes the keys and values from a document a rebuild has made.
    explicit FloorWrites(const Json::Value& built);

    void WriteInto(Json::Value& document) const;
    std::size_t size() const { return writes_.size() + 1; }  // and the time

private:
    enum class Kind { Number, AlarmText, AlarmFlag };
    struct Write {
        Kind kind;
        const char* key;
        double number;
        const char* text;
        bool flag;
    };
    std::vector<Write> writes_;
    std::string time_;
};
