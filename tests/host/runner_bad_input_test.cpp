// What the runner and the simulator do with input they cannot run with:
// one clear message and a non-zero exit, never a crash.

#include <sys/stat.h>

#include "runner_fixture.h"

namespace {

// Names a plug-in that loads but has no get_providers, so its case gets past the loading step that
// stops DIR/none.so and fails one step later.
const std::string noEntryPlugin = QZD470_NO_ENTRY_PLUGIN_PATH;

// One refused command line. Both the options and the message may hold the mark DIR/, which stands
// for the test's own directory, since that is not known until the test runs; inDir puts it in.
struct BadInputCase {
    std::string name;
    std::vector<std::string> options;
    std::string message;
};

// Input files every case can point at, made in the test's directory.
void makeInputFiles(const TempDir& dir)
{
    // At 100 bytes it is too short for a record of 1218, and it is also the existing file to which
    // the links below lead.
    writeFile(dir / "short.bin", std::string(100, '\0'));
    writeFile(dir / "settings.json", "{}");
    writeFile(dir / "number.json", "5");
    writeFile(dir / "text.json", "\"x\"");
    writeFile(dir / "list.json", "[1]");
    // The first document is a valid object of settings, so this is refused only if the reader also
    // looks at what follows it.
    writeFile(dir / "two.json", "{} {}");
    // Makes the folder as well, which the cases then name where a file is expected.
    writeFile(dir / "folder/file", "");
    // The end of this name, after its last colon, could be taken for a baud rate. Because the file
    // exists, the whole name has to win, and the complaint is then about the file not being a
    // serial device.
    writeFile(dir / "pci-0000:00:14.0-usb-0:2:1.0-port0", "");
    // The link itself can be read, but the folder it leads to is absent, so an output through it
    // cannot be made. The expected message names both the link and that folder.
    std::filesystem::create_symlink("no/such/folder/r.bin", dir / "link-nowhere");
    // Names that lead to one file, or to one that does not exist yet.
    std::filesystem::create_symlink("short.bin", dir / "link-a");
    // Absolute, while link-a is relative: the two texts differ, yet both lead to short.bin, so the
    // runner has to compare where links lead and not what they say.
    std::filesystem::create_symlink(dir / "short.bin", dir / "link-b");
    // Two hops, chain to link-a to short.bin: following a single link would stop at link-a and
    // miss the clash with short.bin.
    std::filesystem::create_symlink("link-a", dir / "chain");
    // There is no link to follow here. Both names are equally real, so only the identity of the
    // file itself, not its path, shows that they are one.
    std::filesystem::create_hard_link(dir / "short.bin", dir / "hard.bin");
    // The target does not exist when the runner starts, so there is no file identity to compare;
    // the clash with out.json shows only in the path the link leads to.
    std::filesystem::create_symlink("out.json", dir / "link-new");
    std::filesystem::create_symlink("folder", dir / "folder-link");
    // No process reads this pipe, so opening it for writing alone would block. The clash has to be
    // found before either output is opened.
    mkfifo((dir / "pipe").c_str(), 0600);
}

// Takes the options by value and returns the changed copy, so the test's parameters keep their
// mark. With the directory /tmp/x, "sim:DIR/folder" becomes "sim:/tmp/x/folder".
std::vector<std::string> inDir(const TempDir& dir, std::vector<std::string> options)
{
    const std::string path = dir.Path() + "/";
    // The search goes on behind the path just put in, not at its start: a directory whose own name
    // held DIR/ would otherwise be replaced again and again without end.
    for (std::string& option : options)
        for (std::size_t at = option.find("DIR/"); at != std::string::npos;
             at = option.find("DIR/", at + path.size()))
            option.replace(at, 4, path);
    return options;
}

class RunnerBadInput : public testing::TestWithParam<BadInputCase> {};

// That nothing has happened is seen from outside: standard output is empty, so no round was
// reported, and the directory lists the same names after the run as before it.
TEST_P(RunnerBadInput, IsOneMessageAndExitCode2BeforeAnythingHappens)
{
    TempDir dir;
    makeInputFiles(dir);
    // Taken after the input files are made and before the run, since both lists have to differ by
    // the runner's doing alone.
    const std::vector<std::string> inputFiles = filesIn(dir.Path());
    // The runner works in the same directory, so a file made under a relative name would show in
    // the second list too.
    const auto result = runHost(inDir(dir, GetParam().options), dir.Path());
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> err = lines(result.err);
    ASSERT_EQ(err.size(), 1u) << result.err;
    // rfind with position 0 can match at the very start only, so this asks whether the line begins
    // with the program's name.
    EXPECT_EQ(err[0].rfind("qzd470-host: ", 0), 0u) << err[0];
    // The message goes through inDir as a list of one, because the runner names files by their
    // full path.
    EXPECT_TRUE(contains(err[0], inDir(dir, {GetParam().message})[0])) << err[0];
    // Nothing is left in the directory beyond its input files.
    EXPECT_EQ(filesIn(dir.Path()), inputFiles);
}

// In the clashes of two outputs the message names snapshot, record and trace in that order,
// whatever the order of the options: OutputsToTwoHardLinksOfOneFile gives --record-out first, yet
// --snapshot and its hard.bin come first in the text. Names are shown tidied, so
// DIR/./folder/../out.json reads DIR/out.json. In TwoOutputsOneDirectory both faults apply, and
// the directory is reported before the clash.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RunnerBadInput,
    testing::Values(
        BadInputCase{"PluginMissing", {"--plugin", "DIR/none.so"}, "cannot load plug-in"},
        BadInputCase{"PluginWithoutEntry", {"--plugin", noEntryPlugin}, "has no get_providers"},
        BadInputCase{"SettingsUnreadable", {"--settings", "DIR/none.json"},
                     "cannot read settings file"},
        BadInputCase{"SettingsANumber", {"--settings", "DIR/number.json"},
                     "number.json holds a number, not an object of settings"},
        BadInputCase{"SettingsAText", {"--settings", "DIR/text.json"},
                     "text.json holds a string, not an object of settings"},
        BadInputCase{"SettingsAList", {"--settings", "DIR/list.json"},
                     "list.json holds an array, not an object of settings"},
        BadInputCase{"SettingsTwoDocuments", {"--settings", "DIR/two.json"},
                     "Extra non-whitespace after JSON value"},
        BadInputCase{"SettingsADirectory", {"--settings", "DIR/folder"}, "folder is a directory"},
        BadInputCase{"CacheADirectory", {"--cache", "DIR/folder"}, "folder is a directory"},
        BadInputCase{"ServedImageADirectory", {"--controller", "sim:DIR/folder"},
                     "folder is a directory"},
        BadInputCase{"ServedImageOfWrongSize", {"--controller", "sim:DIR/short.bin"},
                     "holds 100 bytes, not 1218"},
        BadInputCase{"CacheOfWrongSize", {"--cache", "DIR/short.bin"}, "holds 100 bytes, not 1218"},
        BadInputCase{"SerialDeviceMissing", {"--controller", "rtu:DIR/ttyNone"},
                     "cannot open serial device"},
        BadInputCase{"NotASerialDevice", {"--controller", "rtu:/dev/null"},
                     "/dev/null is not a serial device"},
        BadInputCase{"TraceUnwritable", {"--trace", "DIR/none/trace.jsonl"},
                     "cannot write trace file"},
        BadInputCase{"SnapshotADirectory", {"--snapshot", "DIR/folder"},
                     "snapshot file DIR/folder is a directory"},
        BadInputCase{"RecordOutADirectory", {"--record-out", "DIR/folder"},
                     "folder is a directory"},
        BadInputCase{"RecordOutInAMissingFolder", {"--record-out", "DIR/no/such/folder/r.bin"},
                     "cannot write record file"},
        BadInputCase{"RecordOutThroughALinkIntoAMissingFolder",
                     {"--record-out", "DIR/link-nowhere"},
                     "link-nowhere: cannot make a file in DIR/no/such/folder: No such file or "
                     "directory"},
        BadInputCase{"SecondOutputADirectory",
                     {"--snapshot", "DIR/snapshot.json", "--trace", "DIR/folder"},
                     "folder is a directory"},
        BadInputCase{"TwoOutputsOneDirectory",
                     {"--snapshot", "DIR/folder", "--trace", "DIR/folder-link"},
                     "snapshot file DIR/folder is a directory"},
        BadInputCase{"SnapshotInAFile", {"--snapshot", "DIR/short.bin/s.json"},
                     "Not a directory"},
        BadInputCase{"PluginNamedEmpty", {"--plugin", ""},
                     "--plugin: expected a file name, not an empty one"},
        BadInputCase{"SettingsNamedEmpty", {"--settings", ""},
                     "--settings: expected a file name, not an empty one"},
        BadInputCase{"WorkDirNamedEmpty", {"--workdir", ""},
                     "--workdir: expected a directory name, not an empty one"},
        BadInputCase{"CacheNamedEmpty", {"--cache", ""},
                     "--cache: expected a file name, not an empty one"},
        BadInputCase{"SnapshotNamedEmpty", {"--snapshot", ""},
                     "--snapshot: expected a file name or -, not an empty one"},
        BadInputCase{"RecordOutNamedEmpty", {"--record-out", ""},
                     "--record-out: expected a file name or -, not an empty one"},
        BadInputCase{"TraceNamedEmpty", {"--trace", ""},
                     "--trace: expected a file name or -, not an empty one"},
        BadInputCase{"ServedImageNamedEmpty", {"--controller", "sim:"}, "--controller: expected"},
        BadInputCase{"WorkDirMissing", {"--workdir", "DIR/none"}, "cannot change into"},
        BadInputCase{"UnknownOption", {"--colour", "red"}, "unrecognised option '--colour'"},
        BadInputCase{"OptionWithoutItsValue", {"--rounds="}, "'--rounds'"},
        BadInputCase{"FlagWithAValue", {"--help=yes"}, "'--help'"},
        BadInputCase{"BadNumber", {"--rounds", "many"}, "--rounds: expected an integer"},
        BadInputCase{"BadController", {"--controller", "tcp:1.2.3.4"}, "--controller: expected"},
        BadInputCase{"BaudRateUnsupported", {"--controller", "rtu:DIR/ttyNone:12345"},
                     "--controller baud rate: expected one of 110, 300, 600, 1200, 2400, 4800, "
                     "9600, 19200, 38400, 57600, 115200, 230400, 460800, 500000, 576000, 921600, "
                     "1000000, 1152000, 1500000, 2500000, 3000000, 3500000, 4000000, not "
                     "\"12345\""},
        BadInputCase{"BaudRateNotANumber", {"--controller", "rtu:DIR/ttyNone:abc"},
                     "--controller: baud rate \"abc\" is not a number"},
        BadInputCase{"BaudRateNegative", {"--controller", "rtu:DIR/ttyNone:-9600"},
                     "--controller: baud rate \"-9600\" is not a number"},
        BadInputCase{"BaudRateEmpty", {"--controller", "rtu:DIR/ttyNone:"},
                     "--controller: baud rate \"\" is not a number"},
        // A file by the whole name is the device, colons and all.
        BadInputCase{"DeviceNameWithColons",
                     {"--controller", "rtu:DIR/pci-0000:00:14.0-usb-0:2:1.0-port0"},
                     "pci-0000:00:14.0-usb-0:2:1.0-port0 is not a serial device"},
        BadInputCase{"BadWrite", {"--write", "2=70000"}, "--write value: expected"},
        // Two outputs that lead to one file: one of them would be lost.
        BadInputCase{"OutputsOfOneName", {"--snapshot", "DIR/out.json", "--record-out",
                                          "DIR/out.json"},
                     "only one of --snapshot (DIR/out.json) and --record-out (DIR/out.json) can "
                     "go to DIR/out.json"},
        BadInputCase{"OutputsOfOneNameThroughDotAndDotDot",
                     {"--record-out", "DIR/./folder/../out.json", "--trace", "DIR/out.json"},
                     "only one of --record-out (DIR/out.json) and --trace (DIR/out.json) can go "
                     "to DIR/out.json"},
        BadInputCase{"OutputsThroughTwoLinksToOneFile",
                     {"--snapshot", "DIR/link-a", "--record-out", "DIR/link-b"},
                     "only one of --snapshot (DIR/link-a) and --record-out (DIR/link-b) can go "
                     "to DIR/short.bin"},
        BadInputCase{"OutputThroughALinkChainToTheOther",
                     {"--snapshot", "DIR/short.bin", "--trace", "DIR/chain"},
                     "only one of --snapshot (DIR/short.bin) and --trace (DIR/chain) can go to "
                     "DIR/short.bin"},
        BadInputCase{"OutputThroughADanglingLinkToTheOther",
                     {"--snapshot", "DIR/link-new", "--record-out", "DIR/out.json"},
                     "only one of --snapshot (DIR/link-new) and --record-out (DIR/out.json) can "
                     "go to DIR/out.json"},
        BadInputCase{"OutputsThroughALinkedFolder",
                     {"--snapshot", "DIR/folder/s.json", "--trace", "DIR/folder-link/s.json"},
                     "only one of --snapshot (DIR/folder/s.json) and --trace "
                     "(DIR/folder-link/s.json) can go to DIR/folder/s.json"},
        BadInputCase{"OutputsToTwoHardLinksOfOneFile",
                     {"--record-out", "DIR/short.bin", "--snapshot", "DIR/hard.bin"},
                     "only one of --snapshot (DIR/hard.bin) and --record-out (DIR/short.bin) can "
                     "go to DIR/hard.bin"},
        BadInputCase{"TraceAndRecordToOneFile",
                     {"--trace", "DIR/out.bin", "--record-out", "DIR/out.bin"},
                     "only one of --record-out (DIR/out.bin) and --trace (DIR/out.bin) can go to "
                     "DIR/out.bin"},
        BadInputCase{"OutputsToOnePipe", {"--trace", "DIR/pipe", "--snapshot", "DIR/pipe"},
                     "only one of --snapshot (DIR/pipe) and --trace (DIR/pipe) can go to "
                     "DIR/pipe"}),
    caseName);

