// The runner and the simulator as their users run them: separate
// processes talking Modbus RTU over a pseudo-terminal.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <json/reader.h>

#include "runner_fixture.h"
#include "support/read_service.h"

namespace {

// The whole text as exactly one JSON document.
Json::Value parseJson(const std::string& text)
{
    // Without this setting the reader stops after the first value, and a log line behind the
    // document would go unnoticed.
    Json::CharReaderBuilder builder;
    builder["failIfExtra"] = true;
    // newCharReader hands over a reader that the caller has to delete, hence the unique_ptr.
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed parse is
    // recorded and the function goes on, returning whatever value it has. The text in the message
    // is cut to 200 characters.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        << errors << text.substr(0, 200);
    return value;
}

// Reads a trace as one JSON object per line. Any other line fails the check on its start, so the
// tests that trace to standard output also learn here that nothing else was mixed in.
std::vector<Json::Value> traceCallsIn(const std::string& text)
{
    std::vector<Json::Value> calls;
    for (const std::string& line : lines(text)) {
        // Checked on the text, because a parsed object no longer tells which key came first.
        EXPECT_EQ(line.rfind("{\"call\":", 0), 0u) << line.substr(0, 80);
        calls.push_back(parseJson(line));
    }
    return calls;
}

std::vector<Json::Value> traceCalls(const std::string& path) { return traceCallsIn(readFile(path)); }

// Keeps the order of the trace, and gives an empty list for a name that was never called, which
// several tests use to show that a call is absent.
std::vector<Json::Value> callsNamed(const std::vector<Json::Value>& calls, const std::string& name)
{
    std::vector<Json::Value> found;
    for (const Json::Value& call : calls)
        if (call["call"].asString() == name)
            found.push_back(call);
    return found;
}

// Two lowercase digits per byte, as the trace writes a record, so the two can be compared
// directly; 0xA5 gives "a5". It also keeps the message of a failed comparison readable.
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The bytes have to be unsigned: where char is signed, 0xFF is -1, and shifted right it would
    // still be negative and index before the digits.
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

TEST(Runner, RunsWithoutOptionsOnTheBuiltInSimulatedController)
{
    TempDir dir;
    // An empty working directory, so that no file lying where the tests were started can change a
    // run without options.
    const auto result = runProgram(command(hostProgram), dir.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A full round takes 38 requests. The fault positions and sums in the cases further down all
    // build on this number.
    EXPECT_TRUE(contains(result.out, "round 1: completed, 38 responses, record uploaded"))
        << result.out;
    // Each request ends in exactly one of the three other counts, so responses, timeouts and
    // errors add up to the requests.
    EXPECT_TRUE(contains(result.out, "summary: rounds 1 (completed 1, failed 0), requests 38, "
                                     "responses 38, timeouts 0, errors 0"))
        << result.out;
    EXPECT_EQ(result.err, "");
}

TEST(Runner, FullRoundOverRtuUploadsTheSimulatorsImageRegionByRegion)
{
    TempDir dir;
    // The record is kept here as well as in the file, so that the upload can be compared with what
    // the simulator was given.
    const std::string served = patternRecord(3);
    writeFile(dir / "served.bin", served);
    Simulator simulator({"--record", dir / "served.bin"});
    const auto result = runHost({"--controller", simulator.Controller(), "--data-id", "4242",
                                 "--record-out", dir / "out.bin", "--trace", dir / "trace.jsonl"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "round 1: completed")) << result.out;

    const std::string uploaded = readFile(dir / "out.bin");
    // Has to stop the test on a short file: substr throws when it starts past the end, and the
    // memcpy below would read outside the string.
    ASSERT_EQ(uploaded.size(), sizeof(qzd470_Data_t));
    // Compared region by region and not as a whole, because the record also has fields that do not
    // come over the line, such as the data id and the round time.
    for (const RegionDef& region : requestTable)
        EXPECT_EQ(hex(uploaded.substr(region.offset, region.bytes)),
                  hex(served.substr(region.offset, region.bytes)))
            << region.name;
    // The data id is the first four bytes of the record, in the machine's own byte order. Copying
    // them avoids reading the string through a misaligned pointer.
    std::uint32_t dataId = 0;
    std::memcpy(&dataId, uploaded.data(), sizeof dataId);
    EXPECT_EQ(dataId, 4242u);

    // The requests as the device made them, in round order, and the upload
    // as the host received it.
    const std::vector<Json::Value> calls = traceCalls(dir / "trace.jsonl");
    // The trace holds the other calls of the round too, such as RefreshStatus and SendSP; the
    // common prefix picks out the requests and leaves them in order.
    std::vector<Json::Value> reads;
    for (const Json::Value& call : calls)
        if (call["call"].asString().rfind("modbus_read_", 0) == 0)
            reads.push_back(call);
    // Stops the test if a request is missing or made twice, so that the loop can use one index for
    // the trace and the table.
    ASSERT_EQ(reads.size(), requestCount);
    for (std::size_t i = 0; i < requestCount; ++i) {
        const RegionDef& region = requestTable[i];
        EXPECT_EQ(reads[i]["call"].asString(), readServiceOf(region.table)) << region.name;
        // The expected arguments go through the same parser as the trace, since jsoncpp also
        // compares the kind of number: a signed 1 and an unsigned 1 are not equal. A start of 1
        // and a count of 1 give [1,1].
        EXPECT_EQ(reads[i]["args"], parseJson("[" + std::to_string(region.start) + "," +
                                              std::to_string(region.count) + "]"))
            << region.name;
    }
    const std::vector<Json::Value> uploads = callsNamed(calls, "SendSP");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["args"][0].asInt(), 5156);
    EXPECT_EQ(uploads[0]["args"][1].asString(), hex(uploaded));
    // Counts bytes, not hex digits: the text in the argument before it is twice as long, 2436
    // characters.
    EXPECT_EQ(uploads[0]["args"][2].asInt(), 1218);
    // Compared as a JSON value and not through asBool, which would also accept a 0 or a null.
    EXPECT_EQ(uploads[0]["args"][3], Json::Value(false));
}

// One write and its outcome. "2=77" writes a single register, while "1=5,6,7" writes three in a
// row starting at register 1.
struct WriteCase {
    std::string name;
    std::vector<std::string> simulatorOptions;
    std::string write;
    std::string expectedLine;
    // 0 for a confirmed write and 4 for one that is not, even though the round itself completed.
    int exitCode;
};

class RegisterWrite : public testing::TestWithParam<WriteCase> {};

// A write that is not confirmed has an exit status of its own, whatever the
// rounds did.
TEST_P(RegisterWrite, IsConfirmedThroughTheStatusWord)
{
    const WriteCase& c = GetParam();
    // Each case has a simulator of its own, so its count of requests starts at 1 and --fault-at
    // can point at the write.
    Simulator simulator(c.simulatorOptions);
    const auto result = runHost({"--controller", simulator.Controller(), "--write", c.write});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_TRUE(contains(result.out, c.expectedLine)) << result.out;
    // Shows that the fault hit the write alone: a round disturbed by it would be counted as
    // failed.
    EXPECT_TRUE(contains(result.out, "(completed 1, failed 0)")) << result.out;
}

// The round uses requests 1 to 38, so --fault-at 39 is the write. --bad-echo needs no such
// position, since the reads of the round complete with it. The status is 1 after a right echo and
// 3 after a wrong one; when there is no usable reply, it is -1 and the line says why.
INSTANTIATE_TEST_SUITE_P(
    Writes, RegisterWrite,
    testing::Values(
        WriteCase{"SingleConfirmed", {}, "2=65535",
                  "write register 2 = 65535: status 1 (confirmed)", 0},
        WriteCase{"MultipleConfirmed", {}, "1=5,6,7",
                  "write registers 1 to 3 = 5,6,7: status 1 (confirmed)", 0},
        WriteCase{"SingleMisechoed", {"--bad-echo"}, "2=77",
                  "write register 2 = 77: status 3 (not confirmed)", 4},
        WriteCase{"MultipleMisechoed", {"--bad-echo"}, "1=5,6,7",
                  "write registers 1 to 3 = 5,6,7: status 3 (not confirmed)", 4},
        WriteCase{"Unanswered", {"--silent", "--fault-at", "39"}, "2=77",
                  "write register 2 = 77: no reply (timeout), not confirmed, status -1", 4},
        WriteCase{"AnsweredWithAnException", {"--exception", "3", "--fault-at", "39"}, "2=77",
                  "write register 2 = 77: the controller answered with exception 3 (Illegal "
                  "data value), not confirmed, status -1",
                  4},
        WriteCase{"AnsweredWithAnExceptionLibmodbusHasNoTextFor",
                  {"--exception", "9", "--fault-at", "39"}, "2=77",
                  "write register 2 = 77: the controller answered with exception 9, not "
                  "confirmed, status -1",
                  4},
        // The echo as it should be, but from another address: address 0,
        // broadcast, gets through libmodbus's receive.
        WriteCase{"SingleEchoedFromAddress0", {"--reply-from", "0", "--fault-at", "39"}, "2=77",
                  "write register 2 = 77: failed (Response not from requested slave), not "
                  "confirmed, status -1",
                  4},
        WriteCase{"MultipleEchoedFromAddress0", {"--reply-from", "0", "--fault-at", "39"},
                  "1=5,6,7",
                  "write registers 1 to 3 = 5,6,7: failed (Response not from requested slave), "
                  "not confirmed, status -1",
                  4},
        WriteCase{"EchoedFromAddress2", {"--reply-from", "2", "--fault-at", "39"}, "2=77",
                  "write register 2 = 77: failed (Response not from requested slave), not "
                  "confirmed, status -1",
                  4},
        WriteCase{"EchoedFromAddress247", {"--reply-from", "247", "--fault-at", "39"}, "1=5,6,7",
                  "write registers 1 to 3 = 5,6,7: failed (Response not from requested slave), "
                  "not confirmed, status -1",
                  4},
        WriteCase{"EchoedFromAddress0x81", {"--reply-from", "129", "--fault-at", "39"}, "2=77",
                  "write register 2 = 77: failed (Response not from requested slave), not "
                  "confirmed, status -1",
                  4}),
    caseName);

TEST(Runner, WrittenRegistersAreReadBackInTheNextRound)
{
    TempDir dir;
    Simulator simulator;
    // The write follows the round of its run, so that run cannot show the new values. The
    // simulator lives on between the two runs and keeps them for the second.
    ASSERT_EQ(runHost({"--controller", simulator.Controller(), "--write", "1=5,6,7"}).exitCode, 0);
    const auto result = runHost({"--controller", simulator.Controller(), "--record-out",
                                 dir / "out.bin"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    qzd470_Data_t record;
    const std::string uploaded = readFile(dir / "out.bin");
    ASSERT_EQ(uploaded.size(), sizeof record);
    std::memcpy(&record, uploaded.data(), sizeof record);
    // hr_0 starts at register 0 and has two bytes per register, so register 1 is at 2, register 2
    // at 4 and register 3 at 6.
    EXPECT_EQ(readRecordWord(record.hr_0 + 2), 5);
    EXPECT_EQ(readRecordWord(record.hr_0 + 4), 6);
    EXPECT_EQ(readRecordWord(record.hr_0 + 6), 7);
}

// failedRound is compared as a whole line, counts as a part of the summary.
struct FaultCase {
    std::string name;
    std::vector<std::string> simulatorOptions;
    std::string failedRound;
    std::string counts;
};

class LineFault : public testing::TestWithParam<FaultCase> {};

TEST_P(LineFault, AbandonsTheRoundAndTheNextRoundCompletes)
{
    const FaultCase& c = GetParam();
    Simulator simulator(c.simulatorOptions);
    const auto result = runHost({"--controller", simulator.Controller(), "--rounds", "2"});
    // One completed round is enough for exit status 0, although the round before it failed.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> out = lines(result.out);
    // The four lines have to follow each other directly: the plug-in's lines around the failed
    // round, and then the next round, complete.
    const std::vector<std::string> expected = {"SPModbus get error", c.failedRound, "rvSize is 0",
                                               "round 2: completed, 38 responses, record uploaded"};
    const auto first = std::find(out.begin(), out.end(), "SPModbus get error");
    // When the first line is not found, the distance is 0 and the test stops here, before a range
    // of four is taken past the end.
    ASSERT_GE(out.end() - first, 4) << result.out;
    EXPECT_EQ(std::vector<std::string>(first, first + 4), expected);
    EXPECT_TRUE(contains(result.out, c.counts)) << result.out;
}

// The failed round ends at its faulty request, and the next takes all 38. With the fault at 20
// that makes 20 + 38 = 58 requests and 57 responses; at 12 it makes 50 and 49. An exception is an
// answer on the line but counts as an error, as does a reply from the wrong address; silence
// counts as a timeout.
INSTANTIATE_TEST_SUITE_P(
    Faults, LineFault,
    testing::Values(
        FaultCase{"SilentController", {"--silent", "--fault-at", "20"},
                  "round 1: failed at request 20 (function 04, address 660, count 24): timeout",
                  "requests 58, responses 57, timeouts 1, errors 0"},
        FaultCase{"ExceptionResponse", {"--exception=4", "--fault-at=12"},
                  "round 1: failed at request 12 (function 03, address 0, count 5): exception 4 "
                  "(Slave device or server failure)",
                  "requests 50, responses 49, timeouts 0, errors 1"},
        FaultCase{"ExceptionLibmodbusHasNoTextFor", {"--exception=9", "--fault-at=12"},
                  "round 1: failed at request 12 (function 03, address 0, count 5): exception 9",
                  "requests 50, responses 49, timeouts 0, errors 1"},
        FaultCase{"ReplyFromAddress0", {"--reply-from", "0", "--fault-at", "20"},
                  "round 1: failed at request 20 (function 04, address 660, count 24): Response "
                  "not from requested slave",
                  "requests 58, responses 57, timeouts 0, errors 1"}),
    caseName);

TEST(Runner, SnapshotAndTraceOfARoundOnTheSimulatedController)
{
    TempDir dir;
    const auto result = runHost({"--snapshot", "-", "--trace", dir / "trace.jsonl"}, dir.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Standard output holds the document alone; the program's lines and
    // the plug-in's go to standard error.
    const Json::Value snapshot = parseJson(result.out);
    EXPECT_TRUE(contains(result.err, "round 1: completed")) << result.err;
    EXPECT_TRUE(contains(result.err, "qzd470::DeviceIoControl 801")) << result.err;
    EXPECT_TRUE(contains(result.err, "summary: ")) << result.err;
    EXPECT_TRUE(snapshot.isObject());
    // The key is not ASCII, so this also shows that such names come through writing and parsing
    // unharmed.
    EXPECT_TRUE(snapshot.isMember("更新时间"));
    EXPECT_TRUE(snapshot["AlertArray"].isObject());

    const std::vector<Json::Value> calls = traceCalls(dir / "trace.jsonl");
    // The next checks read the second and the third call, so a shorter trace has to stop the test.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1]["call"].asString(), "RefreshStatus");
    // Compared as text, to hold the trace's format itself: the call first, then its arguments,
    // without spaces. It is also the first request of the round, coming right after RefreshStatus.
    EXPECT_EQ(lines(readFile(dir / "trace.jsonl"))[2],
              "{\"call\":\"modbus_read_input_bits\",\"args\":[1,1]}");
    EXPECT_EQ(callsNamed(calls, "SaveDeviceHistory").size(), 1u);
}

TEST(Runner, WritesTheTraceOrTheRecordToStandardOutputForADash)
{
    TempDir dir;
    const auto traced = runHost({"--trace", "-"}, dir.Path());
    ASSERT_EQ(traced.exitCode, 0) << traced.err;
    // Every line of standard output must parse as a call, so a line of the log among them would
    // fail here.
    const std::vector<Json::Value> calls = traceCallsIn(traced.out);
    EXPECT_EQ(callsNamed(calls, "SendSP").size(), 1u);
    EXPECT_TRUE(contains(traced.err, "summary: ")) << traced.err;

    const auto recorded = runHost({"--record-out", "-", "--data-id", "4242"}, dir.Path());
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    // The record is binary, so its exact size is the sign that nothing was written before or after
    // it.
    ASSERT_EQ(recorded.out.size(), sizeof(qzd470_Data_t)) << recorded.out.substr(0, 200);
    std::uint32_t dataId = 0;
    std::memcpy(&dataId, recorded.out.data(), sizeof dataId);
    EXPECT_EQ(dataId, 4242u);
    // The dash must not have been taken for a file name in the working directory.
    EXPECT_FALSE(std::filesystem::exists(dir / "-"));
}

// A closed standard error would otherwise be the first descriptor free
// for the kept standard output, and the program's lines would reach it.
TEST(Runner, StandardOutputHoldsTheDocumentAloneWhenStandardErrorIsClosed)
{
    TempDir dir;
    // The shell closes descriptor 2 before the runner starts. The log then has nowhere to go, so
    // result.err has nothing to tell and a failure shows the start of the output instead.
    const auto result =
        runProgram(redirected(command(hostProgram, {"--snapshot", "-"}), "2>&-"), dir.Path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(parseJson(result.out).isMember("AlertArray")) << result.out.substr(0, 200);
}

// A simulated controller serves a discrete input as a line carries it: one
// bit, whatever byte the record file holds for it.
TEST(Runner, SimulatedControllerServesTheRecordsDiscreteInputsAsBits)
{
    TempDir dir;
    // Every byte is 0xFF, also those of the discrete inputs, for which a controller on a line
    // could send no more than a 1.
    writeFile(dir / "served.bin", std::string(sizeof(qzd470_Data_t), '\xFF'));
    const auto result = runHost(
        {"--controller", "sim:" + (dir / "served.bin"), "--record-out", dir / "out.bin"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string uploaded = readFile(dir / "out.bin");
    ASSERT_EQ(uploaded.size(), sizeof(qzd470_Data_t));
    for (const RegionDef& region : requestTable) {
        // Discrete inputs come back as 0x01 per byte; all other regions come back with the bytes
        // of the file, so the narrowing to one bit must not reach them.
        const char served = region.table == ModbusTable::DiscreteInput ? '\x01' : '\xFF';
        EXPECT_EQ(hex(uploaded.substr(region.offset, region.bytes)),
                  hex(std::string(region.bytes, served)))
            << region.name;
    }
}

struct OutcomeCase {
    std::string name;
    std::vector<std::string> simulatorOptions;
    std::vector<std::string> hostOptions;
    int exitCode;
    std::string summary;
};

class RunOutcome : public testing::TestWithParam<OutcomeCase> {};

// The summary comes first, whatever fails after it; a controller that never
// answered has an exit status of its own. Without a completed round the
// outputs that need one are not written: files from an earlier run stay.
TEST_P(RunOutcome, IsSummedUpAndGivesItsExitStatus)
{
    const OutcomeCase& c = GetParam();
    TempDir dir;
    // A text that neither output could have as its content, so a file that was written is easily
    // told from one left alone.
    writeFile(dir / "out.bin", "previous");
    writeFile(dir / "snapshot.json", "previous");
    Simulator simulator(c.simulatorOptions);
    std::vector<std::string> options = {"--controller", simulator.Controller(), "--record-out",
                                        dir / "out.bin", "--snapshot", dir / "snapshot.json"};
    options.insert(options.end(), c.hostOptions.begin(), c.hostOptions.end());
    const auto result = runHost(options);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_TRUE(contains(result.out, c.summary)) << result.out;
    // Both names were there before, so a longer list means that a working file was left behind.
    EXPECT_EQ(filesIn(dir.Path()), (std::vector<std::string>{"out.bin", "snapshot.json"}));
    // The expected summary also chooses the checks: a case with "(completed 0," in it expects the
    // old files, any other the new ones. A new case has to keep that part of the text.
    if (!contains(c.summary, "(completed 0,")) {
        EXPECT_EQ(readFile(dir / "out.bin").size(), sizeof(qzd470_Data_t));
        EXPECT_TRUE(parseJson(readFile(dir / "snapshot.json")).isObject());
        return;
    }
    // Compared with all of standard error: both outputs are named in a single line, and nothing
    // else is said.
    EXPECT_EQ(lines(result.err),
              std::vector<std::string>{"qzd470-host: no round completed: snapshot file " +
                                       (dir / "snapshot.json") + " and record file " +
                                       (dir / "out.bin") + " not written"});
    EXPECT_EQ(readFile(dir / "out.bin"), "previous");
    EXPECT_EQ(readFile(dir / "snapshot.json"), "previous");
}

// ControllerNeverAnswered makes 3 requests, one per failed round and the write; its write is not
// confirmed either, but status 3 goes before 4. Exceptions alone also count as never answered. In
// OnlyAWriteConfirmed the round fails at request 1 and the write, request 2, is answered, which
// gives 1 and not 3. ARoundCompleted makes 1 + 38 = 39 requests.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunOutcome,
    testing::Values(
        OutcomeCase{"ControllerNeverAnswered", {"--silent"}, {"--rounds", "2", "--write", "2=7"}, 3,
                    "summary: rounds 2 (completed 0, failed 2), requests 3, responses 0"},
        OutcomeCase{"OnlyExceptionsCame", {"--exception", "4"}, {}, 3,
                    "summary: rounds 1 (completed 0, failed 1), requests 1, responses 0"},
        OutcomeCase{"OnlyAWriteConfirmed", {"--silent", "--fault-at", "1"}, {"--write", "2=7"}, 1,
                    "summary: rounds 1 (completed 0, failed 1), requests 2, responses 1"},
        OutcomeCase{"ARoundCompleted", {"--silent", "--fault-at", "1"}, {"--rounds", "2"}, 0,
                    "summary: rounds 2 (completed 1, failed 1), requests 39, responses 38"}),
    caseName);

struct OutputFailureCase {
    std::string name;
    std::vector<std::string> options;  // DIR/kept: an output that could be written
    std::string redirection;           // of the program's standard output
    std::string message;
    bool silentController = false;     // polls a simulator that answers nothing
};

class OutputFailure : public testing::TestWithParam<OutputFailureCase> {};

// The outputs are written together: when one fails, a file that could have
// been written stays as it was.
TEST_P(OutputFailure, IsOneLineAndExitStatus1AndNoOtherOutputIsWritten)
{
    const OutputFailureCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "kept", "previous");
    std::vector<std::string> options = c.options;
    // Replaces an option only when it is DIR/kept as a whole, so a case cannot use that mark
    // inside a longer option.
    std::replace(options.begin(), options.end(), std::string("DIR/kept"), dir / "kept");
    // Starts a simulator only for the case that wants one, yet keeps it running until the test
    // ends; declared inside the if, it would be gone before the runner polls it.
    std::optional<Simulator> simulator;
    if (c.silentController) {
        simulator.emplace(std::vector<std::string>{"--silent"});
        options.insert(options.end(), {"--controller", simulator->Controller()});
    }
    const auto result =
        runProgram(redirected(command(hostProgram, options), c.redirection), dir.Path());
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // With an output on standard output the log goes to standard error as well, so the runner's
    // error is picked out by its prefix before it is counted.
    std::vector<std::string> errors;
    for (const std::string& line : lines(result.err))
        if (line.rfind("qzd470-host: ", 0) == 0)
            errors.push_back(line);
    ASSERT_EQ(errors.size(), 1u) << result.err;
    EXPECT_TRUE(contains(errors[0], c.message)) << errors[0];
    EXPECT_EQ(readFile(dir / "kept"), "previous");
    EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string>{"kept"});
}

// /dev/full can be opened, and then every write to it fails for want of space. The failure thus
// comes after the checks of the command line and gives 1, not 2. In two cases the output to be
// kept is the snapshot and in one the record, so neither may be put in place before all the others
// are known to be good.
INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputFailure,
    testing::Values(
        OutputFailureCase{"TraceToAFullDevice", {"--trace", "/dev/full", "--snapshot", "DIR/kept"},
                          "", "cannot write trace file /dev/full: No space left on device"},
        OutputFailureCase{"TraceToAFullStandardOutput", {"--trace", "-", "--snapshot", "DIR/kept"},
                          ">/dev/full",
                          "cannot write trace to standard output: No space left on device"},
        OutputFailureCase{"RecordToAFullDevice",
                          {"--snapshot", "DIR/kept", "--record-out", "/dev/full"}, "",
                          "cannot write record file /dev/full: No space left on device"},
        OutputFailureCase{"SnapshotToAFullStandardOutput",
                          {"--snapshot", "-", "--record-out", "DIR/kept"}, ">/dev/full",
                          "cannot write snapshot to standard output: No space left on device"},
        OutputFailureCase{"LogToAFullStandardOutput", {"--snapshot", "DIR/kept"}, ">/dev/full",
                          "cannot write the log to standard output: No space left on device"},
        // An output not written comes before a controller that never answered.
        OutputFailureCase{"TraceToAFullDeviceWhileTheControllerNeverAnswered",
                          {"--trace", "/dev/full"}, "",
                          "cannot write trace file /dev/full: No space left on device", true}),
    caseName);

// Each output is written to a new file beside its target and renamed into
// place at the end; until then the target is as it was. A link is
// followed, and a replaced file keeps its permissions.
TEST(Runner, OutputsReplaceTheirFilesAtTheEndOfTheRun)
{
    namespace fs = std::filesystem;
    TempDir dir;
    writeFile(dir / "trace.jsonl", "previous");
    // A new file would usually get 0644 under the common umask 022, so 0640 at the end shows that
    // the old permissions were carried over.
    fs::permissions(dir / "trace.jsonl", fs::perms(0640));
    writeFile(dir / "snapshots/real.json", "previous");
    fs::create_symlink("snapshots/real.json", dir / "snapshot.json");
    // --rounds 0 polls until a signal comes, which leaves time to look at the files in the middle
    // of the run.
    ChildProcess host(command(hostProgram, {"--rounds", "0", "--interval", "20", "--trace",
                                            dir / "trace.jsonl", "--snapshot",
                                            dir / "snapshot.json"}),
                      dir.Path());
    std::string line;
    // By the second round's line the first round is over with all it writes, so the look at the
    // trace below would see a file written too early. An empty line means that the output has
    // ended, and the test stops instead of waiting on.
    while (line.rfind("round 2:", 0) != 0) {
        line = host.ReadLine();
        ASSERT_FALSE(line.empty()) << "no second round reported";
    }
    EXPECT_EQ(readFile(dir / "trace.jsonl"), "previous");
    host.Signal(SIGTERM);
    // The outputs go into place as the runner ends, so the files may be read only after Finish has
    // seen it out.
    const auto result = host.Finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(callsNamed(traceCalls(dir / "trace.jsonl"), "SendSP").empty());
    EXPECT_EQ(fs::status(dir / "trace.jsonl").permissions(), fs::perms(0640));
    // The link has to survive and the file behind it to change: a rename onto the link's own name
    // would have put a plain file in its place.
    EXPECT_TRUE(fs::is_symlink(dir / "snapshot.json"));
    EXPECT_TRUE(parseJson(readFile(dir / "snapshots/real.json")).isObject());
    EXPECT_EQ(filesIn(dir.Path()),
              (std::vector<std::string>{"snapshot.json", "snapshots", "trace.jsonl"}));
}

// An output named by a link whose target does not exist yet is made where
// the link leads, and the link stays; each link is read from its folder.
TEST(Runner, AnOutputThroughALinkToNoFileYetIsMadeWhereTheLinkLeads)
{
    namespace fs = std::filesystem;
    TempDir dir;
    fs::create_directories(dir / "records");
    fs::create_directories(dir / "links");
    fs::create_symlink("links/hop", dir / "r.bin");
    // Read from links/, where this link lies, it leads to records/r.bin. Read from the folder of
    // the first link, it would lead out of the test's directory.
    fs::create_symlink("../records/r.bin", dir / "links/hop");
    const auto result = runHost({"--record-out", dir / "r.bin"}, dir.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(dir / "r.bin"));
    EXPECT_TRUE(fs::is_symlink(dir / "links/hop"));
    EXPECT_EQ(readFile(dir / "records/r.bin").size(), sizeof(qzd470_Data_t));
    // Also shows that the working file, which is made beside the final target, has been renamed
    // and not copied.
    EXPECT_EQ(filesIn(dir / "records"), std::vector<std::string>{"r.bin"});
    EXPECT_EQ(filesIn(dir.Path()), (std::vector<std::string>{"links", "r.bin", "records"}));
}

// why is the system's own text for the failed rename, which ends the runner's message.
struct SpoiledOutputCase {
    std::string name;
    void (*spoil)(const TempDir& dir);  // the folder late/ and the trace in it
    std::string why;
};

class OutputSpoiledDuringTheRun : public testing::TestWithParam<SpoiledOutputCase> {};

// The trace, renamed last, can no longer go into place at the end: the
// outputs renamed before it stay as they were too.
TEST_P(OutputSpoiledDuringTheRun, ReplacesNoFile)
{
    TempDir dir;
    writeFile(dir / "kept/snapshot.json", "previous");
    writeFile(dir / "kept/out.bin", "previous");
    writeFile(dir / "late/trace.jsonl", "previous");
    // The trace has a folder to itself, so spoiling it leaves the other two outputs with nothing
    // wrong of their own.
    ChildProcess host(command(hostProgram, {"--rounds", "0", "--interval", "20", "--snapshot",
                                            dir / "kept/snapshot.json", "--record-out",
                                            dir / "kept/out.bin", "--trace",
                                            dir / "late/trace.jsonl"}),
                      dir.Path());
    // A reported round means that the runner is past its checks at the start. Spoiled any sooner,
    // the trace could be refused there, with exit status 2 and another message.
    ASSERT_TRUE(awaitLine(host, "round 1: "));
    GetParam().spoil(dir);
    host.Signal(SIGTERM);
    const auto result = host.Finish();
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const std::vector<std::string> err = lines(result.err);
    ASSERT_EQ(err.size(), 1u) << result.err;
    EXPECT_EQ(err[0].rfind("qzd470-host: cannot write trace file " + (dir / "late/trace.jsonl") +
                               ": cannot rename ",
                           0),
              0u)
        << err[0];
    EXPECT_TRUE(contains(err[0], " into place: " + GetParam().why)) << err[0];
    // Compared inside EXPECT_TRUE, so that a failure names the file and does not print a whole
    // record or snapshot.
    for (const char* kept : {"kept/snapshot.json", "kept/out.bin"})
        EXPECT_TRUE(readFile(dir / kept) == "previous") << kept << " was replaced";
    EXPECT_EQ(filesIn(dir / "kept"), (std::vector<std::string>{"out.bin", "snapshot.json"}));
    // In the case FolderRemoved there is nothing left to list. In the other the folder may hold
    // the directory made in the trace's place, but no working file.
    if (std::filesystem::exists(dir / "late")) {
        EXPECT_EQ(filesIn(dir / "late"), std::vector<std::string>{"trace.jsonl"});
    }
}

// Removing the folder takes the working file with it, so the rename finds no source. A directory
// under the trace's name cannot be replaced by a file, so there the rename fails at its target.
INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputSpoiledDuringTheRun,
    testing::Values(
        SpoiledOutputCase{"FolderRemoved",
                          [](const TempDir& dir) { std::filesystem::remove_all(dir / "late"); },
                          "No such file or directory"},
        SpoiledOutputCase{"TargetMadeADirectory",
                          [](const TempDir& dir) {
                              std::filesystem::remove(dir / "late/trace.jsonl");
                              std::filesystem::create_directory(dir / "late/trace.jsonl");
                          },
                          "Is a directory"}),
    caseName);

// A file size limit makes the trace fail after a few rounds, as a disk that
// fills up does. Standard error goes into standard output, so that the
// order of the lines shows when the failure was said.
TEST(Runner, ATraceThatFailsDuringTheRunIsSaidAtOnceAndEndsTheRunAfterItsRound)
{
    TempDir dir;
    const std::string trace = dir / "trace.jsonl";
    // Past the limit a program is sent SIGXFSZ, which would end it. The shell ignores that signal,
    // and the program it starts inherits this, so the write fails with "File too large" instead.
    const auto result = runProgram(
        redirected(command(hostProgram, {"--rounds", "0", "--interval", "0", "--trace", trace}),
                   "2>&1", "trap '' XFSZ; ulimit -f 64; "),
        dir.Path());
    EXPECT_EQ(result.exitCode, 1);
    // The plug-in writes in between, so the runner's lines are picked out by how they start; only
    // their order among themselves is checked.
    std::vector<std::string> own;  // the runner's lines, not the plug-in's
    for (const std::string& line : lines(result.out))
        for (const char* start : {"round ", "the run ends: ", "summary: ", "qzd470-host: "})
            if (line.rfind(start, 0) == 0)
                own.push_back(line);
    const std::string failure = "qzd470-host: cannot write trace file " + trace + ": File too large";
    const auto said = std::find(own.begin(), own.end(), failure);
    // Exactly four lines are left from the failure on: the failure, the round under way, the
    // reason for the end and the summary. A failure never said gives 0, and one said twice gives
    // more than 4.
    ASSERT_EQ(own.end() - said, 4) << result.out;
    // The number depends on how fast the trace grows, so it is read from the line: in "round 12:
    // completed" the colon is at 8, and the 2 characters from 6 on are "12".
    const std::string round = said[1].substr(6, said[1].find(':') - 6);
    EXPECT_EQ(said[1], "round " + round + ": completed, 38 responses, record uploaded");
    EXPECT_EQ(said[2], "the run ends: trace file " + trace + " cannot be written");
    // The last round's number is also the count of completed rounds: the failed trace ends the run
    // but makes no round fail.
    EXPECT_EQ(said[3].rfind("summary: rounds " + round + " (completed " + round + ", failed 0)", 0),
              0u)
        << said[3];
    // There was no trace before the run, and none may be left by it, not even the part that fitted
    // under the limit.
    EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string>{});
}

TEST(Runner, RestoresTheCachedRecordBeforePolling)
{
    TempDir dir;
    std::string cached = patternRecord(5);
    const std::uint32_t cachedId = 77;
    // Puts a known data id over the first four bytes of the pattern; it is part of what the first
    // upload is compared with.
    std::memcpy(cached.data(), &cachedId, sizeof cachedId);
    writeFile(dir / "cache.bin", cached);
    const auto result = runHost({"--cache", dir / "cache.bin", "--trace", dir / "trace.jsonl"},
                                dir.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "cached record restored")) << result.out;
    const std::vector<Json::Value> calls = traceCalls(dir / "trace.jsonl");
    // Looks for the first upload in the trace. The assertion after the loop stops the test when
    // there is none, before the index is used.
    std::size_t upload = 0;
    while (upload < calls.size() && calls[upload]["call"].asString() != "SendSP")
        ++upload;
    ASSERT_LT(upload, calls.size());
    // A round calls RefreshStatus before its requests, so an upload with none before it comes from
    // the cache file and not from polling.
    EXPECT_TRUE(callsNamed({calls.begin(), calls.begin() + upload}, "RefreshStatus").empty());
    // Everything but the round time, which the restore stamps anew.
    const std::size_t stamped = 2 * offsetof(qzd470_Data_t, updateTime);
    // The trace has two hex digits per byte, which is why the offset of updateTime was doubled.
    EXPECT_EQ(calls[upload]["args"][1].asString().substr(0, stamped),
              hex(cached).substr(0, stamped));
}

