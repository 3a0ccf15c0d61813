// The runner on a serial line that misbehaves as real ones do: a reply that
// comes too late, noise, a reply cut off, a device that goes away and comes
// back or never does, a speed the line cannot keep up with; and a stop
// asked in the middle of a slow round.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "host/sim/pseudo_terminal.h"
#include "own_pseudo_terminals.h"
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

std::size_t linesHolding(const std::string& text, const std::string& part)
{
    const std::vector<std::string> all = lines(text);
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const std::string& line) { return contains(line, part); }));
}

int meanRoundTimeMs(const std::string& out)
{
    const std::string label = ", mean round time ";
    const std::size_t at = out.find(label);
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + label.size()));
}

// The first bytes written into the pseudo-terminal of this master within
// a while.
std::string bytesWrittenInto(int master, int forMs)
{
    std::string written;
    const auto until = Clock::now() + std::chrono::milliseconds(forMs);
    pollfd terminal = {master, POLLIN, 0};
    char bytes[512];
    while (Clock::now() < until && written.empty())
        if (poll(&terminal, 1, 100) > 0 && (terminal.revents & POLLIN) != 0) {
            const ssize_t got = read(master, bytes, sizeof bytes);
            if (got > 0)
                written.assign(bytes, static_cast<std::size_t>(got));
        }
    return written;
}

// The runner polling the controller round after round, until it is stopped.
ChildProcess pollingUntilStopped(const std::string& controller, const std::string& intervalMs,
                                 const std::string& timeoutMs, std::vector<std::string> more = {})
{
    std::vector<std::string> options = {"--controller", controller, "--rounds", "0",
                                        "--interval", intervalMs, "--timeout", timeoutMs};
    options.insert(options.end(), more.begin(), more.end());
    return ChildProcess(command(hostProgram, options));
}

// A symbolic link standing for a serial device, re-pointed in one step.
void pointLink(const std::string& link, const std::string& target)
{
    const std::string next = link + ".next";
    std::filesystem::remove(next);
    std::filesystem::create_symlink(target, next);
    std::filesystem::rename(next, link);
}

// A simulator reached through a symbolic link, as socat's link= gives one.
struct LinkedSimulator {
    LinkedSimulator() { pointLink(link, simulator->device); }

    std::string Controller() const { return "rtu:" + link; }

    // The link leads nowhere, so that no other test's line that takes the
    // freed terminal's name is opened instead.
    void Unplug()
    {
        pointLink(link, dir / "unplugged");
        simulator.reset();
    }

    void PlugIn(const Simulator& next) { pointLink(link, next.device); }

    TempDir dir;
    std::string link = dir / "ttyLine";
    std::unique_ptr<Simulator> simulator = std::make_unique<Simulator>();
};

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

struct LateReplyAfterTheRunCase {
    std::string name;
    std::string lateMs;
    std::string timeoutMs;  // of both runs
    bool stopped;           // the first run stopped in the late request; or its last round fails
};

class ALateReplyAfterTheRun : public testing::TestWithParam<LateReplyAfterTheRunCase> {};

