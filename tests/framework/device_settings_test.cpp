/*
 * Feeds JSON settings to InitSetting and checks the mode it selects, the thresholds it stores and
 * the text it prints. A test passes JSON text to the fixture's Init, which parses it, expects the
 * result 0 and returns the captured output; the test then reads the probe's members. One device
 * serves a whole test, so a mode or map entry left by one call is there for the next, and several
 * tests build on that. The calls recorded by the controller show whether the settings were passed
 * on to SPModbus.
 */
#include <gtest/gtest.h>

#include <json/reader.h>

#include "support/device_probe.h"
#include "support/scoped_working_directory.h"

namespace {

// Text that doesn't parse is recorded as a failure but the function still returns, because the
// ASSERT macros of gtest work only in functions returning void.
Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

// A device whose InitSetting output is kept, in a working directory of its
// own: mode 1 finds no signal-map file there.
struct SettingsFixture : testing::Test {
    // An exception from InitSetting is not caught here, so a test can wrap Init in EXPECT_THROW.
    std::string Init(const std::string& settings)
    {
        const Json::Value value = parse(settings);
        return capturedOutput([&] { EXPECT_EQ(hosted.device.InitSetting(value), 0); });
    }

    // Looks at the last recorded call only, so it is false if some other call follows the
    // hand-over. The test for empty comes first because back() on an empty list is undefined.
    bool HandedToModbus() const
    {
        return !hosted.controller->calls.empty() &&
               hosted.controller->calls.back().name == "SPModbus::InitSetting";
    }

    // Declared before the device, so the directory is entered before the device is built and left
    // after it is destroyed.
    ScopedWorkingDirectory workingDirectory;
    // The 7 is the data id that appears in the expected output and in record_.dataId.
    HostedDevice hosted{7};
};

// One row: the settings text, the b_mode_ expected after it and the complete output.
struct ModeCase {
    const char* settings;
    int mode;
    const char* output;
};

// Mode 1 looks for its signal-map file, which is not there.
const char* const modeOneLines = "data_id:7 model:qzd470 b ini not found\nparse ini/yaml filename:\n";

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class ModeSelection : public SettingsFixture, public testing::WithParamInterface<ModeCase> {};

TEST_P(ModeSelection, ReadsBModeAsTextThenAtoi)
{
    const ModeCase& c = GetParam();
    // Set explicitly, since the rows without a usable b_mode expect this 1 to be kept.
    hosted.device.b_mode_ = 1;
    EXPECT_EQ(Init(c.settings), c.output) << c.settings;
    EXPECT_EQ(hosted.device.b_mode_, c.mode) << c.settings;
    EXPECT_TRUE(HandedToModbus()) << c.settings;
    EXPECT_EQ(hosted.device.record_.dataId, 7u);
}

// atoi skips leading blanks and stops at the first character that is no digit: "5abc" gives 5, "
// -4" gives -4, and "abc", "" and the JSON true all give 0. A missing or null b_mode, or an
// appSetting that is a number, changes nothing and prints no InitSetting line, so mode 1 goes on
// to look for its file.
INSTANTIATE_TEST_SUITE_P(
    Settings, ModeSelection,
    testing::Values(ModeCase{"{}", 1, modeOneLines},
                    ModeCase{R"({"appSetting": 5})", 1, modeOneLines},
                    ModeCase{R"({"appSetting": {}})", 1, modeOneLines},
                    ModeCase{R"({"appSetting": {"b_mode": null}})", 1, modeOneLines},
                    ModeCase{R"({"appSetting": {"b_mode": 0}})", 0, "InitSetting 7 b_mode_:0\n"},
                    ModeCase{R"({"appSetting": {"b_mode": "5abc"}})", 5, "InitSetting 7 b_mode_:5\n"},
                    ModeCase{R"({"appSetting": {"b_mode": "abc"}})", 0, "InitSetting 7 b_mode_:0\n"},
                    ModeCase{R"({"appSetting": {"b_mode": ""}})", 0, "InitSetting 7 b_mode_:0\n"},
                    ModeCase{R"({"appSetting": {"b_mode": true}})", 0, "InitSetting 7 b_mode_:0\n"},
                    ModeCase{R"({"appSetting": {"b_mode": " -4"}})", -4, "InitSetting 7 b_mode_:-4\n"}));

TEST_F(SettingsFixture, NumberAndTextFiveBothSelectModeFive)
{
    Init(R"({"appSetting": {"b_mode": 5}})");
    EXPECT_EQ(hosted.device.b_mode_, 5);
    // Back to 1, or the 5 left by the first call would satisfy the next check by itself.
    hosted.device.b_mode_ = 1;
    Init(R"({"appSetting": {"b_mode": "5"}})");
    EXPECT_EQ(hosted.device.b_mode_, 5);
    // A later call without b_mode keeps the mode.
    EXPECT_EQ(Init("{}"), "");
    EXPECT_EQ(hosted.device.b_mode_, 5);
}

TEST_F(SettingsFixture, ModeThreeWithoutThresholdsOnlySaysHereOne)
{
    EXPECT_EQ(Init(R"({"appSetting": {"b_mode": 3}})"), "InitSetting 7 b_mode_:3\nhere 1\n");
    // "here 2" needs a thresholdSetting and "here k1" comes once for the entry. An entry that is
    // text gets its key line and stores nothing.
    EXPECT_EQ(Init(R"({"appSetting": {"b_mode": 3}, "thresholdSetting": {"k1": "text"}})"),
              "InitSetting 7 b_mode_:3\nhere 1\nhere 2\nhere k1\n");
    EXPECT_TRUE(hosted.device.thresholdIdMap_.empty());
    EXPECT_TRUE(hosted.device.thresholdNameMap_.empty());
}

TEST_F(SettingsFixture, ModeThreeReportsMissingPartsAndFillsBothMaps)
{
    const std::string out = Init(R"({"appSetting": {"b_mode": 3},
        "thresholdSetting": {"k1": {"SignalName": "A", "ID": "7"}}})");
    EXPECT_EQ(out,
              "InitSetting 7 b_mode_:3\nhere 1\nhere 2\nhere k1\n"
              "7 NMAlarmID is missing\n7 SignalNumber is missing\n"
              "pelmar:k1:;7;; level:0 value:0\n");
    EXPECT_EQ(hosted.device.thresholdNameMap_.at("k1"), "A");
    // NMAlarmID, ID and SignalNumber are each followed by a semicolon, and a missing one leaves
    // its place empty, so ID 7 alone gives ";7;;".
    EXPECT_EQ(hosted.device.thresholdIdMap_.at("k1"), ";7;;");
    // at() throws on a missing key, so these lines also show that the call left k1 with zeros in
    // the level and value maps.
    EXPECT_EQ(hosted.device.thresholdLevelMap_.at("k1"), 0);
    EXPECT_EQ(hosted.device.thresholdValueMap_.at("k1"), 0.0f);
    EXPECT_TRUE(HandedToModbus());