class StopSignal : public testing::TestWithParam<int> {};

// The stop comes while the runner waits out a long interval, and ends the
// wait.
TEST_P(StopSignal, EndsTheRunWithASummary)
{
    TempDir dir;
    ChildProcess host(command(hostProgram, {"--rounds", "0", "--interval", "60000"}), dir.Path());
    std::string line;
    // The runner goes into its wait of 60 seconds only after the first round, so the signal must
    // not be sent before that round is reported.
    while (line.rfind("round 1:", 0) != 0) {
        line = host.ReadLine();
        ASSERT_FALSE(line.empty()) << "no round reported";
    }
    const auto stopped = Clock::now();
    host.Signal(GetParam());
    const auto result = host.Finish();
    // Far below the 60 seconds of the interval, so a runner that waits the interval out before it
    // stops cannot pass, while a slow machine still can.
    EXPECT_LT(msSince(stopped), 10000);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "summary: rounds ")) << result.out;
}

// The names come from the lambda, as gtest would otherwise just number the two cases.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// The runner polling back to back with its standard output left unread,
// once the pipe is full and a line waits to be written into it: full once
// nothing more has come for half a second. False when output kept coming.
bool stalledOnItsOutput(ChildProcess& host)
{
    // A small pipe fills after a few rounds, which keeps the wait short.
    host.LimitOutputPipe(4096);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    auto quietSince = Clock::now();
    // A runner that has not yet written is quiet too, so an empty pipe never counts as full. If
    // the count goes from 0 to 4050 and stays there for 500 ms, the loop ends and the answer is
    // true.
    for (std::size_t unread = 0; unread == 0 || msSince(quietSince) < 500;) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Any change of the count starts the half second anew, so a pause between two lines is not
        // taken for a full pipe.
        if (const std::size_t now = host.UnreadOutput(); now != unread) {
            unread = now;
            quietSince = Clock::now();
        }
    }
    return true;
}

