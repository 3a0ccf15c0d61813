// The signal-map file of mode 1, read through InitSetting as the host calls
// it. Each test runs in a working directory of its own, since the file
// names are relative to it.

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "support/device_probe.h"
#include "support/scoped_working_directory.h"

namespace {

using AiMap = std::map<std::string, AiSignalEntry>;
using AlarmMap = std::map<std::string, std::string>;

// A fresh working directory holding ./ini/ and ./ini/tarnix/.
class ScratchDirectory : public ScopedWorkingDirectory {
public:
    // The base class is constructed first, so both levels are created inside the new working
    // directory and not where the test was started.
    ScratchDirectory() { std::filesystem::create_directories("ini/tarnix"); }
};

void writeFile(const std::string& name, const std::string& text)
{
    // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
    // statement, so the file is complete before the device reads it.
    std::ofstream(name, std::ios::binary) << text;
}

// A name that exists but cannot be opened for reading, even by root.
void makeSocketFile(const std::string& name)
{
    // Binding a Unix socket leaves an entry in the directory that exists but that open() refuses,
    // whatever rights the user has. Taking away the read permission would not stop root.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // A failed ASSERT leaves this helper only; the test that called it goes on.
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct was zeroed and the last byte is never written, so the path stays terminated at
    // any length.
    std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Closing the descriptor does not remove the name; it stays until the scratch directory is
    // cleaned up.
    close(fd);
}

// A mode 1 device with data id 7 in its own working directory.
struct SignalMapFixture : testing::Test {
    // InitSetting in the default mode; returns what it wrote.
    std::string Init()
    {
        // A null Json::Value holds no appSetting, so the device keeps the mode it was constructed
        // with.
        return capturedOutput([&] { EXPECT_EQ(hosted.device.InitSetting(Json::Value()), 0); });
    }

    // Searches all recorded calls, not just the last, so once true it stays true for this device.
    bool HandedToModbus() const
    {
        for (const HostCall& call : hosted.controller->calls)
            if (call.name == "SPModbus::InitSetting")
                return true;
        return false;
    }

