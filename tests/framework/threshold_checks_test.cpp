/*
 * Checks when a device reports a value to its controller and what it remembers afterwards. Each
 * device test builds its own HostedDevice, fills the device's maps, runs a check and reads back
 * the calls the hosted controller recorded. Threshold checks keep an active flag inside the group
 * passed in, so the steps of a case depend on their order. Change reports keep the last value and
 * time in baoSettingMap_, and a report moves the point from which the next value is measured.
 */
#include <cmath>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

#include "framework/value_text.h"
#include "support/round_driver.h"

namespace {

// One reading in a sequence and the state expected after it. The same value may expect different
// results: 75 is quiet before 80 was reached, active after it, and quiet again once 70 has cleared
// it.
struct Step {
    float value;
    bool active;
    const char* message;
};

// The recovery value lies on the quiet side of the threshold, below it for an upper limit (70
// under 80) and above it for a lower one (12 over 10). Between the two the previous state holds.
struct HysteresisCase {
    const char* label;
    bool upper;
    float threshold;
    float recover;
    std::vector<Step> steps;
};

class Hysteresis : public testing::TestWithParam<HysteresisCase> {};

TEST_P(Hysteresis, RaisesAtTheThresholdAndClearsAtTheRecoveryValue)
{
    const HysteresisCase& c = GetParam();
    HostedDevice hosted;
    // Made once, outside the loop, because the check writes the active flag back into the group
    // and the next step needs it.
    SignalThresholdMap group{{"V", {"ID001", c.threshold, c.recover, false, 2}}};
    for (const Step& step : c.steps) {
        // Without this the reports of earlier steps would be counted too, and the size check below
        // would fail from the second step on.
        hosted.controller->calls.clear();
        hosted.device.jsonData_["V"] = static_cast<double>(step.value);
        hosted.device.CheckSignalThresholdMap(group, c.upper);
        EXPECT_EQ(std::get<ACTIVE>(group.at("V")), step.active) << c.label << " " << step.value;
        // A report is expected at every step, also when the state stays as it was.
        const auto reports = callsNamed(*hosted.controller, "CheckThresholdBool");
        // Stops the test here when no report came, since the lines below index reports[0].
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(numberArg(reports[0], 0), 2);
        EXPECT_EQ(textArg(reports[0], 1), "V");
        EXPECT_EQ(textArg(reports[0], 2), "ID001");
        EXPECT_EQ(textArg(reports[0], 3), floatText(step.value));
        EXPECT_EQ(textArg(reports[0], 4), step.message) << c.label << " " << step.value;
        EXPECT_EQ(std::get<bool>(reports[0].args[5]), step.active);
        EXPECT_EQ(numberArg(reports[0], 6), 1);
    }
}

// Both edges belong to the change: exactly 80 raises and exactly 70 clears, and for the lower
// limit exactly 10 raises and exactly 12 clears.
INSTANTIATE_TEST_SUITE_P(
    Groups, Hysteresis,
    testing::Values(
        HysteresisCase{"upper",
                       true,
                       80,
                       70,
                       {{75, false, ""},
                        {80, true, "当前值80高于阈值:80"},
                        {75, true, "当前值75高于阈值:80"},
                        {70, false, ""},
                        {75, false, ""}}},
        HysteresisCase{"lower",
                       false,
                       10,
                       12,
                       {{11, false, ""},
                        {10, true, "当前值10低于阈值:10"},
                        {11.5f, true, "当前值11.5低于阈值:10"},
                        {12, false, ""}}}));

// A text, a null, an object and an absent name must all be passed over. With an upper threshold of
// 0, a member wrongly read as 0 would reach the threshold and be reported.
TEST(ThresholdGroups, OnlyNumberMembersAreChecked)
{
    HostedDevice hosted;
    hosted.device.jsonData_["A"] = "告警";
    hosted.device.jsonData_["B"] = Json::Value();
    hosted.device.jsonData_["AlertArray"]["A"] = true;
    SignalThresholdMap group{{"A", {"I", 0, 0, true, 1}},
                             {"B", {"I", 0, 0, false, 1}},
                             {"AlertArray", {"I", 0, 0, false, 1}},
                             {"missing", {"I", 0, 0, false, 1}}};
    hosted.device.CheckSignalThresholdMap(group, true);
    EXPECT_TRUE(hosted.controller->calls.empty());
    // This entry began active, so a skipped member must also keep the state it had.
    EXPECT_TRUE(std::get<ACTIVE>(group.at("A")));
    // Looking a name up with [] on a Json::Value that is not const would add it as null.
    EXPECT_FALSE(hosted.device.jsonData_.isMember("missing"));
}

TEST(ValueText, FloatsShowNineSignificantDigits)
{
    // Nine digits are enough to tell any two floats apart, so the rounding of 0.1f shows, while 80
    // and -2.5 get no trailing zeros.
    EXPECT_EQ(floatText(0.1f), "0.100000001");
    EXPECT_EQ(floatText(80.0f), "80");
    EXPECT_EQ(floatText(-2.5f), "-2.5");
    EXPECT_EQ(floatText(std::numeric_limits<float>::quiet_NaN()), "nan");
    // The minus flips the sign bit of the NaN, and the text keeps that sign.
    EXPECT_EQ(floatText(-std::numeric_limits<float>::quiet_NaN()), "-nan");
    EXPECT_EQ(floatText(-std::numeric_limits<float>::infinity()), "-inf");
}

std::uint32_t now() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// A setting with its limits at 0 and no rule switched on here. The case "no rule enabled" counts
// on the three switches being off in a new BAOSetting.
XRBVDevice::BAOSetting setting(float lastValue)
{
    XRBVDevice::BAOSetting bao;
    bao.absValue = 0;
    bao.percentValue = 0;
    bao.intervalMinutes = 0;
    bao.lastReportTime = now();
    bao.lastValue = lastValue;
    return bao;
}

// The cases are made when the program starts; the time of the last report
// is set when a case runs, so that a slow run does not age it.
struct ReportCase {
    const char* label;
    XRBVDevice::BAOSetting bao;
    float value;
    bool fires;
    // Stays 0 in the cases without an interval rule, where the age plays no part.
    std::uint32_t reportedSecondsAgo = 0;
};

// Takes and returns a copy and touches only its own rule, so these helpers can be nested:
// withInterval(withPercent(absolute(100, 5), 10), 1) has all three rules on.
XRBVDevice::BAOSetting withAbsolute(XRBVDevice::BAOSetting bao, float band)
{
    bao.absOn = true;
    bao.absValue = band;
    return bao;
}

XRBVDevice::BAOSetting withPercent(XRBVDevice::BAOSetting bao, float width)
{
    bao.percentOn = true;
    bao.percentValue = width;
    return bao;
}

XRBVDevice::BAOSetting withInterval(XRBVDevice::BAOSetting bao, float minutes)
{
    bao.intervalOn = true;
    bao.intervalMinutes = minutes;
    return bao;
}

XRBVDevice::BAOSetting absolute(float lastValue, float band)
{
    return withAbsolute(setting(lastValue), band);
}

XRBVDevice::BAOSetting percent(float lastValue, float width)
{
    return withPercent(setting(lastValue), width);
}

// The last value is 1 and the cases that use this alone send 1 again, so only the elapsed time can
// make them report.
XRBVDevice::BAOSetting interval(float minutes) { return withInterval(setting(1), minutes); }

class ChangeReport : public testing::TestWithParam<ReportCase> {};

TEST_P(ChangeReport, FiresOnlyBeyondTheBandsOrAfterTheInterval)
{
    const ReportCase& c = GetParam();
    XRBVDevice::BAOSetting bao = c.bao;
    bao.lastReportTime = now() - c.reportedSecondsAgo;
    HostedDevice hosted;
    // Filed under the second id directly, so no setting for "checked" is needed.
    hosted.device.baoSettingMap_["stored"] = bao;
    EXPECT_EQ(hosted.device.CheckAOReport("checked", "stored", c.value), c.fires) << c.label;
    const auto reports = callsNamed(*hosted.controller, "CheckAOReport");
    ASSERT_EQ(reports.size(), c.fires ? 1u : 0u) << c.label;
    const XRBVDevice::BAOSetting& after = hosted.device.baoSettingMap_.at("stored");
    if (c.fires) {
        EXPECT_EQ(textArg(reports[0], 0), "stored");
        // The float is widened for this comparison, so the controller must get exactly that float,
        // not the double nearest to its decimal text.
        EXPECT_EQ(std::get<double>(reports[0].args[1]), c.value);
        EXPECT_EQ(after.lastValue, c.value);
    } else {
        // A value that is not reported must not become the new reference, or a slow drift would
        // never add up to a report.
        EXPECT_EQ(after.lastValue, bao.lastValue);
        EXPECT_EQ(after.lastReportTime, bao.lastReportTime);
    }
}

// A band includes its edges: 10 percent of 50 is 5, so 45 and 55 are quiet. Around -50 the quiet
// range is -55 to -45, which needs the size of the value, not its sign. One minute is tried at 59
// and 61 seconds. In the mixed cases the numbers single out a rule: 106 is 6 away from 100, beyond
// a band of 5 but within 10 percent.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChangeReport,
    testing::Values(ReportCase{"abs at the band", absolute(100, 5), 105, false},
                    ReportCase{"abs beyond the band", absolute(100, 5), 105.5f, true},
                    ReportCase{"abs below the band", absolute(100, 5), 94.5f, true},
                    ReportCase{"percent at the upper bound", percent(50, 10), 55, false},
                    ReportCase{"percent above", percent(50, 10), 55.01f, true},
                    ReportCase{"percent at the lower bound", percent(50, 10), 45, false},
                    ReportCase{"percent below", percent(50, 10), 44.99f, true},
                    ReportCase{"percent around a negative value", percent(-50, 10), -52, false},
                    ReportCase{"percent beyond a negative value", percent(-50, 10), -55.01f, true},
                    ReportCase{"percent above a negative value", percent(-50, 10), -44.99f, true},
                    ReportCase{"interval not yet over", interval(1), 1, false, 59},
                    ReportCase{"interval just over", interval(1), 1, true, 61},
                    ReportCase{"no rule enabled", setting(1), 1000, false},
                    // Several rules: any one that holds reports, whichever comes first.
                    ReportCase{"abs fires, percent not", withPercent(absolute(100, 5), 10), 106,
                               true},
                    ReportCase{"percent fires, abs not", withPercent(absolute(100, 20), 10), 115,
                               true},
                    ReportCase{"abs fires, interval not over",
                               withInterval(absolute(100, 5), 1), 106, true, 59},
                    ReportCase{"interval over, abs not", withInterval(absolute(100, 5), 1), 104,
                               true, 61},
                    ReportCase{"percent fires, interval not over",
                               withInterval(percent(50, 10), 1), 56, true, 59},
                    ReportCase{"interval over, percent not", withInterval(percent(50, 10), 1), 54,
                               true, 61},
                    ReportCase{"all three, abs alone fires",
                               withInterval(withPercent(absolute(100, 5), 10), 1), 106, true, 59},
                    ReportCase{"all three, percent alone fires",
                               withInterval(withPercent(absolute(100, 20), 10), 1), 115, true, 59},
                    ReportCase{"all three, interval alone over",
                               withInterval(withPercent(absolute(100, 5), 10), 1), 104, true, 61},
                    ReportCase{"all three, none holds",
                               withInterval(withPercent(absolute(100, 5), 10), 1), 104, false,
                               59}));