// Outputs that go to files of their own, or only to the null device, which
// keeps nothing, run as usual.
TEST(RunnerOutputsApart, AreWrittenEachToItsOwn)
{
    TempDir dir;
    const auto result = runHost({"--snapshot", dir / "s.json", "--record-out", dir / "r.bin",
                                 "--trace", dir / "t.jsonl"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The exact list also shows that no working file of the runner is left beside the three
    // outputs.
    EXPECT_EQ(filesIn(dir.Path()), (std::vector<std::string>{"r.bin", "s.json", "t.jsonl"}));
    EXPECT_EQ(readFile(dir / "r.bin").size(), sizeof(qzd470_Data_t));
    EXPECT_EQ(readFile(dir / "s.json").front(), '{');
    EXPECT_TRUE(contains(readFile(dir / "t.jsonl"), "\"call\":\"RefreshStatus\""));

    // Three outputs of one name would end with exit status 2 for a regular file or a pipe; the
    // null device is exempt from that check.
    const auto discarded = runHost({"--snapshot", "/dev/null", "--record-out", "/dev/null",
                                    "--trace", "/dev/null"});
    EXPECT_EQ(discarded.exitCode, 0) << discarded.err;
}

struct SettingsCase {
    std::string name;
    std::string settings;
    // 2 when the runner refuses the settings itself, 1 when it accepts them and the plug-in's
    // InitSetting then fails on them, as with a b_mode that is an array.
    int exitCode;
    std::string message;
};

class BadSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(BadSettings, IsReportedAsAClearError)
{
    const SettingsCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "settings.json", c.settings);
    // Standard output is not required to be empty here: on the way to exit status 1 the plug-in is
    // already at work and may have written lines. What must not appear is a first round.
    const auto result = runHost({"--settings", dir / "settings.json"}, dir.Path());
    // Tells an error exit from a crash: a program ended by a signal has that signal's number here
    // instead of 0.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, c.exitCode);
    const std::vector<std::string> err = lines(result.err);
    ASSERT_EQ(err.size(), 1u) << result.err;
    EXPECT_TRUE(contains(err[0], c.message)) << err[0];
    EXPECT_FALSE(contains(result.out, "round 1")) << result.out;
}

// The slave address 248 is one past the highest allowed, 247. The three modbusSetting cases are
// valid JSON and name the setting at fault, while NotJson breaks off in the middle of the
// document.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadSettings,
    testing::Values(
        SettingsCase{"NotJson", "{\"appSetting\": ", 2, "is not JSON"},
        SettingsCase{"ModeNotText", "{\"appSetting\": {\"b_mode\": [5]}}", 1,
                     "qzd470-host: InitSetting: "},
        SettingsCase{"SlaveOutOfRange", "{\"modbusSetting\": {\"slaveId\": 248}}", 2,
                     "settings.json: modbusSetting.slaveId: expected an integer 1 to 247"},
        SettingsCase{"ParityUnknown", "{\"modbusSetting\": {\"parity\": \"X\"}}", 2,
                     "settings.json: modbusSetting.parity: expected"},
        SettingsCase{"BaudRateUnsupported", "{\"modbusSetting\": {\"baudRate\": 12345}}", 2,
                     "settings.json: modbusSetting.baudRate: expected one of 110, 300, "}),
    caseName);

