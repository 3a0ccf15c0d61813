// The signal snapshot: at most once per round time, every measured value,
// alarm state and alarm flag is written anew from the record, in record
// order, and the round time last. Members are only ever added or replaced.
// After the first rebuild a rebuild takes no heap but for the new time
// text and for alarm texts that change: an alarm text that a member
// already holds stays, and one that a write displaced is kept for a later
// row of the same rebuild.

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <utility>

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

// The alarm texts, with their lengths known.
constexpr std::string_view activeText = "告警";
constexpr std::string_view inactiveText = "正常";

bool holdsText(const Json::Value& member, std::string_view text)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    return member.getString(&begin, &end) &&  // false for any other type
           std::string_view(begin, static_cast<std::size_t>(end - begin)) == text;
}

// Alarm texts that a write displaced earlier in the same rebuild. 25 keys
// are written first as a measured value and later as an alarm state, and
// the rows of a repeated alarm name may change state from one register to
// the next; the later write takes a kept text back instead of copying a
// new one onto the heap.
class KeptTexts {
public:
    // Takes the member's text, if it holds one and there is room; the
    // member is then null, and the caller's write fills it.
    void Keep(Json::Value& member)
    {
        if (count_ < room && member.isString())
            texts_[count_++].swap(member);
    }

    // Gives the member a kept copy of text, if there is one; a text the
    // member held is kept in its place.
    bool Reuse(Json::Value& member, std::string_view text)
    {
        for (std::size_t i = 0; i < count_; ++i) {
            if (!holdsText(texts_[i], text))
                continue;
            member.swap(texts_[i]);
            if (!texts_[i].isString()) {
                texts_[i].swap(texts_[count_ - 1]);
                texts_[--count_] = Json::Value();
            }
            return true;
        }
        return false;
    }

private:
    static constexpr std::size_t room = 32;
    Json::Value texts_[room];
    std::size_t count_ = 0;
};

// Formats as a std::ostream does by default, and so as a std::stringstream
// would, but into a buffer of its own: no heap. The longest round time
// text, "65535-255-255 255:255:255" with a thousands separator, is far
// shorter than the buffer.
class TimeText : public std::streambuf {
public:
    TimeText() { setp(text_, text_ + sizeof text_); }

    Json::Value Text() const { return Json::Value(pbase(), pptr()); }

private:
    char text_[64];
};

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
        TimeText buffer;
        std::ostream text(&buffer);
        text << static_cast<int>(time.year) << '-' << static_cast<int>(time.month) << '-'
             << static_cast<int>(time.day) << ' ' << static_cast<int>(time.hour) << ':'
             << static_cast<int>(time.minute) << ':' << static_cast<int>(time.second);
        snapshot_["更新时间"] = buffer.Text();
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
                WriteNumber(measured_->name, measuredValue(*measured_, region, values));
                ++measured_;
            } else if (alarmHere) {
                const std::size_t element = alarm_->inputRegister - region.start;
                const bool active = readRecordWord(values + 2 * element) != 0;
                WriteAlarmText(alarm_->name, active ? activeText : inactiveText);
                if (alerts_ == nullptr)
                    alerts_ = &snapshot_["AlertArray"];  // created by the first flag
                (*alerts_)[alarm_->name] = active;
                ++alarm_;
            } else {
                return;
            }
        }
    }

    void WriteNumber(const char* key, double value)
    {
        Json::Value& member = snapshot_[key];
        kept_.Keep(member);
        member = value;
    }

    // A member that already holds the text keeps it: the write would
    // store the same value, at the cost of a heap copy of the text.
    void WriteAlarmText(const char* key, std::string_view text)
    {
        Json::Value& member = snapshot_[key];
        if (holdsText(member, text) || kept_.Reuse(member, text))
            return;
        // First: if the copy fails, the member stays as it was.
        Json::Value copy(text.data(), text.data() + text.size());
        kept_.Keep(member);
        member = std::move(copy);
    }

    Json::Value& snapshot_;
    Json::Value* alerts_ = nullptr;
    KeptTexts kept_;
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
