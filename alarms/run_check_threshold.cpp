// The alarm evaluation: every round in mode 1, each alarm signal whose name
// has a signal id is reported to the host with its state and the next
// sequence number, in table order.

#include <algorithm>
#include <string>

#include "alarms/alarm_signal_table.h"
#include "alarms/record_order.h"
#include "driver/qzd470.h"

namespace {

constexpr int ALARM_REPORT_LEVEL = 2;

constexpr bool alarmRowsFollowRecord()
{
    return rowsFollowRecord(
        alarmSignalTable, [](const AlarmSignalDef&) { return ModbusTable::InputRegister; },
        [](const AlarmSignalDef& row) { return static_cast<unsigned>(row.inputRegister); });
}
static_assert(alarmRowsFollowRecord(), "alarm rows stand in record order");

constexpr std::size_t longestAlarmName()
{
    std::size_t longest = 0;
    for (const AlarmSignalDef& row : alarmSignalTable)
        longest = std::max(longest, std::char_traits<char>::length(row.name));
    return longest;
}
constexpr std::size_t longestAlarmNameBytes = longestAlarmName();

}  // namespace

void qzd470::RunCheckThreshold()
{
    if (b_mode_ != B_MODE_SIGNAL_MAP)
        return;
    const AlarmSignalDef* row = alarmSignalTable;
    const AlarmSignalDef* const end = alarmSignalTable + alarmSignalCount;
    unsigned char words[largestRegionBytes()];
    std::string name;  // one buffer for every row's name, taken once
    name.reserve(longestAlarmNameBytes);
    for (const RegionDef& region : requestTable) {
        if (row == end)
            break;
        if (!regionHolds(region, ModbusTable::InputRegister, row->inputRegister))
            continue;
        // One read of the region serves all its rows, so every row of a
        // register reports the same state.
        std::memcpy(words, recordBytes(record_) + region.offset, region.bytes);
        for (; row != end && regionHolds(region, ModbusTable::InputRegister, row->inputRegister);
             ++row) {
            name.assign(row->name);
            const auto mapped = alarmSignalIdMap_.find(name);
            if (mapped == alarmSignalIdMap_.end() || mapped->second.empty())
                continue;
            const std::size_t element = row->inputRegister - region.start;
            const bool active = readRecordWord(words + 2 * element) != 0;
            const unsigned short sequence = alarmSeq_;
            alarmSeq_ = static_cast<std::uint16_t>(sequence + 1);
            CheckThresholdBool(ALARM_REPORT_LEVEL, mapped->second, mapped->second, name, name,
                               active, sequence);
        }
    }
}