// The file is a name inside the folder ini/ of the working directory, where the plug-in looks for
// its signal maps.
struct SignalMapCase {
    std::string name;
    std::string file;
    std::string text;
};

class MalformedSignalMap : public testing::TestWithParam<SignalMapCase> {};

TEST_P(MalformedSignalMap, ReachesTheHostAsTheReadersException)
{
    const SignalMapCase& c = GetParam();
    TempDir dir;
    writeFile(dir / ("ini/" + c.file), c.text);
    const auto result = runHost({"--workdir", dir.Path()});
    // Has to come before the checks: a plug-in without the reader never opens the file, so the run
    // would not fail as they demand. GTEST_SKIP leaves the test at once.
    if (!signalMapReaderIsBuilt(result.out))
        GTEST_SKIP() << "the plug-in does not read signal-map files yet";
    EXPECT_EQ(result.signal, 0);
    // Not 2, as for a bad option: the error comes out of the plug-in's InitSetting, after the
    // runner has accepted its command line.
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<std::string> err = lines(result.err);
    ASSERT_EQ(err.size(), 1u) << result.err;
    EXPECT_EQ(err[0].rfind("qzd470-host: InitSetting: ", 0), 0u) << err[0];
    EXPECT_FALSE(contains(result.out, "round 1")) << result.out;
}