    // The host's levels and values show; a second call keeps earlier keys.
    hosted.device.thresholdLevelMap_["k2"] = 4;
    hosted.device.thresholdValueMap_["k2"] = 2.5f;
    // Without appSetting the mode stays 3 and the InitSetting line is absent. The number 1 and the
    // JSON true are taken as the texts "1" and "true".
    const std::string second = Init(R"({"thresholdSetting": {"k2": {"NMAlarmID": 1,
        "ID": "x", "SignalNumber": true}}})");
    EXPECT_EQ(second, "here 1\nhere 2\nhere k2\npelmar:k2:1;x;true; level:4 value:2.5\n");
    EXPECT_EQ(hosted.device.thresholdIdMap_.size(), 2u);
    // k2 has no SignalName, so it gets an id text but no name.
    EXPECT_EQ(hosted.device.thresholdNameMap_.count("k2"), 0u);
}

// Mixes JSON numbers with text on purpose, as both are accepted for values and levels. It is a
// bare entry: the tests put it behind a key of their own.
const char* fullEntry = R"({"SignalName": "N", "ID": "I",
    "UpValue": 80, "UpReconverValue": "70", "UpAlarmLevel": "2",
    "Up2Value": "90", "Up2ReconverValue": "85", "Up2AlarmLevel": 3,
    "LowValue": "10", "LowReconverValue": "12", "LowAlarmLevel": "1",
    "Low2Value": "5", "Low2ReconverValue": "6", "Low2AlarmLevel": "4"})";

TEST_F(SettingsFixture, ModeFiveLoadsEachCompleteGroup)
{
    const std::string out =
        Init(std::string(R"({"appSetting": {"b_mode": 5}, "thresholdSetting": {"e": )") +
             fullEntry + "}}");
    EXPECT_EQ(out, "InitSetting 7 b_mode_:5\n");
    const DeviceProbe& d = hosted.device;
    EXPECT_EQ(d.upThresholdMap_.at("N"), SignalThreshold("I001", 80.0f, 70.0f, false, 2));
    EXPECT_EQ(d.up2ThresholdMap_.at("N"), SignalThreshold("I002", 90.0f, 85.0f, false, 3));
    EXPECT_EQ(d.lowThresholdMap_.at("N"), SignalThreshold("I003", 10.0f, 12.0f, false, 1));
    EXPECT_EQ(d.low2ThresholdMap_.at("N"), SignalThreshold("I004", 5.0f, 6.0f, false, 4));
    EXPECT_TRUE(HandedToModbus());
}

