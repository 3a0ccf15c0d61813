/*
 * Drives complete rounds against a recording host and checks what the end of a round sends, in
 * which order, and what it leaves in the device. A test fills the record, the signal maps and
 * b_mode_, then calls RoundDone, or LoadFromCache, which ends a round on the restored record. The
 * mode decides which checks run between the upload and the history save. Those checks take their
 * values from the JSON snapshot, not from the record, and a snapshot with the round's time stamp
 * is used again, which is why many tests take a fresh device.
 */
#include <gtest/gtest.h>

#include "snapshot/measured_value_table.h"
#include "support/record_writer.h"
#include "support/round_driver.h"
#include "support/scoped_time_zone.h"

namespace {

using boost::posix_time::second_clock;

// The host calls of one end of round, with the threshold and alarm
// reports collapsed to their names.
std::vector<std::string> roundCalls(const HostedDevice& hosted)
{
    std::vector<std::string> names = hosted.CallNames();
    // std::unique merges neighbours only, so a name that returns after another call still appears
    // twice and an order that changed is noticed.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

struct RoundDoneFixture : testing::Test {
    // An exception from RoundDone reaches the test, which the snapshot failure below depends on.
    std::string EndRound()
    {
        return capturedOutput([&] { hosted.device.RoundDone(); });
    }

    // The first measured value read from an input register, and its key.
    static const MeasuredValueDef& Measured()
    {
        // A divisor of 1 lets a register value come out unscaled, so 120 written is 120 checked.
        // The row's name is the key in both the snapshot and the signal maps.
        for (const MeasuredValueDef& row : measuredValueTable)
            if (row.table == ModbusTable::InputRegister && row.divisor == 1 &&
                std::string(row.name) != "见 设计参考手册")
                return row;
        // Throwing makes a table without such a row fail the test at once, as there is no row to
        // return a reference to.
        throw std::logic_error("no such row");
    }

    // Stands before the device, so the zone is set before the device exists and outlives it.
    const ScopedTimeZone zone;  // rounds are stamped in local time
    HostedDevice hosted;
};

TEST_F(RoundDoneFixture, ModeOneEndsTheRoundInOrder)
{
    hosted.device.alarmSignalIdMap_["机组逆功 1"] = "sig-al-01";
    // The check writes 6 at index 3 and 1 at index 8 of the id, so abcdefghijk becomes
    // abc6efgh1jk, the key under which the settings below must stand.
    hosted.device.aiSignalMap_[Measured().name] = {"abcdefghijk", "AI name"};
    // The register's 120 against a last value of 100 is a change of 20, well past the 5 allowed,
    // so a change report is due.
    hosted.device.baoSettingMap_["abc6efgh1jk"].absOn = true;
    hosted.device.baoSettingMap_["abc6efgh1jk"].absValue = 5;
    hosted.device.baoSettingMap_["abc6efgh1jk"].lastValue = 100;
    hosted.device.ruleValues_.resize(3);
    // Must not carry over: the count starts again at 1 in the round, and the one alarm mapped
    // above takes it to 2.
    hosted.device.alarmSeq_ = 40;
    // Left over from an earlier round, as it were; the host's answer is false by default here, so
    // the flag has to end up false.
    hosted.device.batchCheckResult_ = true;
    setInputRegister(hosted.device.record_, Measured().address, 120);

    // Taken just before and just after the round, so the stamp can be checked without a fixed
    // clock.
    const auto roundStart = eastOfUtcTime();
    EXPECT_EQ(EndRound(), "rvSize is 3\n");
    const auto roundEnd = eastOfUtcTime();
    // The upload and the reset come ahead of the checks, and the history save closes the round.
    EXPECT_EQ(roundCalls(hosted),
              (std::vector<std::string>{"SendSP", "Reset", "CheckThresholdBool", "CheckThreshold",
                                        "CheckAOReport", "DoBatchCheckThreshold",
                                        "SaveDeviceHistory"}));
    const DeviceProbe& d = hosted.device;
    EXPECT_TRUE(d.dataReady_);
    EXPECT_EQ(d.alarmSeq_, 2);
    EXPECT_FALSE(d.batchCheckResult_);  // this round's batch result alone
    EXPECT_TRUE(d.ruleValues_.empty());
    // Equal stamps show that the snapshot was built for this round.
    EXPECT_EQ(d.jsonTime_, d.dataTime_);
    EXPECT_LE(roundStart, d.dataTime_);
    EXPECT_LE(d.dataTime_, roundEnd);
    // The record carries the round's own time, compared here as raw bytes.
    const ttime_t stamp = get_ttime(d.dataTime_);
    EXPECT_EQ(std::memcmp(&d.record_.updateTime, &stamp, sizeof stamp), 0);

    const HostCall upload = callsNamed(*hosted.controller, "SendSP").at(0);
    // 5156 is the number UniDataDevice gets as a template argument, and 1218 is the length of a
    // whole record, passed beside its bytes.
    EXPECT_EQ(numberArg(upload, 0), 5156);
    EXPECT_EQ(std::get<HostBytes>(upload.args[1]).data.size(), 1218u);
    EXPECT_EQ(numberArg(upload, 2), 1218);
    EXPECT_FALSE(std::get<bool>(upload.args[3]));
    // History gets the same bytes as the upload, so the checks between them leave the record as it
    // was.
    EXPECT_EQ(hosted.controller->lastHistory, hosted.controller->lastUpload);
    // The host was given all three rule values; the list is emptied only after that.
    EXPECT_EQ(numberArg(callsNamed(*hosted.controller, "DoBatchCheckThreshold").at(0), 0), 3);

    // The AI check: the rewritten id to the threshold check and as the
    // template of the change report, which goes out under the stored id.
    const HostCall check = callsNamed(*hosted.controller, "CheckThreshold").at(0);
    EXPECT_EQ(textArg(check, 0), "abc6efgh1jk");
    EXPECT_EQ(textArg(check, 1), "AI name");
    EXPECT_EQ(std::get<double>(check.args[2]), 120.0);
    EXPECT_EQ(numberArg(check, 3), 1);
    EXPECT_EQ(textArg(callsNamed(*hosted.controller, "CheckAOReport").at(0), 0), "abcdefghijk");
    // The rewriting works on a copy, as the map still holds the id it was given.
    EXPECT_EQ(d.aiSignalMap_.at(Measured().name).first, "abcdefghijk");
    // No setting stood under the stored id before the round, so at() would throw if the report had
    // not made one. It now holds 120 as the value to compare with next.
    EXPECT_EQ(d.baoSettingMap_.at("abcdefghijk").lastValue, 120.0f);
    // The round must have let go of the mutex. The cast is needed because d is a const reference,
    // and the lock is returned at once since a mutex may not be destroyed while held.
    EXPECT_EQ(const_cast<DeviceProbe&>(d).jsonMutex_.try_lock(), true);
    const_cast<DeviceProbe&>(d).jsonMutex_.unlock();
}

struct BatchCase {
    bool setDuringRound;  // by the host, while it takes the alarm reports
    bool hostAnswer;      // what the batch check returns
    bool result;
};

class BatchCheck : public testing::TestWithParam<BatchCase> {};

TEST_P(BatchCheck, RunsEveryRoundAndItsAnswerIsOredIn)
{
    const BatchCase& c = GetParam();
    HostedDevice hosted;
    // Without a mapped alarm there would be no CheckThresholdBool call, and the hook below would
    // have nothing to act on.
    hosted.device.alarmSignalIdMap_["机组逆功 1"] = "sig-al-01";
    hosted.controller->batchCheckResult = c.hostAnswer;
    hosted.controller->onCall = [&](const HostCall& call) {
        // The alarm report comes after the round has cleared the flag and before the batch check.
        // A true set here belongs to this round and must survive a host answer of false.
        if (call.name == "CheckThresholdBool" && c.setDuringRound)
            hosted.device.batchCheckResult_ = true;
    };
    capturedOutput([&] { hosted.device.RoundDone(); });
    // The batch check runs even when the flag is already true: the answer is combined with it, not
    // used in its place.
    EXPECT_EQ(callsNamed(*hosted.controller, "DoBatchCheckThreshold").size(), 1u);
    EXPECT_EQ(hosted.device.batchCheckResult_, c.result);
}

// With the flag written first: false or false stays false, false or true is true, and true or
// false stays true.
INSTANTIATE_TEST_SUITE_P(Answers, BatchCheck,
                         testing::Values(BatchCase{false, false, false},
                                         BatchCase{false, true, true},
                                         BatchCase{true, false, true}));

TEST_F(RoundDoneFixture, ModeOneSkipsAiKeysThatAreNoNumberAndAddsMissingOnes)
{
    hosted.device.aiSignalMap_["no such key"] = {"abcdefghijk", "A"};
    hosted.device.aiSignalMap_["机组逆功 1"] = {"abcdefghijk", "B"};  // an alarm text
    hosted.device.aiSignalMap_["更新时间"] = {"abcdefghijk", "C"};
    EndRound();
    EXPECT_TRUE(callsNamed(*hosted.controller, "CheckThreshold").empty());
    // isMember has to be asked first. On a non-const value, operator[] adds a missing member as
    // null, so the next line alone would prove nothing.
    ASSERT_TRUE(hosted.device.jsonData_.isMember("no such key"));
    EXPECT_TRUE(hosted.device.jsonData_["no such key"].isNull());
}

TEST_F(RoundDoneFixture, ShortAiIdsAreRewrittenOnlyWhereTheyReach)
{
    struct Case {
        const char* id;
        const char* checked;
    };
    // Index 3 is written only from four characters on and index 8 only from nine: "abcd" becomes
    // "abc6", the eight letters up to h keep their end, and adding i gives "abc6efgh1".
    const Case cases[] = {{"", ""}, {"abc", "abc"}, {"abcd", "abc6"}, {"abcdefgh", "abc6efgh"},
                          {"abcdefghi", "abc6efgh1"}};
    for (const Case& c : cases) {
        // A new device for each id keeps the count of checks at one.
        HostedDevice device;
        device.device.aiSignalMap_[Measured().name] = {c.id, "N"};
        capturedOutput([&] { device.device.RoundDone(); });
        const auto checks = callsNamed(*device.controller, "CheckThreshold");
        ASSERT_EQ(checks.size(), 1u) << c.id;
        EXPECT_EQ(textArg(checks[0], 0), c.checked);
    }
}

TEST_F(RoundDoneFixture, ModeThreeNeitherBuildsTheSnapshotNorChecks)
{
    hosted.device.b_mode_ = B_MODE_THRESHOLD_IDS;
    // Both maps are filled to show that the mode, not a lack of entries, keeps the checks away.
    hosted.device.alarmSignalIdMap_["机组逆功 1"] = "sig-al-01";
    hosted.device.aiSignalMap_[Measured().name] = {"abcdefghijk", "N"};
    EXPECT_EQ(EndRound(), "rvSize is 0\n");
    EXPECT_EQ(roundCalls(hosted),
              (std::vector<std::string>{"SendSP", "Reset", "DoBatchCheckThreshold",
                                        "SaveDeviceHistory"}));
    EXPECT_TRUE(hosted.device.jsonData_.isNull());
    // Restarted at 1 and not advanced, since no alarm was reported.
    EXPECT_EQ(hosted.device.alarmSeq_, 1);
}

TEST_F(RoundDoneFixture, ModeFiveChecksTheFourGroupsInOrder)
{
    hosted.device.b_mode_ = B_MODE_THRESHOLD_GROUPS;
    const std::string name = Measured().name;
    setInputRegister(hosted.device.record_, Measured().address, 50);
    // With a value of 50, the upper limit 40 and the lower limit 55 are violated, while the upper
    // limit 60 and the lower limit 10 are not. That gives the pattern true, false, true, false.
    hosted.device.upThresholdMap_[name] = {"I001", 40.0f, 30.0f, false, 1};
    hosted.device.up2ThresholdMap_[name] = {"I002", 60.0f, 55.0f, false, 2};
    hosted.device.lowThresholdMap_[name] = {"I003", 55.0f, 60.0f, false, 3};
    hosted.device.low2ThresholdMap_[name] = {"I004", 10.0f, 12.0f, false, 4};
    EndRound();
    const auto reports = callsNamed(*hosted.controller, "CheckThresholdBool");
    ASSERT_EQ(reports.size(), 4u);
    const char* ids[] = {"I001", "I002", "I003", "I004"};
    const bool active[] = {true, false, true, false};
    for (int i = 0; i < 4; ++i) {
        // Reports are numbered from 1 across all four groups, so the number also fixes the order
        // Up, Up2, Low, Low2.
        EXPECT_EQ(numberArg(reports[i], 0), i + 1);
        EXPECT_EQ(textArg(reports[i], 1), name);
        EXPECT_EQ(textArg(reports[i], 2), ids[i]);
        EXPECT_EQ(textArg(reports[i], 3), "50");
        EXPECT_EQ(std::get<bool>(reports[i].args[5]), active[i]) << ids[i];
        EXPECT_EQ(numberArg(reports[i], 6), 1);
    }
    EXPECT_EQ(textArg(reports[0], 4), "当前值50高于阈值:40");
    EXPECT_EQ(textArg(reports[2], 4), "当前值50低于阈值:55");
    // A group that is not violated is reported as well, with false and an empty text.
    EXPECT_EQ(textArg(reports[1], 4), "");
}

TEST_F(RoundDoneFixture, SnapshotFailureEndsTheRoundEarlyAndReleasesTheLock)
{
    // jsoncpp throws when an array is asked for a member by name, so building the snapshot fails.
    hosted.device.jsonData_ = Json::Value(Json::arrayValue);  // refuses keyed members
    hosted.device.ruleValues_.resize(2);
    EXPECT_THROW(EndRound(), Json::LogicError);
    // The upload and the reset had already gone out; no check, batch call or history save follows.
    EXPECT_EQ(hosted.CallNames().back(), "Reset");
    // The rule values are emptied late in the round, a step the exception skips.
    EXPECT_EQ(hosted.device.ruleValues_.size(), 2u);
    EXPECT_TRUE(hosted.device.jsonMutex_.try_lock());
    hosted.device.jsonMutex_.unlock();
}

TEST_F(RoundDoneFixture, RoundInTheSameSecondSeesThePreviousSnapshot)
{
    // Retried across a second boundary, which would start a new second.
    for (int attempt = 0; attempt < 3; ++attempt) {
        HostedDevice device;
        device.device.aiSignalMap_[Measured().name] = {"abcdefghijk", "N"};
        setInputRegister(device.device.record_, Measured().address, 5);
        capturedOutput([&] { device.device.RoundDone(); });
        const auto first = device.device.dataTime_;
        // The register now holds 6, but the second round has the stamp of the first and keeps its
        // snapshot, so the check still gets 5.
        setInputRegister(device.device.record_, Measured().address, 6);
        capturedOutput([&] { device.device.RoundDone(); });
        // The clock moved to a new second between the two rounds, so this attempt shows nothing;
        // start over with a fresh device.
        if (device.device.dataTime_ != first)
            continue;
        const auto checks = callsNamed(*device.controller, "CheckThreshold");
        ASSERT_EQ(checks.size(), 2u);
        EXPECT_EQ(std::get<double>(checks[1].args[2]), 5.0);
        return;
    }
    FAIL() << "no two rounds within one second";
}

struct CacheCase {
    int length;
    bool accepted;
};

class CacheRestore : public testing::TestWithParam<CacheCase> {};

TEST_P(CacheRestore, OnlyAWholeRecordIsRestored)
{
    const CacheCase& c = GetParam();
    HostedDevice hosted;
    // The four extra bytes leave room for the data id written below even when the length is 0 or
    // negative: -1218 counts as 0 and gives a buffer of 4.
    std::vector<unsigned char> cached(static_cast<std::size_t>(std::max(c.length, 0)) + 4, 0x5A);
    std::memset(cached.data(), 0, 4);
    // With the other three bytes zero, this reads as 42 on a little-endian machine.
    cached[0] = 42;  // the data id stored in the record
    // Starts as the opposite of what is expected, so a result that was not assigned fails.
    bool restored = !c.accepted;
    capturedOutput([&] { restored = hosted.device.LoadFromCache(cached.data(), c.length); });
    EXPECT_EQ(restored, c.accepted);
    EXPECT_EQ(hosted.device.dataReady_, c.accepted);
    // A refused length leaves no trace: no host call, and a record that is still all zero.
    if (!c.accepted) {
        EXPECT_TRUE(hosted.controller->calls.empty());
        const qzd470_Data_t zero{};
        EXPECT_EQ(std::memcmp(&hosted.device.record_, &zero, sizeof zero), 0);
        return;
    }
    EXPECT_EQ(hosted.device.record_.dataId, 42u);
    EXPECT_EQ(hosted.device.record_.ir_1770[53], 0x5A);
    // The cached time bytes were 0x5A filler; the round that follows the copy replaces them with
    // its own stamp.
    const ttime_t stamp = get_ttime(hosted.device.dataTime_);
    EXPECT_EQ(std::memcmp(&hosted.device.record_.updateTime, &stamp, sizeof stamp), 0);
    EXPECT_EQ(callsNamed(*hosted.controller, "SendSP").size(), 1u);
    EXPECT_EQ(callsNamed(*hosted.controller, "SaveDeviceHistory").size(), 1u);
}

// One byte short, exact, one byte over, nothing, and a negative length of the right size.
INSTANTIATE_TEST_SUITE_P(Lengths, CacheRestore,
                         testing::Values(CacheCase{1217, false}, CacheCase{1218, true},
                                         CacheCase{1219, false}, CacheCase{0, false},
                                         CacheCase{-1218, false}));

TEST(CacheRestoreText, TextOfARecordsLengthRestoresLikeTheBytes)
{
    HostedDevice hosted;
    std::string cached(1218, '\x01');
    bool restored = false;
    capturedOutput([&] { restored = hosted.device.LoadFromCache(cached); });
    EXPECT_TRUE(restored);
    // Four equal bytes read the same in either byte order.
    EXPECT_EQ(hosted.device.record_.dataId, 0x01010101u);
    // A std::string carries its length, so the added zero byte counts and 1219 is refused.
    cached.push_back('\0');
    EXPECT_FALSE(hosted.device.LoadFromCache(cached));
}

}  // namespace