// The first two texts break the syntax of their format; the third is well formed line by line and
// is refused for the section it lacks.
INSTANTIATE_TEST_SUITE_P(
    SignalMaps, MalformedSignalMap,
    testing::Values(SignalMapCase{"YamlUnclosedSequence", "1.yaml", "AI: [sig-ai-01\n"},
                    SignalMapCase{"IniLineWithoutEquals", "1.ini", "[AI]\nno value here\n"},
                    SignalMapCase{"IniWithoutAlarmSection", "1.ini", "[AI]\na=sig-ai-01,a\n"}),
    caseName);

struct SimulatorCase {
    std::string name;
    std::vector<std::string> options;
    std::string message;
};

class SimulatorBadInput : public testing::TestWithParam<SimulatorCase> {};

TEST_P(SimulatorBadInput, IsOneMessageAndExitCode2)
{
    TempDir dir;
    makeInputFiles(dir);
    // Started through command and runProgram, as runHost starts the runner and not the simulator.
    const auto result = runProgram(command(simProgram, inDir(dir, GetParam().options)));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> err = lines(result.err);
    ASSERT_EQ(err.size(), 1u) << result.err;
    // Unlike in RunnerBadInput, the message is compared as it stands, so a case added below must
    // not use DIR/ in its message.
    EXPECT_TRUE(contains(err[0], GetParam().message)) << err[0];
}

