#include <gtest/gtest.h>

#include "host/bad_input.h"
#include "host/runner/runner_options.h"

namespace {

RunnerOptions parse(std::vector<std::string> words)
{
    // The parser finds a program name at index 0, as main would. The list was passed by value, so
    // the caller's words stay as they were.
    words.insert(words.begin(), "qzd470-host");
    std::vector<char*> argv;
    // The pointers go into the strings' own buffers, so words must not grow or be reordered
    // between this loop and the end of the call.
    for (std::string& word : words)
        argv.push_back(word.data());
    return parseRunnerOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(RunnerOptions, DefaultsRunOneRoundOnTheSimulatorWithThePluginBesideTheProgram)
{
    const RunnerOptions options = parse({});
    EXPECT_EQ(options.controller.kind, ControllerChoice::Kind::Simulated);
    EXPECT_EQ(options.controller.recordFile, "");
    EXPECT_EQ(options.rounds, 1);
    EXPECT_EQ(options.dataId, 1u);
    // The last component and the leading slash are pinned, not the directory between them, which
    // depends on where the program lies.
    EXPECT_EQ(options.plugin.substr(options.plugin.rfind('/')), "/libqzd470.so");
    EXPECT_EQ(options.plugin[0], '/');
}

TEST(RunnerOptions, ControllerOnAnRtuLineWithAndWithoutItsSpeed)
{
    const ControllerChoice fast = parse({"--controller", "rtu:/dev/ttyS1:19200"}).controller;
    EXPECT_EQ(fast.kind, ControllerChoice::Kind::Rtu);
    EXPECT_EQ(fast.device, "/dev/ttyS1");
    EXPECT_EQ(fast.baudRate, 19200);
    const ControllerChoice plain = parse({"--controller", "rtu:/dev/ttyS1"}).controller;
    EXPECT_EQ(plain.device, "/dev/ttyS1");
    // 0 means that no speed was given. It cannot be confused with a speed from the command line,
    // because ":0" is refused.
    EXPECT_EQ(plain.baudRate, 0);
    // This device name holds a colon itself, so the speed is what follows the last colon, 115200.
    // Without a speed the same name is refused, since its last colon is followed by "1.0-port0",
    // which is no number.
    const ControllerChoice named =
        parse({"--controller", "rtu:/dev/serial/pci-0:1.0-port0:115200"}).controller;
    EXPECT_EQ(named.device, "/dev/serial/pci-0:1.0-port0");
    EXPECT_EQ(named.baudRate, 115200);
}

TEST(RunnerOptions, WritesTakeOneValueOrSeveralInCommandLineOrder)
{
    // 65535 is the largest value a 16-bit register holds, and 65534=8,9 fills the last two
    // addresses, 65534 and 65535.
    const RunnerOptions options =
        parse({"--write", "2=65535", "--write", "10=1,2,3", "--write", "65534=8,9"});
    ASSERT_EQ(options.writes.size(), 3u);
    EXPECT_EQ(options.writes[0].address, 2);
    EXPECT_EQ(options.writes[0].values, std::vector<std::uint16_t>{65535});
    EXPECT_EQ(options.writes[1].address, 10);
    EXPECT_EQ(options.writes[1].values, (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(options.writes[2].address, 65534);
}

TEST(RunnerOptions, FileNamesComeBackAbsoluteAndADashStaysStandardOutput)
{
    const RunnerOptions options = parse({"--record-out", "a/../out.bin", "--snapshot", "-"});
    EXPECT_EQ(options.recordOutFile[0], '/');
    EXPECT_EQ(options.recordOutFile.substr(options.recordOutFile.rfind('/')), "/out.bin");
    EXPECT_EQ(options.snapshotFile, "-");
    // These two options get command lines of their own, because two outputs that both go to
    // standard output are refused together.
    EXPECT_EQ(parse({"--trace", "-"}).traceFile, "-");
    EXPECT_EQ(parse({"--record-out", "-"}).recordOutFile, "-");
}

TEST(RunnerOptions, TakeTheirValueAfterAnEqualsSignOrAsTheNextWordAndTheLastOneCounts)
{
    // The interval is given in both forms, 20 and then 30, and the later one wins. In --write=2=7
    // the first equals sign ends the option name, which leaves 2=7 as address and value.
    const RunnerOptions options =
        parse({"--rounds=3", "--controller=rtu:/dev/ttyS1:19200", "--interval", "20",
               "--interval=30", "--write=2=7", "-h"});
    EXPECT_EQ(options.rounds, 3);
    EXPECT_EQ(options.controller.baudRate, 19200);
    EXPECT_EQ(options.intervalMs, 30);
    ASSERT_EQ(options.writes.size(), 1u);
    EXPECT_EQ(options.writes[0].address, 2);
    EXPECT_TRUE(options.help);
}

TEST(RunnerOptions, UsageDescribesEveryOptionAndTheExitStatuses)
{
    const std::string usage = runnerUsage();
    for (const char* part : {"-h [ --help ]", "--write ADDRESS=VALUE[,VALUE...]", "--snapshot FILE",
                             "exit status:", "  0 ", "  1 ", "  2 ", "  3 ", "  4 "})
        EXPECT_NE(usage.find(part), std::string::npos) << part << " in\n" << usage;
}

class RefusedOption : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(RefusedOption, IsBadInput) { EXPECT_THROW(parse(GetParam()), BadInput); }

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedOption,
    testing::Values(
        std::vector<std::string>{"--controller", "rtu:"},
        std::vector<std::string>{"--controller", "rtu::9600"},
        std::vector<std::string>{"--controller", "rtu:/dev/ttyS1:0"},
        std::vector<std::string>{"--controller", "rtu:/dev/ttyS1:abc"},
        std::vector<std::string>{"--controller", "rtu:/dev/ttyS1:"},
        std::vector<std::string>{"--controller", "rtu:/dev/serial/pci-0:1.0-port0"},
        std::vector<std::string>{"--controller", "sim:"}, std::vector<std::string>{"--write", "2"},
        std::vector<std::string>{"--write", "2="}, std::vector<std::string>{"--write", "=5"},
        std::vector<std::string>{"--write", "2=1,,3"}, std::vector<std::string>{"--write", "2=1,"},
        std::vector<std::string>{"--write", "65536=1"}, std::vector<std::string>{"--data-id", "-1"},
        std::vector<std::string>{"--interval", "1.5"}, std::vector<std::string>{"--rounds"},
        std::vector<std::string>{"--rounds="}, std::vector<std::string>{"--help=yes"},
        std::vector<std::string>{"--colour", "red"}, std::vector<std::string>{"--round", "2"},
        std::vector<std::string>{"stray"}, std::vector<std::string>{"--write", "65535=1,2"},
        std::vector<std::string>{"--write", "65534=1,2,3"},
        std::vector<std::string>{"--snapshot", "-", "--trace", "-"},
        std::vector<std::string>{"--record-out", "-", "--snapshot", "-"}));

}  // namespace