TEST(ChangeReportSetting, AbsoluteBandFollowsTheLastReport)
{
    HostedDevice hosted;
    hosted.device.baoSettingMap_["stored"] = absolute(100, 5);
    EXPECT_TRUE(hosted.device.CheckAOReport("checked", "stored", 105.5f));
    // Measured from 105.5, the value just reported, this is exactly 5 away and stays quiet.
    // Measured from 100 it would have been reported.
    EXPECT_FALSE(hosted.device.CheckAOReport("checked", "stored", 110.5f));
    EXPECT_TRUE(hosted.device.CheckAOReport("checked", "stored", 110.6f));
}

TEST(ChangeReportSetting, StoredIdCopiesTheCheckedIdsSettingOnce)
{
    HostedDevice hosted;
    // With no setting under either id nothing is reported, and the lookup must not leave an empty
    // entry behind.
    EXPECT_FALSE(hosted.device.CheckAOReport("checked", "stored", 1));
    EXPECT_TRUE(hosted.device.baoSettingMap_.empty());

    hosted.device.baoSettingMap_["checked"] = absolute(100, 5);
    EXPECT_TRUE(hosted.device.CheckAOReport("checked", "stored", 200));
    // The report is noted in the copy only; the setting it was taken from keeps its last value.
    EXPECT_EQ(hosted.device.baoSettingMap_.at("checked").lastValue, 100.0f);
    EXPECT_EQ(hosted.device.baoSettingMap_.at("stored").lastValue, 200.0f);

    // Later changes of the template no longer reach the copy.
    hosted.device.baoSettingMap_["checked"].absOn = false;
    // The copy still has its own rule on: 300 is 100 away from 200, well beyond the band of 5.
    EXPECT_TRUE(hosted.device.CheckAOReport("checked", "stored", 300));
}

}  // namespace
