/*
 * Checks the JSON snapshot that GenJsonData builds from a device's record: its members, their
 * kinds and values, and when it is built again. A test fills the record through the record
 * writers, gives the device a new round time with Rebuild and reads the result through Snapshot. A
 * call with an unchanged round time leaves the snapshot alone, so a second rebuild within a test
 * needs another second. The last test checks the two source tables, whose overlap explains the
 * member counts.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "alarms/alarm_signal_table.h"
#include "snapshot/measured_value_table.h"
#include "support/allocation_counter.h"
#include "support/record_writer.h"
#include "support/round_driver.h"

namespace {

// A round time: 5 March 2026, 07:04 and the given second.
boost::posix_time::ptime roundTime(int second)
{
    return boost::posix_time::ptime(boost::gregorian::date(2026, 3, 5),
                                    boost::posix_time::hours(7) + boost::posix_time::minutes(4) +
                                        boost::posix_time::seconds(second));
}

struct Members {
    int numbers = 0;
    int alarmTexts = 0;
    int others = 0;
};

Members kinds(const Json::Value& snapshot)
{
    Members members;
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        if (it->isNumeric())
            ++members.numbers;
        else if (it->isString() && (it->asString() == "告警" || it->asString() == "正常"))
            ++members.alarmTexts;
        else
            ++members.others;
    }
    return members;
}

// GoogleTest makes a new fixture for each test, so no snapshot or round time carries over from one
// to the next.
struct SnapshotFixture : testing::Test {
    // A rebuild for a new round time.
    void Rebuild(int second = 9)
    {
        hosted.device.dataTime_ = roundTime(second);
        hosted.device.GenJsonData();
    }

    const Json::Value& Snapshot() const { return hosted.device.jsonData_; }

    HostedDevice hosted;
};

TEST_F(SnapshotFixture, NoRoundNoRebuild)
{
    hosted.device.GenJsonData();
    EXPECT_TRUE(Snapshot().isNull());
    EXPECT_TRUE(hosted.device.jsonTime_.is_not_a_date_time());
}

TEST_F(SnapshotFixture, ZeroRecordGivesTheFullMembership)
{
    Rebuild();
    EXPECT_EQ(hosted.device.jsonTime_, hosted.device.dataTime_);
    ASSERT_TRUE(Snapshot().isObject());
    // 484 numbers, 1696 alarm texts and 2 others make 2182. The 484 are the 509 distinct measured
    // names less the 25 that are also alarm names and end up as texts.
    EXPECT_EQ(Snapshot().size(), 2182u);
    const Members members = kinds(Snapshot());
    EXPECT_EQ(members.numbers, 484);
    EXPECT_EQ(members.alarmTexts, 1696);
    EXPECT_EQ(members.others, 2);  // "AlertArray" and "更新时间"
    EXPECT_EQ(Snapshot()["更新时间"].asString(), "0-0-0 0:0:0");

    const Json::Value& alerts = Snapshot()["AlertArray"];
    ASSERT_TRUE(alerts.isObject());
    EXPECT_EQ(alerts.size(), 1696u);
    for (auto it = alerts.begin(); it != alerts.end(); ++it) {
        EXPECT_TRUE(it->isBool() && !it->asBool()) << it.name();
        // A const lookup of a missing key gives null, whose text is empty, so this also fails for
        // a flag without its text member.
        EXPECT_EQ(Snapshot()[it.name()].asString(), "正常") << it.name();
    }
    for (const MeasuredValueDef& row : measuredValueTable)
        if (!alerts.isMember(row.name)) {
            EXPECT_EQ(Snapshot()[row.name].asDouble(), 0.0) << row.name;
        }
}

TEST_F(SnapshotFixture, ValuesAreConvertedInSinglePrecision)
{
    qzd470_Data_t& record = hosted.device.record_;
    const MeasuredValueDef* byTen = nullptr;
    const MeasuredValueDef* byHundred = nullptr;
    for (const MeasuredValueDef& row : measuredValueTable) {
        if (row.divisor == 10 && byTen == nullptr)
            byTen = &row;
        if (row.divisor == 100 && byHundred == nullptr)
            byHundred = &row;
    }
    ASSERT_TRUE(byTen && byHundred);
    setWord(record, byTen->table, byTen->address, 1);
    setWord(record, byHundred->table, byHundred->address, 5000);
    *elementAt(record, ModbusTable::DiscreteInput, 3) = 2;  // "运行"
    setWord(record, ModbusTable::InputRegister, 1051, -1);  // "虚拟事件 1-16"
    record.updateTime = {2024, 3, 5, 7, 4, 9};
    Rebuild();
    // 1 / 10 is rounded to float before it is widened to double, hence 0.10000000149011612 and not
    // 0.1; 5000 / 100 is exactly 50 either way.
    EXPECT_EQ(Snapshot()[byTen->name].asDouble(), 0.10000000149011612);
    EXPECT_EQ(Snapshot()[byHundred->name].asDouble(), 50.0);
    // The byte 2 comes out as 2.0: a discrete input is not reduced to 0 or 1.
    EXPECT_EQ(Snapshot()["运行"].asDouble(), 2.0);
    EXPECT_EQ(Snapshot()["虚拟事件 1-16"].asDouble(), -1.0);
    // The text comes from the record's updateTime, in 2024, not from the round time in 2026, and
    // its parts have no leading zeros.
    EXPECT_EQ(Snapshot()["更新时间"].asString(), "2024-3-5 7:4:9");

    setWord(record, byTen->table, byTen->address, -1);
    Rebuild(10);
    EXPECT_EQ(Snapshot()[byTen->name].asDouble(), -0.10000000149011612);
}

TEST_F(SnapshotFixture, LaterRowsOfARepeatedKeyDecide)
{
    // The two discrete inputs put a 1 under keys that alarm rows write as well; those rows stay
    // clear, so the text "正常" replaces the number. Among alarm rows of one key the last decides,
    // whether it clears an earlier alarm or raises one.
    qzd470_Data_t& record = hosted.device.record_;
    *elementAt(record, ModbusTable::DiscreteInput, 23001) = 1;  // "继电器 16" as a number
    *elementAt(record, ModbusTable::DiscreteInput, 1) = 1;      // "市电位置反馈ON"
    setInputRegister(record, 1010, 1);                           // first rows of "断线报警46"
    for (unsigned reg = 1020; reg <= 1023; ++reg)                // "见 设计参考手册" but its last row
        setInputRegister(record, reg, 1);
    setInputRegister(record, 1028, static_cast<std::int16_t>(0x8000));  // "请参见 H5/H7 手册"
    setInputRegister(record, 1040, -1);  // last rows of "CAN 1 离线 ID 1"
    Rebuild();
    const Json::Value& alerts = Snapshot()["AlertArray"];
    struct Expect {
        const char* key;
        const char* text;
    };
    const Expect expected[] = {{"继电器 16", "正常"},         {"市电位置反馈ON", "正常"},
                               {"断线报警46", "正常"},        {"见 设计参考手册", "正常"},
                               {"请参见 H5/H7 手册", "告警"}, {"CAN 1 离线 ID 1", "告警"}};
    for (const Expect& e : expected) {
        EXPECT_EQ(Snapshot()[e.key].asString(), e.text) << e.key;
        EXPECT_EQ(alerts[e.key].asBool(), std::string(e.text) == "告警") << e.key;
    }
    // A slash is part of the key and does not split it.
    EXPECT_TRUE(Snapshot().isMember("发电机电压/频率OK"));
    EXPECT_FALSE(Snapshot().isMember("发电机电压"));
}

TEST_F(SnapshotFixture, SameRoundTimeChangesNothingAndAllocatesNothing)
{
    Rebuild();
    setInputRegister(hosted.device.record_, 1000, 1);
    const std::size_t before = allocationCount();
    for (int i = 0; i < 10; ++i)
        hosted.device.GenJsonData();
    EXPECT_EQ(allocationCount(), before);
    // The register was set after the rebuild, so the old text stays until the round time moves on
    // to second 10.
    EXPECT_EQ(Snapshot()["机组逆功 1"].asString(), "正常");
    Rebuild(10);
    EXPECT_EQ(Snapshot()["机组逆功 1"].asString(), "告警");
}

TEST_F(SnapshotFixture, MembersAddedByOthersSurviveRebuilds)
{
    Rebuild();
    // The non-const operator[] creates the missing member as null, which makes 2182 + 1 = 2183. A
    // rebuild that began with an empty object would lose it.
    hosted.device.jsonData_["configured but unknown"];
    Rebuild(10);
    EXPECT_EQ(Snapshot().size(), 2183u);
    EXPECT_TRUE(Snapshot()["configured but unknown"].isNull());
}

TEST_F(SnapshotFixture, FailureInARebuildIsNotRetriedForTheSameRound)
{
    hosted.device.jsonData_["AlertArray"] = 5;  // no object: the first flag fails
    EXPECT_THROW(Rebuild(), Json::LogicError);
    // jsonTime_ has already moved on when the exception leaves, so the next call finds equal times
    // and does not throw. The alarm text is there because it is written before its flag; the
    // update time comes after the flags and is missing.
    EXPECT_EQ(hosted.device.jsonTime_, hosted.device.dataTime_);
    EXPECT_TRUE(Snapshot()["机组逆功 1"].isString());
    EXPECT_FALSE(Snapshot().isMember("更新时间"));
    EXPECT_NO_THROW(hosted.device.GenJsonData());
    // Succeeds only if the exception released the mutex, which is then unlocked so that it is not
    // destroyed while held.
    EXPECT_TRUE(hosted.device.jsonMutex_.try_lock());
    hosted.device.jsonMutex_.unlock();
}

TEST(SnapshotTables, TwentyFiveMeasuredKeysAreAlsoAlarmNames)
{
    std::set<std::string> alarmNames;
    for (const AlarmSignalDef& row : alarmSignalTable)
        alarmNames.insert(row.name);
    std::set<std::string> shared;
    std::set<std::string> measured;
    for (const MeasuredValueDef& row : measuredValueTable) {
        measured.insert(row.name);
        if (alarmNames.count(row.name) != 0)
            shared.insert(row.name);
    }
    const std::set<std::string> expected = {
        "市电位置反馈ON", "市电(主网)故障", "检修模式（Block mode）", "手动模式（Man）",
        "自动模式（Auto）", "测试模式（Test）", "调峰（Peak shaving）",
        "功率管理（Power management）", "电池测试激活", "GB位置反馈ON", "继电器 16", "继电器 18",
        "继电器 20", "继电器 23", "继电器 26", "继电器 27", "继电器 28", "继电器 30", "继电器 32",
        "继电器 34", "继电器 36", "继电器 39", "继电器 41", "继电器 43", "见 设计参考手册"};
    EXPECT_EQ(shared, expected);
    // The sets count a repeated name once: 509 + 1696 - 25 + 1 = 2181.
    EXPECT_EQ(measured.size() + alarmNames.size() - shared.size() + 1, 2181u);
    EXPECT_EQ(alarmNames.count("AlertArray") + alarmNames.count("更新时间"), 0u);
}

}  // namespace