// Several cases are options that are fine alone and refused together or for want of a partner:
// --silent sends no reply, so neither an exception nor a late reply can go with it, and --fault-at
// needs a fault to place.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SimulatorBadInput,
    testing::Values(
        SimulatorCase{"ImageOfWrongSize", {"--record", "DIR/short.bin"},
                      "holds 100 bytes, not 1218"},
        SimulatorCase{"SerialDeviceMissing", {"--device", "DIR/ttyNone"},
                      "cannot open serial device"},
        SimulatorCase{"RecordADirectory", {"--record", "DIR/folder"}, "folder is a directory"},
        SimulatorCase{"ExceptionCodeOutOfRange", {"--exception", "0"}, "--exception: expected"},
        SimulatorCase{"BaudRateUnsupported", {"--baud", "12345"}, "--baud: expected one of 110, "},
        SimulatorCase{"ContradictoryFaults", {"--silent", "--exception=2"},
                      "--exception contradicts --silent"},
        SimulatorCase{"LateContradictsSilent", {"--silent", "--late", "100"},
                      "--late contradicts --silent"},
        SimulatorCase{"TrickleOfNoKnownKind", {"--trickle", "before"},
                      "--trickle: expected after or instead, not \"before\""},
        SimulatorCase{"FaultAtWithoutAFault", {"--fault-at", "3"}, "--fault-at: no fault"},
        SimulatorCase{"UnknownOption", {"--colour"}, "unrecognised option '--colour'"}),
    caseName);

}  // namespace
