// The signal snapshot: at most once per round time, every measured value,
// alarm state and alarm flag is written anew from the record, in record
// order, and the round time last. Members are only ever added or replaced.

#include <mutex>
#include <sstream>

#include "alarms/alarm_signal_table.h"
#include "alarms/record_order.h"
#include "driver/qzd470.h"
#include "snapshot/measured_value_table.h"

namespace {

constexpr bool measuredRowsFollowRecord()
{
    return rowsFollowRecord(
        measuredValueTable, [](const MeasuredValueDef& row) { return row.table; },
        [](const MeasuredValueDef& row) { return static_cast<unsigned>(row.address); });
}
static_assert(measuredRowsFollowRecord(), "measured values stand in record order");

bool rowInRegion(const MeasuredValueDef& row, const RegionDef& region)
{
    return regionHolds(region, row.table, row.address);
}

bool rowInRegion(const AlarmSignalDef& row, const RegionDef& region)
{
    return regionHolds(region, ModbusTable::InputRegister, row.inputRegister);
}

// A measured value: converted in single precision, divided in single
// precision, then widened.
double measuredValue(const MeasuredValueDef& row, const RegionDef& region,
                     const unsigned char* values)
{
    const std::size_t element = row.address - region.start;
    float value = row.table == ModbusTable::DiscreteInput
                      ? static_cast<float>(values[element])
                      : static_cast<float>(readRecordWord(values + 2 * element));
    if (row.divisor != 1)
        value /= static_cast<float>(row.divisor);
    return static_cast<double>(value);
}

class SnapshotWriter {
public:
    explicit SnapshotWriter(Json::Value& snapshot) : snapshot_(snapshot) {}

    void WriteRegions(const qzd470_Data_t& record)
    {
        unsigned char values[largestRegionBytes()];
        for (const RegionDef& region : requestTable) {
            std::memcpy(values, recordBytes(record) + region.offset, region.bytes);
            WriteRegion(region, values);
        }
    }

    void WriteTime(const ttime_t& time)
    {
        std::stringstream text;
        text << static_cast<int>(time.year) << '-' << static_cast<int>(time.month) << '-'
             << static_cast<int>(time.day) << ' ' << static_cast<int>(time.hour) << ':'
             << static_cast<int>(time.minute) << ':' << static_cast<int>(time.second);
        snapshot_["更新时间"] = text.str();
    }

private:
    // The rows of one region in record order: element by element, and the
    // rows of one element in table order. No element has rows of both kinds.
    void WriteRegion(const RegionDef& region, const unsigned char* values)
    {
        for (;;) {
            const bool measuredHere = measured_ != measuredEnd_ && rowInRegion(*measured_, region);
            const bool alarmHere = alarm_ != alarmEnd_ && rowInRegion(*alarm_, region);
            if (measuredHere && (!alarmHere || measured_->address < alarm_->inputRegister)) {
                snapshot_[measured_->name] = measuredValue(*measured_, region, values);
                ++measured_;
            } else if (alarmHere) {
                const std::size_t element = alarm_->inputRegister - region.start;
                const bool active = readRecordWord(values + 2 * element) != 0;
                snapshot_[alarm_->name] = active ? "告警" : "正常";
                if (alerts_ == nullptr)
                    alerts_ = &snapshot_["AlertArray"];  // created by the first flag
                (*alerts_)[alarm_->name] = active;
                ++alarm_;
            } else {
                return;
            }
        }
    }

    Json::Value& snapshot_;
    Json::Value* alerts_ = nullptr;
    const MeasuredValueDef* measured_ = measuredValueTable;
    const MeasuredValueDef* const measuredEnd_ = measuredValueTable + measuredValueCount;
    const AlarmSignalDef* alarm_ = alarmSignalTable;
    const AlarmSignalDef* const alarmEnd_ = alarmSignalTable + alarmSignalCount;
};

}  // namespace

void qzd470::GenJsonData()
{
    std::lock_guard<std::mutex> lock(jsonMutex_);
    if (!(dataTime_ != jsonTime_))
        return;
    jsonTime_ = dataTime_;
    SnapshotWriter writer(jsonData_);
    writer.WriteRegions(record_);
    writer.WriteTime(record_.updateTime);
}