// Long enough for a stop to reach the runner in its write.
constexpr std::chrono::milliseconds stopTaken(500);

// The stop comes while a line waits to be written, and loses no line.
TEST(Runner, AStopWhileStandardOutputIsFullLosesNoLine)
{
    TempDir dir;
    ChildProcess host(command(hostProgram, {"--rounds", "0", "--interval", "0"}), dir.Path());
    ASSERT_TRUE(stalledOnItsOutput(host)) << "the runner's output kept coming";
    // The runner is blocked in a write at this point, so the signal interrupts that write and not
    // a wait between rounds.
    host.Signal(SIGTERM);
    // Read sooner, and the write could end before the signal is handled.
    std::this_thread::sleep_for(stopTaken);
    // Finish reads the pipe empty, which lets the blocked write and the summary after it go
    // through.
    const auto result = host.Finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> out = lines(result.out);
    // Every round has its line, in order, and the summary counts them.
    int reported = 0;
    for (const std::string& line : out) {
        if (line.rfind("round ", 0) == 0) {
            // The counter moves on by one for each line of a round, so a line lost or written
            // twice shows as a number that does not fit, here and in the lines after it.
            EXPECT_EQ(line.rfind("round " + std::to_string(++reported) + ": ", 0), 0u) << line;
        }
    }
    ASSERT_FALSE(out.empty());
    // The summary has to be the last line, and its count has to equal the lines found, so the
    // round whose line was held up is neither lost nor left out of the count.
    EXPECT_EQ(out.back().rfind("summary: rounds " + std::to_string(reported) + " (", 0), 0u)
        << out.back();
}

