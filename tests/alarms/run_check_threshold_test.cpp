// The alarm walk as the host sees it: one CheckThresholdBool per row whose
// name has an id, in table order, numbered from 1.

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alarms/alarm_signal_table.h"
#include "alarms/record_order.h"
#include "support/device_probe.h"

namespace {

// One CheckThresholdBool call, its fields in the order of the call's arguments. Equality covers
// each of the seven, so a whole walk can be compared as a vector.
struct Report {
    std::int64_t level;
    std::string id;
    std::string alarmId;
    std::string name;
    std::string text;
    bool active;
    std::int64_t sequence;

    bool operator==(const Report& other) const
    {
        return level == other.level && id == other.id && alarmId == other.alarmId &&
               name == other.name && text == other.text && active == other.active &&
               sequence == other.sequence;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Report. Without it a failed comparison would print the struct's raw bytes.
void PrintTo(const Report& r, std::ostream* os)
{
    *os << "(" << r.level << ", " << r.id << ", " << r.alarmId << ", " << r.name << ", " << r.text
        << ", " << r.active << ", " << r.sequence << ")";
}

// Filters the recorded host calls, since a round makes other calls too. A missing argument makes
// at() throw and one of another type makes std::get throw, so a changed call shows up as a failure
// and not as a wrong report.
std::vector<Report> alarmReports(const XRBController& controller)
{
    std::vector<Report> reports;
    for (const HostCall& call : controller.calls) {
        if (call.name != "CheckThresholdBool")
            continue;
        const auto& a = call.args;
        reports.push_back({std::get<std::int64_t>(a.at(0)), std::get<std::string>(a.at(1)),
                           std::get<std::string>(a.at(2)), std::get<std::string>(a.at(3)),
                           std::get<std::string>(a.at(4)), std::get<bool>(a.at(5)),
                           std::get<std::int64_t>(a.at(6))});
    }
    return reports;
}

// The set folds the many rows of one register into a single entry and gives the addresses in
// ascending order, not in table order.
std::set<unsigned> registersWithRows()
{
    std::set<unsigned> registers;
    for (const AlarmSignalDef& row : alarmSignalTable)
        registers.insert(row.inputRegister);
    return registers;
}

struct AlarmWalkFixture : testing::Test {
    // The map is keyed by name, so rows that share a name share one entry and one id.
    void ConfigureAll()
    {
        for (const AlarmSignalDef& row : alarmSignalTable)
            hosted.device.alarmSignalIdMap_[row.name] = std::string("id:") + row.name;
    }

    // Puts the value where a response would have stored it and notes it in values for Expected();
    // a register written any other way would be missing there. The ASSERT leaves this helper but
    // not the test that called it.
    void SetInputRegister(unsigned address, std::int16_t value)
    {
        const std::size_t index = regionIndexOf(ModbusTable::InputRegister, address);
        ASSERT_LT(index, requestCount) << address;
        // Registers take two bytes each: one that lies 3 past the region's start is written 6
        // bytes after the region's offset. memcpy is used because a register may sit at an odd
        // offset.
        const RegionDef& region = requestTable[index];
        std::memcpy(recordBytes(hosted.device.record_) + region.offset +
                        2 * (address - region.start),
                    &value, sizeof value);
        values[address] = value;
    }

    // One walk as RoundDone starts it; the reports it made.
    std::vector<Report> Walk()
    {
        // Calls from an earlier walk would otherwise count as reports of this one, and the counter
        // must restart because Expected() numbers from 1.
        hosted.controller->calls.clear();
        hosted.device.alarmSeq_ = 1;
        hosted.device.RunCheckThreshold();
        return alarmReports(*hosted.controller);
    }

    // What the walk must report for the map and the register values set.
    std::vector<Report> Expected() const
    {
        std::vector<Report> reports;
        for (const AlarmSignalDef& row : alarmSignalTable) {
            // A name that is absent and a name mapped to an empty id are treated alike: no report.
            const auto mapped = hosted.device.alarmSignalIdMap_.find(row.name);
            if (mapped == hosted.device.alarmSignalIdMap_.end() || mapped->second.empty())
                continue;
            // A register that was never set counts as 0, so a test that fills the record by other
            // means must set the rows' registers afterwards.
            const auto value = values.find(row.inputRegister);
            const bool active = value != values.end() && value->second != 0;
            // The number comes from the reports made so far, not from the row index: the first
            // report gets 0 + 1 = 1, and skipped rows leave no gap.
            reports.push_back({2, mapped->second, mapped->second, row.name, row.name, active,
                               static_cast<std::int64_t>(reports.size() + 1)});
        }
        return reports;
    }

    HostedDevice hosted{7};
    std::map<unsigned, std::int16_t> values;  // registers set; all others are 0
};

TEST_F(AlarmWalkFixture, EveryConfiguredRowIsReportedOncePerRoundInTableOrder)
{
    ConfigureAll();
    SetInputRegister(1000, 1);
    SetInputRegister(1034, -1);
    // Only the high byte is set here, and only the top bit in -32768 below, so a check of the low
    // byte alone would miss both.
    SetInputRegister(1725, 0x0100);
    SetInputRegister(1796, -32768);
    // A leftover count that RoundDone has to replace with 1. If it did not, the first report would
    // carry 999.
    hosted.device.alarmSeq_ = 999;
    capturedOutput([&] { hosted.device.RoundDone(); });

    const std::vector<Report> reports = alarmReports(*hosted.controller);
    ASSERT_EQ(reports.size(), alarmSignalCount);
    EXPECT_EQ(reports, Expected());
    // With an id for every row, the last number equals the row count, and the counter is left one
    // past it.
    EXPECT_EQ(reports.back().sequence, 1861);
    EXPECT_EQ(hosted.device.alarmSeq_, 1862);
}

TEST_F(AlarmWalkFixture, TheWholeWordOfARegisterDecidesAllItsRows)
{
    ConfigureAll();
    // The lowest bit alone, all sixteen bits, and the sign bit alone: a test for "greater than 0"
    // would pass the first and fail the other two.
    const std::int16_t activeValues[] = {1, -1, -32768};
    std::size_t turn = 0;
    for (const unsigned address : registersWithRows()) {
        SetInputRegister(address, activeValues[turn++ % 3]);
        EXPECT_EQ(Walk(), Expected()) << "input register " << address;
        // Back to 0, so that one register at a time is nonzero and a row that reads a neighbour's
        // register is caught.
        SetInputRegister(address, 0);
    }
}

TEST_F(AlarmWalkFixture, NothingButARowsOwnRegisterMatters)
{
    ConfigureAll();
    // Every other byte of the record set, input registers 1051 and 1052 included.
    std::memset(&hosted.device.record_, 0xFF, sizeof hosted.device.record_);
    // Has to follow the memset, which would overwrite these zeros with 0xFF.
    for (const unsigned address : registersWithRows())
        SetInputRegister(address, 0);
    const std::vector<Report> reports = Walk();
    ASSERT_EQ(reports.size(), alarmSignalCount);
    for (const Report& report : reports)
        EXPECT_FALSE(report.active) << report.name;
}

TEST_F(AlarmWalkFixture, AnEmptyMapReportsNothing)
{
    EXPECT_TRUE(Walk().empty());
    EXPECT_EQ(hosted.device.alarmSeq_, 1);
}

TEST_F(AlarmWalkFixture, RowsWithoutAnIdTakeNoSequenceNumber)
{
    ConfigureAll();
    // Leaves out the first row by an empty id, and one in the middle and the last by a missing
    // entry. Erasing a name drops each row that bears it, so the result is compared with
    // Expected() and not with a fixed count.
    hosted.device.alarmSignalIdMap_[alarmSignalTable[0].name] = "";
    hosted.device.alarmSignalIdMap_.erase(alarmSignalTable[1000].name);
    hosted.device.alarmSignalIdMap_.erase(alarmSignalTable[alarmSignalCount - 1].name);
    const std::vector<Report> reports = Walk();
    EXPECT_EQ(reports, Expected());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().name, alarmSignalTable[1].name);
    // Row 1 gets number 1, so the skipped row 0 before it used none up.
    EXPECT_EQ(reports.front().sequence, 1);
    EXPECT_EQ(hosted.device.alarmSeq_, reports.size() + 1);
}

TEST_F(AlarmWalkFixture, ARepeatedNameIsReportedOnEachOfItsRows)
{
    // The first and the seventeenth row of input register 1771 share a name.
    std::vector<const char*> rowsOf1771;
    for (const AlarmSignalDef& row : alarmSignalTable)
        if (row.inputRegister == 1771)
            rowsOf1771.push_back(row.name);
    ASSERT_EQ(rowsOf1771.size(), 17u);
    ASSERT_STREQ(rowsOf1771[0], rowsOf1771[16]);

    struct Repeated {
        const char* name;
        std::size_t rows;
    };
    // The counts are the numbers of table rows that bear each name. With that name alone in the
    // map, the walk must make exactly as many reports.
    const Repeated names[] = {{"见 设计参考手册", 68}, {"请参见 H5/H7 手册", 36}};
    SetInputRegister(1022, -1);
    SetInputRegister(1771, 1);
    for (const Repeated& repeated : names) {
        hosted.device.alarmSignalIdMap_ = {{repeated.name, "shared"}};
        const std::vector<Report> reports = Walk();
        EXPECT_EQ(reports.size(), repeated.rows) << repeated.name;
        EXPECT_EQ(reports, Expected()) << repeated.name;
    }
    hosted.device.alarmSignalIdMap_ = {{rowsOf1771[0], "shared"}};
    const std::vector<Report> reports = Walk();
    EXPECT_EQ(reports, Expected());
    // Rows 0 and 16 of the register are known to share the name; other registers may use it too,
    // hence a lower bound.
    EXPECT_GE(reports.size(), 2u);
}

TEST_F(AlarmWalkFixture, TheSequenceNumberWrapsAtSixteenBits)
{
    hosted.device.alarmSignalIdMap_ = {{alarmSignalTable[0].name, "a"},
                                       {alarmSignalTable[1].name, "b"}};
    // RunCheckThreshold is called directly because Walk() would set the counter back to 1. The two
    // reports take 65535 and 0, which leaves the counter at 1.
    hosted.device.alarmSeq_ = 65535;
    hosted.device.RunCheckThreshold();
    const std::vector<Report> reports = alarmReports(*hosted.controller);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].sequence, 65535);
    EXPECT_EQ(reports[1].sequence, 0);
    EXPECT_EQ(hosted.device.alarmSeq_, 1);
}