TEST_F(SettingsFixture, ModeFiveSkipsIncompleteEntriesAndGroups)
{
    hosted.device.b_mode_ = 5;
    // In a, the empty UpAlarmLevel drops the Up group while the complete Low group loads. Entry b
    // has an empty name, c has no ID and d is no object, so none of them adds anything.
    Init(R"({"thresholdSetting": {
        "a": {"SignalName": "A", "ID": "1", "UpValue": "1", "UpReconverValue": "1", "UpAlarmLevel": "",
              "LowValue": "1", "LowReconverValue": "2", "LowAlarmLevel": "1"},
        "b": {"SignalName": "", "ID": "2", "UpValue": "1", "UpReconverValue": "1", "UpAlarmLevel": "1"},
        "c": {"SignalName": "C", "UpValue": "1", "UpReconverValue": "1", "UpAlarmLevel": "1"},
        "d": 5}})");
    EXPECT_TRUE(hosted.device.upThresholdMap_.empty());
    EXPECT_EQ(hosted.device.lowThresholdMap_.count("A"), 1u);
    EXPECT_EQ(hosted.device.lowThresholdMap_.size(), 1u);

    // Every call rebuilds the groups; thresholds of another type load none.
    Init(R"({"thresholdSetting": [1, 2]})");
    EXPECT_TRUE(hosted.device.lowThresholdMap_.empty());
}

TEST_F(SettingsFixture, ModeFiveLaterEntryReplacesOnlyCompleteGroups)
{
    hosted.device.b_mode_ = 5;
    // jsoncpp walks members in key order, so b comes after a under the same name N. It has only an
    // Up group: J001 replaces I001 there, and the Low group keeps I003.
    Init(std::string(R"({"thresholdSetting": {"a": )") + fullEntry + R"(,
        "b": {"SignalName": "N", "ID": "J", "UpValue": "1", "UpReconverValue": "0", "UpAlarmLevel": "9"}}})");
    EXPECT_EQ(std::get<ALARM_ID>(hosted.device.upThresholdMap_.at("N")), "J001");
    EXPECT_EQ(std::get<ALARM_ID>(hosted.device.lowThresholdMap_.at("N")), "I003");
}

TEST_F(SettingsFixture, GroupValuesAreReadWithAtofAndAtoi)
{
    struct Case {
        const char* value;
        const char* level;
        float threshold;
        int alarmLevel;
    };
    // The strings are pasted into the JSON as they are, so those with inner quotes arrive as text
    // and the others as numbers. "55.5V" reads as 55.5, "2.7" as 2, and "volts" and "x" as 0.
    const Case cases[] = {{"55.5", "2", 55.5f, 2}, {R"("55.5")", R"("2.7")", 55.5f, 2},
                          {R"("55.5V")", "1", 55.5f, 1}, {R"("volts")", R"("x")", 0.0f, 0}};
    hosted.device.b_mode_ = 5;
    for (const Case& c : cases) {
        Init(std::string(R"({"thresholdSetting": {"e": {"SignalName": "N", "ID": "I", "UpValue": )") +
             c.value + R"(, "UpReconverValue": "1", "UpAlarmLevel": )" + c.level + "}}}");
        const SignalThreshold& t = hosted.device.upThresholdMap_.at("N");
        // 55.5 has an exact float form, so plain equality holds.
        EXPECT_EQ(std::get<THRESHOLD>(t), c.threshold) << c.value;
        EXPECT_EQ(std::get<ALARM_LEVEL>(t), c.alarmLevel) << c.level;
    }
}

TEST_F(SettingsFixture, SettingsOfTypesNotAllowedRaiseTheJsonLibrarysException)
{
    // Settings that are not an object.
    EXPECT_THROW(Init("[1]"), Json::LogicError);
    // The data id is in the record although the call threw.
    EXPECT_EQ(hosted.device.record_.dataId, 7u);
    EXPECT_FALSE(HandedToModbus());

    // A b_mode that is no text: the mode stays.
    EXPECT_THROW(Init(R"({"appSetting": {"b_mode": [5]}})"), Json::LogicError);
    EXPECT_EQ(hosted.device.b_mode_, 1);

    // Mode 3 keeps what it stored before the bad member; mode 3 over an
    // array refuses its keyed lookup.
    EXPECT_THROW(Init(R"({"appSetting": {"b_mode": 3}, "thresholdSetting": {
        "a": {"SignalName": "A"}, "b": {"SignalName": {}}}})"),
                 Json::LogicError);
    EXPECT_EQ(hosted.device.b_mode_, 3);
    EXPECT_EQ(hosted.device.thresholdNameMap_.at("a"), "A");
    // Still in mode 3 from the call before, since these settings hold no appSetting.
    EXPECT_THROW(Init(R"({"thresholdSetting": [{"SignalName": "A"}]})"), Json::LogicError);
    EXPECT_FALSE(HandedToModbus());
}

}  // namespace