// The first stop waits for the line being written, the second does not:
// it ends the program at once, by its signal, and replaces no output.
TEST(Runner, ASecondStopWhileStandardOutputIsFullEndsTheProgramAtOnce)
{
    TempDir dir;
    writeFile(dir / "snapshot.json", "previous");
    ChildProcess host(command(hostProgram, {"--rounds", "0", "--interval", "0", "--snapshot",
                                            dir / "snapshot.json"}),
                      dir.Path());
    ASSERT_TRUE(stalledOnItsOutput(host)) << "the runner's output kept coming";
    host.Signal(SIGTERM);
    // Two equal signals sent at once can merge into one while the first is still pending. The
    // pause lets the runner take the first, so that the next really is a second one.
    std::this_thread::sleep_for(stopTaken);
    host.Signal(SIGTERM);
    // Reading lets a runner still there go on, and end as after one stop.
    const auto result = host.Finish();
    // The program must have been ended by SIGTERM itself; an exit status would mean that it went
    // through its orderly end.
    EXPECT_EQ(result.signal, SIGTERM) << "exit status " << result.exitCode;
    EXPECT_TRUE(readFile(dir / "snapshot.json") == "previous") << "the snapshot was replaced";
    // Even on this abrupt end no working file of the snapshot may stay beside the old one.
    EXPECT_EQ(filesIn(dir.Path()), std::vector<std::string>{"snapshot.json"});
}