TEST_F(AlarmWalkFixture, AHostFailureEndsTheWalkAfterTheIncrement)
{
    ConfigureAll();
    int alarmCalls = 0;
    // The third report throws inside the host. It is not among the recorded calls, so two remain,
    // yet it has used number 3: the counter stands at 4 because it is raised before the call is
    // made.
    hosted.controller->onCall = [&](const HostCall& call) {
        if (call.name == "CheckThresholdBool" && ++alarmCalls == 3)
            throw std::runtime_error("host failure");
    };
    EXPECT_THROW(Walk(), std::runtime_error);
    EXPECT_EQ(alarmReports(*hosted.controller).size(), 2u);
    EXPECT_EQ(hosted.device.alarmSeq_, 4);
}

// Every row has an id here, so the mode alone must keep the walk silent. The test looks at the raw
// call list, which rules out host calls of any other name as well.
class OtherModes : public AlarmWalkFixture, public testing::WithParamInterface<int> {};

TEST_P(OtherModes, ReportNothing)
{
    ConfigureAll();
    hosted.device.b_mode_ = GetParam();
    Walk();
    EXPECT_TRUE(hosted.controller->calls.empty());
    EXPECT_EQ(hosted.device.alarmSeq_, 1);
}

INSTANTIATE_TEST_SUITE_P(AlarmWalk, OtherModes, testing::Values(0, 3, 5));

}  // namespace
