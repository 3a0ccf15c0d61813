// The runner on a serial line that misbehaves as real ones do: a reply that
// comes too late, a device that goes away and comes back, a speed the line
// cannot keep up with.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "runner_fixture.h"

namespace {

// The regions of the uploaded record that differ from the served one.
std::vector<std::string> regionsDiffering(const std::string& uploaded, const std::string& served)
{
    std::vector<std::string> differing;
    for (const RegionDef& region : requestTable)
        if (uploaded.compare(region.offset, region.bytes, served, region.offset, region.bytes) != 0)
            differing.push_back(region.name);
    return differing;
}

// Reads the program's lines until one holds part; false when none did in time.
bool awaitLine(ChildProcess& program, const std::string& part, int timeoutMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
        if (contains(program.ReadLine(1000), part))
            return true;
    return false;
}

std::size_t linesHolding(const std::string& text, const std::string& part)
{
    const std::vector<std::string> all = lines(text);
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const std::string& line) { return contains(line, part); }));
}

// A symbolic link standing for a serial device, re-pointed in one step.
void pointLink(const std::string& link, const std::string& target)
{
    const std::string next = link + ".next";
    std::filesystem::remove(next);
    std::filesystem::create_symlink(target, next);
    std::filesystem::rename(next, link);
}

// The simulator answers one read 1.5 response timeouts late: after the
// master gave up, and before a master that waits for one more timeout of
// silence would send again.
TEST(SerialLine, ALateReplyFailsOnlyItsRoundAndTheNextRoundReadsTheServedRecord)
{
    TempDir dir;
    const std::string served = patternRecord(9);
    writeFile(dir / "served.bin", served);
    Simulator simulator({"--record", dir / "served.bin", "--late", "1200", "--fault-at", "20"});
    const auto result = runHost({"--controller", simulator.Controller(), "--timeout", "800",
                                 "--rounds", "2", "--record-out", dir / "out.bin"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "round 1: failed at request 20 (function 04, address 660, "
                                     "count 24): timeout"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "round 2: completed, 38 responses, record uploaded"))
        << result.out;
    const std::string uploaded = readFile(dir / "out.bin");
    ASSERT_EQ(uploaded.size(), served.size());
    EXPECT_EQ(regionsDiffering(uploaded, served), std::vector<std::string>{});
}

TEST(SerialLine, ADeviceThatGoesAwayIsReopenedOnceItIsBack)
{
    TempDir dir;
    const std::string line = dir / "ttyLine";
    auto first = std::make_unique<Simulator>();
    pointLink(line, first->device);
    ChildProcess host(command(hostProgram, {"--controller", "rtu:" + line, "--rounds", "0",
                                            "--interval", "100", "--timeout", "500"}));
    ASSERT_TRUE(awaitLine(host, "round 1: completed"));

    // Unplugged: the link leads nowhere, so that no other test's line that
    // takes the freed terminal's name is opened instead.
    pointLink(line, dir / "unplugged");
    first.reset();
    ASSERT_TRUE(awaitLine(host, ": failed at request 1 "));
    ASSERT_TRUE(awaitLine(host, ": failed at request 1 "));

    Simulator second;
    pointLink(line, second.device);
    ASSERT_TRUE(awaitLine(host, "reopened"));
    ASSERT_TRUE(awaitLine(host, ": completed, 38 responses"));
    host.Signal(SIGTERM);
    const auto result = host.Finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Lost as the master finds out: a failed write, a failed read or a read
    // of nothing, depending on where the round was.
    EXPECT_EQ(linesHolding(result.out, "serial device " + line + " lost ("), 1u) << result.out;
    EXPECT_EQ(linesHolding(result.out, "serial device " + line + " reopened"), 1u) << result.out;
}

struct IntervalCase {
    std::string name;
    bool onSerialLine;     // or on the simulated controller
    std::string baudRate;  // empty: the device's own
    std::string parity;
    std::string intervalMs;
    std::string rounds;
    std::string notice;    // empty: none expected
};

class IntervalNotice : public testing::TestWithParam<IntervalCase> {};

TEST_P(IntervalNotice, SaysOnceWhenARoundOnTheWireOutlastsTheIntervalOfSeveralRounds)
{
    const IntervalCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "settings.json", "{\"modbusSetting\": {\"parity\": \"" + c.parity + "\"}}");
    std::vector<std::string> options = {"--settings", dir / "settings.json", "--interval",
                                        c.intervalMs, "--rounds", c.rounds};
    std::unique_ptr<Simulator> simulator;
    if (c.onSerialLine) {
        simulator = std::make_unique<Simulator>(std::vector<std::string>{"--parity", c.parity});
        options.push_back("--controller");
        options.push_back(simulator->Controller() + (c.baudRate.empty() ? "" : ":" + c.baudRate));
    }
    // Rounds 0 runs until stopped: stopped after its first round.
    ChildProcess host(command(hostProgram, options));
    if (c.rounds == "0") {
        ASSERT_TRUE(awaitLine(host, "round 1: "));
        host.Signal(SIGTERM);
    }
    const auto result = host.Finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(linesHolding(result.out, "on the wire"), c.notice.empty() ? 0u : 1u)
        << result.out;
    EXPECT_TRUE(contains(result.out, c.notice)) << result.out;
    EXPECT_EQ(linesHolding(result.out, ", mean round time "), 1u) << result.out;
}

// 1579 bytes and 76 silences of 3.5 characters: 1845 characters of 10 bits
// at 8N1, 11 at 8E1; above 19200 baud a silence lasts 1.75 ms.
INSTANTIATE_TEST_SUITE_P(
    Lines, IntervalNotice,
    testing::Values(
        IntervalCase{"SlowLine", true, "", "N", "1000", "2",
                     "a round needs at least 1922 ms on the wire at 9600 baud 8N1, longer than "
                     "the interval of 1000 ms"},
        IntervalCase{"SlowLineWithParity", true, "", "E", "2000", "2",
                     "a round needs at least 2115 ms on the wire at 9600 baud 8E1, longer than "
                     "the interval of 2000 ms"},
        IntervalCase{"FastLine", true, "115200", "N", "270", "2",
                     "a round needs at least 271 ms on the wire at 115200 baud 8N1, longer than "
                     "the interval of 270 ms"},
        IntervalCase{"UntilStopped", true, "", "N", "1000", "0",
                     "a round needs at least 1922 ms on the wire"},
        IntervalCase{"FastLineKeepsTheInterval", true, "115200", "N", "271", "2", ""},
        IntervalCase{"OneRound", true, "", "N", "1000", "1", ""},
        IntervalCase{"BackToBackOnPurpose", true, "", "N", "0", "2", ""},
        IntervalCase{"SimulatedController", false, "", "N", "1", "2", ""}),
    caseName);

}  // namespace