// A finite run ends with its last round: no interval is waited after it.
TEST(Runner, AFiniteRunEndsWithItsLastRound)
{
    TempDir dir;
    const auto start = Clock::now();
    const auto result =
        runProgram(command(hostProgram, {"--rounds", "1", "--interval", "30000"}), dir.Path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Half the interval of 30 seconds: one needless wait after the round would go past it, while
    // the round itself has ample time.
    EXPECT_LT(msSince(start), 15000);
}

// The parameter is the path of the program, so the runner and the simulator are held to the same
// form of help.
class Help : public testing::TestWithParam<std::string> {};

TEST_P(Help, DescribesTheOptionsAndTheExitStatuses)
{
    for (const char* option : {"-h", "--help"}) {
        const auto result = runProgram(command(GetParam(), {option}));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out.rfind("usage: ", 0), 0u) << result.out;
        EXPECT_TRUE(contains(result.out, "-h [ --help ]")) << result.out;
        // The line break and the indent belong to the check: the list of statuses has to start
        // with 0 on a line of its own.
        EXPECT_TRUE(contains(result.out, "exit status:\n  0 ")) << result.out;
    }
}

// The exit statuses are wrapped as the options are.
TEST_P(Help, FitsIn80Columns)
{
    const auto result = runProgram(command(GetParam(), {"--help"}));
    // size counts bytes, which equals the columns as long as the help is plain ASCII; a line of
    // exactly 80 still passes.
    for (const std::string& line : lines(result.out))
        EXPECT_LE(line.size(), 80u) << line;
}