// The first run's second request is answered after its timeout, and the
// run ends with that request, before the reply comes. Requests 1 and 2
// both have one byte of reply: the late one, taken for the next run's
// first answer, would read input 1 as input 3 is.
TEST_P(ALateReplyAfterTheRun, IsNotTheNextRunsFirstAnswer)
{
    const LateReplyAfterTheRunCase& c = GetParam();
    TempDir dir;
    std::string served = patternRecord(2);
    served[requestTable[0].offset] = 0;
    std::fill_n(served.begin() + static_cast<std::ptrdiff_t>(requestTable[1].offset),
                requestTable[1].bytes, '\1');
    writeFile(dir / "served.bin", served);
    Simulator simulator({"--record", dir / "served.bin", "--late", c.lateMs, "--fault-at", "2"});
    if (c.stopped) {
        ChildProcess first = pollingUntilStopped(simulator.Controller(), "0", c.timeoutMs);
        ASSERT_TRUE(awaitLine(first, "controller: "));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        first.Signal(SIGINT);
        EXPECT_EQ(first.Finish().exitCode, 3);
    } else {
        EXPECT_EQ(runHost({"--controller", simulator.Controller(), "--timeout", c.timeoutMs})
                      .exitCode,
                  3);
    }
    const auto second = runHost({"--controller", simulator.Controller(), "--timeout",
                                 c.timeoutMs, "--record-out", dir / "out.bin"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(contains(second.out, "round 1: completed, 38 responses, record uploaded"))
        << second.out;
    const std::string uploaded = readFile(dir / "out.bin");
    ASSERT_EQ(uploaded.size(), served.size());
    EXPECT_EQ(regionsDiffering(uploaded, served), std::vector<std::string>{});
}

// The reply 200 ms after a timeout of 500 ms, or 500 ms after one of 1 s
// into which the stop came.
INSTANTIATE_TEST_SUITE_P(
    Line, ALateReplyAfterTheRun,
    testing::Values(LateReplyAfterTheRunCase{"ItsLastRoundFailed", "700", "500", false},
                    LateReplyAfterTheRunCase{"AStopEndedIt", "1500", "1000", true}),
    caseName);

struct StaleBytesCase {
    std::string name;
    std::vector<std::string> simulatorOptions;
    std::vector<std::string> hostOptions;
    std::vector<std::string> roundLines;
    std::string baudRate = "";  // of the runner's line; empty: the device's own
};

class StaleBytes : public testing::TestWithParam<StaleBytesCase> {};

// Bytes that reach the line after a transaction has ended belong to none:
// the next request starts on a quiet line and reads its own answer.
TEST_P(StaleBytes, AreDroppedBeforeTheNextRequest)
{
    const StaleBytesCase& c = GetParam();
    TempDir dir;
    const std::string served = patternRecord(4);
    writeFile(dir / "served.bin", served);
    std::vector<std::string> simulatorOptions = {"--record", dir / "served.bin"};
    simulatorOptions.insert(simulatorOptions.end(), c.simulatorOptions.begin(),
                            c.simulatorOptions.end());
    Simulator simulator(simulatorOptions);
    const std::string speed = c.baudRate.empty() ? "" : ":" + c.baudRate;
    std::vector<std::string> options = {"--controller", simulator.Controller() + speed,
                                        "--record-out", dir / "out.bin"};
    options.insert(options.end(), c.hostOptions.begin(), c.hostOptions.end());
    const auto result = runHost(options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> roundLines;
    for (const std::string& line : lines(result.out))
        if (line.rfind("round ", 0) == 0)
            roundLines.push_back(line);
    EXPECT_EQ(roundLines, c.roundLines) << result.out;
    const std::string uploaded = readFile(dir / "out.bin");
    ASSERT_EQ(uploaded.size(), served.size());
    EXPECT_EQ(regionsDiffering(uploaded, served), std::vector<std::string>{});
}

// A reply 500 ms late: after the master's timeout and its silence of one
// more, but long before the next round starts. Noise 1 ms after a reply:
// within the 3.5 characters that the next request waits for, 29 ms at
// 1200 baud, the speed that the runner counts on a pseudo-terminal. Noise
// that trickles in for 200 ms, a byte every 10 ms, after a reply or in
// place of one: it outlasts the 50 ms of quiet that the next request
// awaits, and the 100 ms response timeout of silence after the failed one.
INSTANTIATE_TEST_SUITE_P(
    Line, StaleBytes,
    testing::Values(
        StaleBytesCase{"AReplyLaterThanTheSilence",
                       {"--late", "500", "--fault-at", "44"},
                       {"--rounds", "3", "--interval", "1000", "--timeout", "100"},
                       {"round 1: completed, 38 responses, record uploaded",
                        "round 2: failed at request 6 (function 02, address 518, count 1): timeout",
                        "round 3: completed, 38 responses, record uploaded"}},
        StaleBytesCase{"NoiseAfterAReply",
                       {"--noise", "--fault-at", "5"},
                       {"--rounds", "1"},
                       {"round 1: completed, 38 responses, record uploaded"}},
        StaleBytesCase{"NoiseAMillisecondAfterAReply",
                       {"--late-noise", "--fault-at", "5"},
                       {"--rounds", "1"},
                       {"round 1: completed, 38 responses, record uploaded"},
                       "1200"},
        StaleBytesCase{"NoiseTricklingInAfterAReply",
                       {"--trickle", "after", "--fault-at", "5"},
                       {"--rounds", "1"},
                       {"round 1: completed, 38 responses, record uploaded"}},
        StaleBytesCase{"NoiseTricklingInInsteadOfAReply",
                       {"--trickle", "instead", "--fault-at", "5"},
                       {"--rounds", "2", "--timeout", "100"},
                       {"round 1: failed at request 5 (function 02, address 53, count 2): "
                        "Invalid data",
                        "round 2: completed, 38 responses, record uploaded"}}),
    caseName);

// Bytes stop coming in the middle of a frame: the master waits between
// bytes no longer than it waits for an answer.
TEST(SerialLine, AReplyCutOffCostsAboutTheResponseTimeout)
{
    Simulator simulator({"--cut", "--fault-at", "1"});
    const auto result =
        runHost({"--controller", simulator.Controller(), "--timeout", "100", "--rounds", "1"});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_TRUE(contains(result.out, "round 1: failed at request 1 (function 02, address 1, count "
                                     "1): timeout"))
        << result.out;
    // The timeout; the silence after it, with no request left, is paid as
    // the line is closed, in no round. 500 ms between bytes before.
    EXPECT_LT(meanRoundTimeMs(result.out), 400) << result.out;
}

TEST(SerialLine, ADeviceThatGoesAwayIsReopenedOnceItIsBack)
{
    LinkedSimulator line;
    ChildProcess host = pollingUntilStopped(line.Controller(), "100", "500");
    ASSERT_TRUE(awaitLine(host, "round 1: completed"));

    line.Unplug();
    ASSERT_TRUE(awaitLine(host, ": failed at request 1 "));
    ASSERT_TRUE(awaitLine(host, ": failed at request 1 "));

    Simulator second;
    line.PlugIn(second);
    ASSERT_TRUE(awaitLine(host, "reopened"));
    ASSERT_TRUE(awaitLine(host, ": completed, 38 responses"));
    host.Signal(SIGTERM);
    const auto result = host.Finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Lost as the master finds out: a failed write, a failed read or a read
    // of nothing, depending on where the round was.
    EXPECT_EQ(linesHolding(result.out, "serial device " + line.link + " lost ("), 1u)
        << result.out;
    EXPECT_EQ(linesHolding(result.out, "serial device " + line.link + " reopened"), 1u)
        << result.out;
}

// Back to back rounds and a device that does not come back: the runner
// tries to reopen it a response timeout after the loss, no sooner, and a
// stop ends that wait.
TEST(SerialLine, ALostDeviceIsTriedAgainAtMostOncePerResponseTimeout)
{
    LinkedSimulator line;
    ChildProcess host = pollingUntilStopped(line.Controller(), "0", "4000");
    ASSERT_TRUE(awaitLine(host, "round 1: completed"));
    line.Unplug();
    ASSERT_TRUE(awaitLine(host, "serial device " + line.link + " lost ("));

    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto stopped = Clock::now();
    host.Signal(SIGTERM);
    const auto result = host.Finish();
    EXPECT_LT(msSince(stopped), 2000);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_LE(linesHolding(result.out, "cannot reopen " + line.link), 2u)
        << result.out.substr(0, 2000);
}

// Tests that free a pseudo-terminal and then make one that takes its
// number, or could meet the next one that does: with numbers of their own,
// so that the number freed goes to no other program's terminal.
class SerialLineOwnTerminals : public testing::Test {
public:
    void SetUp() override
    {
        const std::string whyNot = useOwnPseudoTerminalNumbers();
        if (!whyNot.empty())
            GTEST_SKIP() << "no pseudo-terminal numbers of the test's own: " << whyNot;
    }

    TempDir dir;
    std::unique_ptr<TerminalFolderMount> folderMount;  // taken away before dir
};

// A way from a name in the test's folder to the simulator's pseudo-terminal.
struct RouteCase {
    std::string name;
    // Makes the way to terminal; returns the name to give the runner.
    std::string (*makeRoute)(SerialLineOwnTerminals& test, const std::string& terminal);
    std::string madeAnew;  // in the test's folder: the link that socat makes
};

std::string terminalNumber(const std::string& terminal)
{
    return std::filesystem::path(terminal).filename().string();
}

class SerialLineLinkedTerminal : public SerialLineOwnTerminals,
                                 public testing::WithParamInterface<RouteCase> {};

// socat leaves its link= name behind when it is killed, and removes it when
// it is stopped. Once the pseudo-terminal is gone, this test makes the next
// one, which takes its number, as another program would: the runner does
// not follow a way whose links are all as they were when it opened the
// device; once one is made anew, as a restarted socat makes it, it follows
// it, to the same number too. So again after that.
TEST_P(SerialLineLinkedTerminal, IsFollowedAgainOnlyOnceALinkOnTheWayIsMadeAnew)
{
    namespace fs = std::filesystem;
    auto simulator = std::make_unique<Simulator>();
    const std::string terminal = simulator->device;
    const std::string device = GetParam().makeRoute(*this, terminal);
    const std::string link = dir / GetParam().madeAnew;
    const fs::path target = fs::read_symlink(link);
    ChildProcess host = pollingUntilStopped("rtu:" + device, "100", "100");
    ASSERT_TRUE(awaitLine(host, "round 1: completed"));
    simulator.reset();
    for (const char* loss : {"first", "second"}) {
        SCOPED_TRACE(std::string(loss) + " loss");
        ASSERT_TRUE(awaitLine(host, "serial device " + device + " lost ("));
        const PseudoTerminal reused;
        ASSERT_EQ(reused.SlaveName(), terminal);
        EXPECT_EQ(bytesWrittenInto(reused.MasterFd(), 1000), "")
            << "the runner wrote to another program's " << terminal;
        ASSERT_TRUE(awaitLine(host, "cannot reopen " + device + ": it still leads to " +
                                        terminal + ", a pseudo-terminal that is gone"));
        fs::remove(link);
        ASSERT_TRUE(awaitLine(host, "cannot reopen " + device + ": No such file or directory"));
        fs::create_symlink(target, link);
        EXPECT_NE(bytesWrittenInto(reused.MasterFd(), 10000), "")
            << "a link made anew was not followed";
    }
    host.Signal(SIGTERM);
    const auto result = host.Finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(linesHolding(result.out, "serial device " + device + " reopened"), 2u)
        << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Routes, SerialLineLinkedTerminal,
    testing::Values(
        RouteCase{"LinkNamed",
                  [](SerialLineOwnTerminals& test, const std::string& terminal) {
                      std::filesystem::create_symlink(terminal, test.dir / "ttyV0");
                      return test.dir / "ttyV0";
                  },
                  "ttyV0"},
        // A link of the user's own to socat's: the inner one is made anew.
        RouteCase{"InnerLinkOfAChain",
                  [](SerialLineOwnTerminals& test, const std::string& terminal) {
                      std::filesystem::create_symlink(terminal, test.dir / "ttyV0");
                      std::filesystem::create_directory(test.dir / "user");
                      std::filesystem::create_symlink("../ttyV0", test.dir / "user/line");
                      return test.dir / "user/line";
                  },
                  "ttyV0"},
        RouteCase{"LinkToTheFolder",
                  [](SerialLineOwnTerminals& test, const std::string& terminal) {
                      std::filesystem::create_symlink(
                          std::filesystem::path(terminal).parent_path(), test.dir / "pts");
                      return test.dir / "pts/" + terminalNumber(terminal);
                  },
                  "pts"}),
    caseName);

class SerialLineUnlinkedTerminal : public SerialLineOwnTerminals,
                                   public testing::WithParamInterface<RouteCase> {};

// Reached through no link, a pseudo-terminal that is gone is not reopened,
// whatever its name: this test makes the next one, which takes its number,
// and watches for requests on it.
TEST_P(SerialLineUnlinkedTerminal, ThatIsGoneIsNotReopenedAndTheRunEnds)
{
    auto simulator = std::make_unique<Simulator>();
    const std::string terminal = simulator->device;
    const std::string device = GetParam().makeRoute(*this, terminal);
    ChildProcess host =
        pollingUntilStopped("rtu:" + device, "100", "200", {"--record-out", dir / "out.bin"});
    ASSERT_TRUE(awaitLine(host, "round 1: completed"));
    simulator.reset();
    ASSERT_TRUE(awaitLine(host, ": failed at request "));

    const PseudoTerminal reused;
    ASSERT_EQ(reused.SlaveName(), terminal);
    EXPECT_EQ(bytesWrittenInto(reused.MasterFd(), 1000), "")
        << "the runner wrote to another program's " << terminal;
    const auto result = host.Finish();
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(linesHolding(result.out, "the run ends: serial device " + device + " lost ("), 1u)
        << result.out;
    EXPECT_TRUE(contains(result.out, "summary: rounds ")) << result.out;
    EXPECT_EQ(readFile(dir / "out.bin").size(), sizeof(qzd470_Data_t));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, SerialLineUnlinkedTerminal,
    testing::Values(
        RouteCase{"NamedByItsPath",
                  [](SerialLineOwnTerminals&, const std::string& terminal) { return terminal; },
                  ""},
        RouteCase{"InABindMountOfTheFolder",
                  [](SerialLineOwnTerminals& test, const std::string& terminal) {
                      test.folderMount = std::make_unique<TerminalFolderMount>(test.dir / "pts");
                      return test.dir / "pts/" + terminalNumber(terminal);
                  },
                  ""}),
    caseName);

// Lost before a round completed, the pseudo-terminal ends the run as the
// controller that never answered does.
TEST_F(SerialLineOwnTerminals, APseudoTerminalGoneBeforeTheControllerAnsweredEndsTheRunAsSilent)
{
    auto simulator = std::make_unique<Simulator>(std::vector<std::string>{"--silent"});
    const std::string name = simulator->device;
    ChildProcess host = pollingUntilStopped("rtu:" + name, "100", "200");
    ASSERT_TRUE(awaitLine(host, "round 1: failed at request 1 "));
    simulator.reset();
    const auto result = host.Finish();
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_EQ(linesHolding(result.out, "the run ends: serial device " + name + " lost ("), 1u)
        << result.out;
}

// At --timeout 100 a device that stays gone is tried 0.1, 0.3, 0.7, 1.5,
// 3.1 and 6.3 s after its loss, then every 5 s; back and lost again, it is
// tried a response timeout after that loss.
TEST(SerialLine, WhileADeviceStaysGoneItIsTriedLessAndLessOften)
{
    LinkedSimulator line;
    ChildProcess host = pollingUntilStopped(line.Controller(), "100", "100");
    ASSERT_TRUE(awaitLine(host, "round 1: completed"));
    line.Unplug();
    ASSERT_TRUE(awaitLine(host, "serial device " + line.link + " lost ("));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    line.simulator = std::make_unique<Simulator>();
    line.PlugIn(*line.simulator);
    const auto pluggedIn = Clock::now();
    ASSERT_TRUE(awaitLine(host, "serial device " + line.link + " reopened"));
    // Within the longest wait, 5 s, and a response timeout.
    EXPECT_LT(msSince(pluggedIn), 5100 + 2000);
    ASSERT_TRUE(awaitLine(host, ": completed, 38 responses"));

    line.Unplug();
    ASSERT_TRUE(awaitLine(host, "serial device " + line.link + " lost ("));
    const auto lostAgain = Clock::now();
    ASSERT_TRUE(awaitLine(host, "cannot reopen " + line.link));
    EXPECT_LT(msSince(lostAgain), 1500);
    host.Signal(SIGTERM);
    const auto result = host.Finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Tried once per response timeout, the outage would have made 25.
    EXPECT_LE(linesHolding(result.out, "cannot reopen " + line.link), 8u)
        << result.out.substr(0, 3000);
}

// A device named relative to where the program starts is found there, as
// every file is, whatever --workdir it changes into.
TEST(SerialLine, ADeviceIsFoundFromWhereTheProgramStarts)
{
    Simulator simulator;
    const std::filesystem::path device = simulator.device;
    TempDir work;
    const auto result = runHost({"--controller", "rtu:" + device.filename().string(),
                                 "--workdir", work.Path()},
                                device.parent_path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "controller: " + simulator.device + ", 9600 baud 8N1"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "round 1: completed, 38 responses")) << result.out;
}

struct StopCase {
    std::string name;
    std::vector<std::string> simulatorOptions;
    std::vector<std::string> hostOptions;
    std::string stopAfter;  // the stop comes 500 ms after the line that holds this
    int endsWithinMs;  // of the stop, at most
    int exitCode;
    std::vector<std::string> expectedLines;
};

class StopMidRound : public testing::TestWithParam<StopCase> {};

// A stop early in a slow round ends it after the request on the line; the
// writes asked still go out, each after the silence that a failed request
// before it owes, so that a late reply is not taken for a write's.
TEST_P(StopMidRound, EndsTheRunAfterTheRequestInProgress)
{
    const StopCase& c = GetParam();
    Simulator simulator(c.simulatorOptions);
    std::vector<std::string> options = {"--controller", simulator.Controller(), "--rounds", "0",
                                        "--interval", "0"};
    options.insert(options.end(), c.hostOptions.begin(), c.hostOptions.end());
    ChildProcess host(command(hostProgram, options));
    ASSERT_TRUE(awaitLine(host, c.stopAfter));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto stopped = Clock::now();
    host.Signal(SIGINT);
    const auto result = host.Finish();
    EXPECT_LT(msSince(stopped), c.endsWithinMs);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    for (const std::string& line : c.expectedLines)
        EXPECT_TRUE(contains(result.out, line)) << line << " in\n" << result.out;
}

// Answered 300 ms late, a round takes more than 11 s: the request in
// progress and the write take 600 ms; without a write, the round stopped
// after some replies leaves the controller as one that never answered: no
// round completed. Unanswered, the first request takes its timeout, 3 s,
// and the silence it owes, 3 s more, is paid before the line is closed,
// with no write left too. A request answered 1.5 timeouts late, a read or
// the first of two writes, is followed by a write: that write goes out
// after a whole timeout of silence, and reads its own answer, not the late
// one.
INSTANTIATE_TEST_SUITE_P(
    Line, StopMidRound,
    testing::Values(
        StopCase{"SlowController",
                 {"--late", "300"},
                 {"--timeout", "1000", "--write", "2=7"},
                 "controller: ",
                 2500,
                 0,
                 {"round 1: stopped before request ", "write register 2 = 7: status 1 (confirmed)",
                  "summary: rounds 1 (completed 0, failed 0, stopped 1)"}},
        StopCase{"SlowControllerAndNoWrite",
                 {"--late", "300"},
                 {"--timeout", "1000"},
                 "controller: ",
                 2500,
                 3,
                 {"round 1: stopped before request ", "SPModbus get error",
                  "summary: rounds 1 (completed 0, failed 0, stopped 1)"}},
        StopCase{"SilentController",
                 {"--silent"},
                 {"--timeout", "3000"},
                 "controller: ",
                 7500,
                 3,
                 {"round 1: failed at request 1 (function 02, address 1, count 1): timeout",
                  "summary: rounds 1 (completed 0, failed 1)"}},
        StopCase{"ALateReadBeforeAWrite",
                 {"--late", "1500", "--fault-at", "1"},
                 {"--timeout", "1000", "--write", "2=7"},
                 "controller: ",
                 3500,
                 0,
                 {"round 1: failed at request 1 (function 02, address 1, count 1): timeout",
                  "write register 2 = 7: status 1 (confirmed)"}},
        StopCase{"ALateWriteBeforeAnother",
                 {"--late", "1500", "--fault-at", "39"},
                 {"--rounds", "1", "--timeout", "1000", "--write", "2=7", "--write", "2=8"},
                 "round 1: completed",
                 3500,
                 4,
                 {"write register 2 = 7: no reply (timeout), not confirmed",
                  "write register 2 = 8: status 1 (confirmed)"}}),
    caseName);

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