    ScratchDirectory scratch;
    HostedDevice hosted{7};
};

// Each AI value is an id, a comma and a name, while an alarm value is an id alone.
const char* const exampleYaml =
    "AI:\n"
    "  发电机频率 L1: sig-ai-01,发电机频率 L1\n"
    "  发电机电流 L1: sig-ai-02,发电机电流 L1\n"
    "ALARM:\n"
    "  机组逆功 1: sig-al-01\n"
    "  机组过电流 1: sig-al-02\n";

// The same content as the YAML text, so that one pair of expected maps serves both forms.
const char* const exampleIni =
    "[AI]\n"
    "发电机频率 L1=sig-ai-01,发电机频率 L1\n"
    "发电机电流 L1=sig-ai-02,发电机电流 L1\n"
    "[ALARM]\n"
    "机组逆功 1=sig-al-01\n"
    "机组过电流 1=sig-al-02\n";

// std::map orders keys by their bytes. In UTF-8, 电 starts with E7 and 频 with E9, so the listing
// below puts 发电机电流 L1 first although both files name it second.
const AiMap exampleAi = {{"发电机频率 L1", {"sig-ai-01", "发电机频率 L1"}},
                         {"发电机电流 L1", {"sig-ai-02", "发电机电流 L1"}}};
const AlarmMap exampleAlarm = {{"机组逆功 1", "sig-al-01"}, {"机组过电流 1", "sig-al-02"}};

// The closing listing of the example's AI section, in key order.
const char* const exampleListing =
    "AI 7\n"
    "first:发电机电流 L1 second:sig-ai-02 name:发电机电流 L1\n"
    "first:发电机频率 L1 second:sig-ai-01 name:发电机频率 L1\n";

TEST_F(SignalMapFixture, NoFileLeavesTheMapsAndGoesOn)
{
    // An entry from before the call shows that a search without a result does not clear the map.
    hosted.device.alarmSignalIdMap_["机组逆功 1"] = "earlier";
    // This is the complete output: the closing "AI 7" listing belongs to a file that was read,
    // while the hand-over to SPModbus happens either way.
    EXPECT_EQ(Init(), "data_id:7 model:qzd470 b ini not found\nparse ini/yaml filename:\n");
    EXPECT_EQ(hosted.device.alarmSignalIdMap_, (AlarmMap{{"机组逆功 1", "earlier"}}));
    EXPECT_TRUE(hosted.device.aiSignalMap_.empty());
    EXPECT_TRUE(HandedToModbus());
}

// Data ids of 2^31 and above name their files in unsigned digits too.
const unsigned int dataIds[] = {7, 2147483648u, 4294967295u};

TEST_F(SignalMapFixture, TakesTheFirstCandidateThatExists)
{
    // Going through int would turn 2147483648 into -2147483648 and the search would miss its file.
    for (const unsigned int dataId : dataIds) {
        const std::string id = std::to_string(dataId);
        // ./ini/ comes before ./ini/tarnix/. Within a directory the data id comes before the
        // device type, and for each name .yaml before .ini.
        const std::string candidates[] = {
            "./ini/" + id + ".yaml",        "./ini/" + id + ".ini",
            "./ini/qzd470.yaml",            "./ini/qzd470.ini",
            "./ini/tarnix/" + id + ".yaml", "./ini/tarnix/" + id + ".ini",
            "./ini/tarnix/qzd470.yaml",     "./ini/tarnix/qzd470.ini",
        };
        for (const std::string& name : candidates) {
            const bool yaml = name.size() > 5 && name.compare(name.size() - 5, 5, ".yaml") == 0;
            // Each file stores its own name under the alarm key a, so the map tells which one was
            // read. The ini text needs a key under [AI] too, because a missing or empty section is
            // an error in that form.
            writeFile(name, yaml ? "ALARM: {a: " + name + "}\n" : "[AI]\nk=v\n[ALARM]\na=" + name + "\n");
        }
        // Remove the winner each time: the next in line must take over.
        for (const std::string& name : candidates) {
            // Maps grow over calls, so a new device makes sure that the value comes from this
            // file.
            HostedDevice fresh{dataId};
            const std::string out =
                capturedOutput([&] { fresh.device.InitSetting(Json::Value()); });
            // rfind from position 0 can match only at the very start, which makes this a test for
            // the prefix.
            EXPECT_EQ(out.rfind("parse ini/yaml filename:" + name + "\n", 0), 0u) << out;
            EXPECT_EQ(fresh.device.alarmSignalIdMap_.at("a"), name);
            std::filesystem::remove(name);
        }
        // All eight names are gone by now, so the search has to come up empty, with the id in
        // unsigned digits in the message as well.
        HostedDevice none{dataId};
        EXPECT_EQ(capturedOutput([&] { none.device.InitSetting(Json::Value()); }),
                  "data_id:" + id + " model:qzd470 b ini not found\nparse ini/yaml filename:\n");
    }
}

// One row of the test below: where the text is written, the text, and what reading it prints
// before the listing.
struct FormCase {
    const char* file;
    const char* text;
    const char* output;  // after the file name line
};

// gtest finds this by argument lookup and shows the file name for a failing row instead of the raw
// bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.file; }

class BothForms : public SignalMapFixture, public testing::WithParamInterface<FormCase> {};

TEST_P(BothForms, ReadTheExampleIntoBothMaps)
{
    const FormCase& c = GetParam();
    writeFile(c.file, c.text);
    // The three parts make up the whole output, so a stray line fails the test too.
    EXPECT_EQ(Init(), std::string("parse ini/yaml filename:") + c.file + "\n" + c.output +
                          exampleListing);
    EXPECT_EQ(hosted.device.aiSignalMap_, exampleAi);
    EXPECT_EQ(hosted.device.alarmSignalIdMap_, exampleAlarm);
    EXPECT_TRUE(HandedToModbus());
}

// The ini form prints a line for each alarm as it stores it, in file order: 逆功 comes before 过电流
// here, though the map sorts them the other way round. The YAML form prints no such lines.
INSTANTIATE_TEST_SUITE_P(
    SignalMap, BothForms,
    testing::Values(FormCase{"./ini/7.yaml", exampleYaml, ""},
                    FormCase{"./ini/qzd470.ini", exampleIni,
                             "alarmSignalIdMap_ 机组逆功 1 : sig-al-01\n"
                             "alarmSignalIdMap_ 机组过电流 1 : sig-al-02\n"}));

TEST_F(SignalMapFixture, ValuesSplitAtTheFirstAsciiComma)
{
    // Covers a value without a comma, with several, with one at the start, with the full-width
    // comma, and with blanks around the parts.
    writeFile("./ini/7.ini",
              "[AI]\n"
              "plain=sig-ai-01\n"
              "several=sig-ai-01,A,B\n"
              "leading=,name\n"
              "fullwidth=sig，名称\n"
              "  padded  =  sig-ai-05 , 名 称  \n"
              "[ALARM]\n"
              "a1=sig-al-01,any text\n"
              "a2=,sig-al-02\n"
              "a3=机组，逆功\n");
    const std::string out = Init();
    // Without an ASCII comma the whole text serves as both id and name. With several, only the
    // first one splits, so "A,B" stays together. The ini parser trims the ends of a value but not
    // the blanks beside the comma, which leaves "sig-ai-05 " and " 名 称".
    EXPECT_EQ(hosted.device.aiSignalMap_, (AiMap{{"plain", {"sig-ai-01", "sig-ai-01"}},
                                                 {"several", {"sig-ai-01", "A,B"}},
                                                 {"leading", {"", "name"}},
                                                 {"fullwidth", {"sig，名称", "sig，名称"}},
                                                 {"padded", {"sig-ai-05 ", " 名 称"}}}));
    // An alarm keeps just the part before the first comma: "sig-al-01,any text" gives sig-al-01,
    // and a leading comma gives an empty id that is stored all the same.
    EXPECT_EQ(hosted.device.alarmSignalIdMap_,
              (AlarmMap{{"a1", "sig-al-01"}, {"a2", ""}, {"a3", "机组，逆功"}}));
    EXPECT_NE(out.find("alarmSignalIdMap_ a1 : sig-al-01\n"
                       "alarmSignalIdMap_ a2 : \n"
                       "alarmSignalIdMap_ a3 : 机组，逆功\n"),
              std::string::npos)
        << out;
    // An empty id leaves nothing between "second:" and the blank before "name:".
    EXPECT_NE(out.find("first:leading second: name:name\n"), std::string::npos) << out;
}

TEST_F(SignalMapFixture, YamlScalarsAreTheirTextAsWritten)
{
    // Leading zeros stay because scalars are taken as text: 007 does not become 7. Quotes inside
    // an unquoted scalar are ordinary characters and remain, while those around a whole scalar are
    // removed by the parser. The comma in 'quoted,key' splits nothing, as only values are split.
    writeFile("./ini/7.yaml",
              "AI:\n"
              "  007: 0012,\"引号, 逗号\"\n"
              "ALARM:\n"
              "  空值:\n"
              "  'quoted,key': ',sig'\n"
              "other: ignored\n");
    Init();
    EXPECT_EQ(hosted.device.aiSignalMap_, (AiMap{{"007", {"0012", "\"引号, 逗号\""}}}));
    // An empty value is YAML null, whose text is "null": a usable id.
    EXPECT_EQ(hosted.device.alarmSignalIdMap_, (AlarmMap{{"空值", "null"}, {"quoted,key", ""}}));
}

// The YAML text and the two maps expected from it, starting from empty ones.
struct OptionalSectionCase {
    const char* text;
    AiMap ai;
    AlarmMap alarm;
};

// PrintToString escapes the line breaks, so a row stays on one line in the test's output.
void PrintTo(const OptionalSectionCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class YamlSections : public SignalMapFixture,
                     public testing::WithParamInterface<OptionalSectionCase> {};

TEST_P(YamlSections, AreOptionalAndOnlyMappingsContribute)
{
    const OptionalSectionCase& c = GetParam();
    writeFile("./ini/7.yaml", c.text);
    const std::string out = Init();
    EXPECT_EQ(hosted.device.aiSignalMap_, c.ai);
    EXPECT_EQ(hosted.device.alarmSignalIdMap_, c.alarm);
    // The heading of the listing is printed even when there is no entry to list.
    EXPECT_NE(out.find("AI 7\n"), std::string::npos) << out;
    EXPECT_TRUE(HandedToModbus());
}

// An empty or comment-only document, a section that is null or plain text, and a sequence at the
// root all pass without an error and add nothing. A single scalar at the root is different: it
// throws, as the failure cases below show.
INSTANTIATE_TEST_SUITE_P(
    SignalMap, YamlSections,
    testing::Values(OptionalSectionCase{"", {}, {}},
                    OptionalSectionCase{"# nothing but a comment\n", {}, {}},
                    OptionalSectionCase{"other: {a: b}\n", {}, {}},
                    OptionalSectionCase{"AI:\n  k: i,n\n", {{"k", {"i", "n"}}}, {}},
                    OptionalSectionCase{"ALARM: {a: i}\n", {}, {{"a", "i"}}},
                    OptionalSectionCase{"AI:\nALARM: text\n", {}, {}},
                    OptionalSectionCase{"- a\n- b\n", {}, {}}));

TEST_F(SignalMapFixture, IniIgnoresOtherSectionsCommentsAndTopLevelKeys)
{
    // A key ahead of the first section, a foreign section, a blank line and both comment signs are
    // accepted. Unlike in YAML, both [AI] and [ALARM] have to be there with at least one key.
    writeFile("./ini/7.ini",
              "top=level\n"
              "; comment\n"
              "[Other]\n"
              "x=1\n"
              "\n"
              "[AI]\n"
              "# comment\n"
              "k=i,n\n"
              "[ALARM]\n"
              "a=i\n");
    Init();
    EXPECT_EQ(hosted.device.aiSignalMap_, (AiMap{{"k", {"i", "n"}}}));
    EXPECT_EQ(hosted.device.alarmSignalIdMap_, (AlarmMap{{"a", "i"}}));
}

TEST_F(SignalMapFixture, ASecondCallAddsToTheMaps)
{
    writeFile("./ini/7.yaml", "AI:\n  k1: i1,n1\n  k2: i2,n2\nALARM: {a: 1, b: 2}\n");
    Init();
    // Replaces the first text completely, so k1 and a can only come from the earlier call.
    writeFile("./ini/7.yaml", "AI:\n  k2: j2,m2\n  k3: i3,n3\nALARM: {b: 3, c: 4}\n");
    EXPECT_EQ(Init(),
              "parse ini/yaml filename:./ini/7.yaml\n"
              "AI 7\n"
              "first:k1 second:i1 name:n1\n"
              "first:k2 second:j2 name:m2\n"
              "first:k3 second:i3 name:n3\n");
    // b changed from 2 to 3, so a key that comes again is overwritten; a plain insert would have
    // kept the 2.
    EXPECT_EQ(hosted.device.alarmSignalIdMap_, (AlarmMap{{"a", "1"}, {"b", "3"}, {"c", "4"}}));
}

// A reader failure: the file, what is thrown, and what the maps hold after it.
struct FailureCase {
    // Also becomes the name of the generated test, so it must be unique and made of letters and
    // digits.
    const char* label;
    const char* file;
    const char* text;  // nullptr: a name that cannot be opened
    // The expected exception types differ from row to row, so each row carries its own type test
    // as a function.
    std::function<bool(const std::exception&)> thrown;
    // An empty text is found in any message, so "" leaves the wording open.
    const char* message;  // part of what()
    AiMap ai;             // stored before the exception, besides the earlier entries
    // Compared as a whole together with the earlier entry, so anything stored too much or too
    // little fails.
    AlarmMap alarm;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

template <class E>
std::function<bool(const std::exception&)> is()
{
    // The cast also accepts classes derived from E, so is<YAML::Exception>() stands for any error
    // class of yaml-cpp.
    return [](const std::exception& e) { return dynamic_cast<const E*>(&e) != nullptr; };
}

// The number in "7.ini(3)" is the line of the ini text where parsing stopped: there the second k
// stands. Such syntax errors leave both maps untouched, because the ini file is parsed completely
// before anything is stored.
std::vector<FailureCase> failureCases()
{
    using boost::property_tree::ini_parser_error;
    using boost::property_tree::ptree_bad_path;
    const char* yaml = "./ini/7.yaml";
    const char* ini = "./ini/7.ini";
    // YAML entries are stored one by one, so a bad one keeps those before it and drops those
    // after. With k1, k2 and k3 and a mapping as the value of k2, k1 is complete, k2 is left with
    // two empty texts and k3 is missing. AI is read before ALARM in both forms, so an error in
    // ALARM finds the AI entries already stored.
    return {
        {"YamlCannotOpen", yaml, nullptr, is<YAML::BadFile>(), "bad file", {}, {}},
        {"YamlMalformed", yaml, "AI: [unclosed\n", is<YAML::ParserException>(), "", {}, {}},
        {"YamlRootScalar", yaml, "just text\n", is<YAML::BadSubscript>(), "", {}, {}},
        {"YamlKeyIsSequence", yaml, "ALARM:\n  a: ia\n  [x, y]: iz\n  b: ib\n",
         is<YAML::BadConversion>(), "", {}, {{"a", "ia"}}},
        {"YamlAiValueIsMapping", yaml, "AI:\n  k1: i,n\n  k2: {x: 1}\n  k3: j,m\n",
         is<YAML::BadConversion>(), "", {{"k1", {"i", "n"}}, {"k2", {"", ""}}}, {}},
        {"YamlAlarmValueIsSequence", yaml, "AI:\n  k: i,n\nALARM:\n  a: [1, 2]\n",
         is<YAML::BadConversion>(), "", {{"k", {"i", "n"}}}, {{"a", ""}}},
        {"YamlSectionIsSequence", yaml, "ALARM:\n  - a\n", is<YAML::Exception>(), "", {}, {}},
        {"IniCannotOpen", ini, nullptr, is<ini_parser_error>(), "cannot open file", {}, {}},
        {"IniDuplicateKey", ini, "[AI]\nk=1\nk=2\n[ALARM]\na=1\n", is<ini_parser_error>(),
         "7.ini(3)", {}, {}},
        {"IniDuplicateSection", ini, "[AI]\nk=1\n[ALARM]\na=1\n[AI]\nj=2\n",
         is<ini_parser_error>(), "7.ini(5)", {}, {}},
        {"IniLineWithoutEquals", ini, "[AI]\nk=1\n[ALARM]\njust text\n", is<ini_parser_error>(),
         "7.ini(4)", {}, {}},
        {"IniLineStartsWithEquals", ini, "[AI]\n=1\n[ALARM]\na=1\n", is<ini_parser_error>(),
         "7.ini(2)", {}, {}},
        {"IniUnclosedBracket", ini, "[AI\nk=1\n[ALARM]\na=1\n", is<ini_parser_error>(),
         "7.ini(1)", {}, {}},
        {"IniEmptyFile", ini, "", is<ptree_bad_path>(), "AI", {}, {}},
        {"IniWithoutSections", ini, "k=i,n\na=1\n", is<ptree_bad_path>(), "AI", {}, {}},
        {"IniWithoutAi", ini, "[ALARM]\na=1\n", is<ptree_bad_path>(), "AI", {}, {}},
        {"IniEmptyAi", ini, "[AI]\n[ALARM]\na=1\n", is<ptree_bad_path>(), "AI", {}, {}},
        {"IniWithoutAlarm", ini, "[AI]\nk=i,n\n", is<ptree_bad_path>(), "ALARM",
         {{"k", {"i", "n"}}}, {}},
        {"IniEmptyAlarm", ini, "[AI]\nk=i,n\n[ALARM]\n; none\n", is<ptree_bad_path>(), "ALARM",
         {{"k", {"i", "n"}}}, {}},
    };
}

class ReaderFailures : public SignalMapFixture, public testing::WithParamInterface<FailureCase> {};

TEST_P(ReaderFailures, ReachTheCallerAndKeepWhatWasStored)
{
    const FailureCase& c = GetParam();
    // A null text asks for the entry that exists but can't be opened.
    if (c.text == nullptr)
        makeSocketFile(c.file);
    else
        writeFile(c.file, c.text);
    // A file that exists is taken even when it cannot be read: no fallback.
    writeFile("./ini/tarnix/qzd470.ini", exampleIni);
    // These entries have to come through each failure unchanged.
    hosted.device.aiSignalMap_["earlier"] = {"e-id", "e-name"};
    hosted.device.alarmSignalIdMap_["earlier"] = "e-id";

    // Captured by hand because the exception is caught inside the capture and the text printed
    // before it is examined afterwards. The capture has to be ended on each path, since gtest
    // allows only one at a time.
    testing::internal::CaptureStdout();
    try {
        hosted.device.InitSetting(Json::Value());
        // ADD_FAILURE records the failure and goes on, whereas FAIL would return and leave the
        // capture open.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_TRUE(c.thrown(e)) << typeid(e).name() << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    const std::string out = testing::internal::GetCapturedStdout();

    // The expected maps are the row's own entries plus the one put in beforehand.
    AiMap ai = c.ai;
    ai.emplace("earlier", AiSignalEntry{"e-id", "e-name"});
    AlarmMap alarm = c.alarm;
    alarm.emplace("earlier", "e-id");
    EXPECT_EQ(hosted.device.aiSignalMap_, ai);
    EXPECT_EQ(hosted.device.alarmSignalIdMap_, alarm);
    // The listing comes after both sections have been read, so a failure in either one must leave
    // it out.
    EXPECT_EQ(out.find("AI 7\n"), std::string::npos) << out;
    EXPECT_FALSE(HandedToModbus());
    // The mode is not changed by a failed read, so a later call would look for the file again.
    EXPECT_EQ(hosted.device.b_mode_, B_MODE_SIGNAL_MAP);
}

// The last argument names each test after its row's label, where gtest would otherwise use the
// index.
INSTANTIATE_TEST_SUITE_P(SignalMap, ReaderFailures, testing::ValuesIn(failureCases()),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