INSTANTIATE_TEST_SUITE_P(Programs, Help, testing::Values(hostProgram, simProgram),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return std::string(info.param == hostProgram ? "Host" : "Simulator");
                         });

struct ExampleCase {
    std::string name;
    std::string settings;
    // Also chooses the signal map: the two cases of mode 1 share one settings file and differ in
    // this number alone, which leads one to a YAML map and the other to an INI map.
    std::string dataId;
};

class Example : public testing::TestWithParam<ExampleCase> {};

TEST_P(Example, SettingsAndSignalMapsRunARound)
{
    const ExampleCase& c = GetParam();
    TempDir dir;
    // The examples folder is the working directory, so that its signal maps are found, while the
    // trace goes to the temporary directory and leaves the examples as they are.
    const auto result = runHost({"--workdir", examplesDir, "--settings",
                                 examplesDir + "/" + c.settings, "--data-id", c.dataId, "--trace",
                                 dir / "trace.jsonl"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "round 1: completed")) << result.out;
    // In mode 1 the signal map names the alarm signals reported each round.
    if (c.settings == "settings-mode1.json" && signalMapReaderIsBuilt(result.out)) {
        // A map that was silently passed over would still let the round complete, so the alarm
        // checks in the trace are the evidence that it was read.
        EXPECT_FALSE(callsNamed(traceCalls(dir / "trace.jsonl"), "CheckThresholdBool").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, Example,
                         testing::Values(ExampleCase{"Mode1Yaml", "settings-mode1.json", "1"},
                                         ExampleCase{"Mode1Ini", "settings-mode1.json", "2"},
                                         ExampleCase{"Mode3", "settings-mode3.json", "3"},
                                         ExampleCase{"Mode5", "settings-mode5.json", "5"}),
                         caseName);

}  // namespace
