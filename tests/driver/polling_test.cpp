/*
 * Runs poll rounds of a hosted device against a simulated controller and checks the requests made,
 * where the responses land in the record and how a round ends or is broken off. RefreshStatus
 * issues the first request; each response delivered is stored by the current pollState_ and leads
 * to the next request, until the last one ends the round with an upload. Replies to register
 * writes arrive through the same delivery calls, and pollState_ alone tells the device which kind
 * it has. Tests that interrupt a round therefore deliver responses one by one and drop what is
 * still pending.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "support/read_service.h"
#include "support/round_driver.h"

namespace {

struct PollingFixture : testing::Test {
    // A round from RefreshStatus to the last response; returns what each
    // response's process_payload returned.
    std::vector<int> Round()
    {
        // Filled inside the capture, since the device prints while it works, and returned once the
        // capture is over.
        std::vector<int> results;
        capturedOutput([&] {
            EXPECT_EQ(hosted.device.RefreshStatus(), 1);
            results = answerAll(hosted, controller);
        });
        return results;
    }

    // Every region of the record holds what the controller served, read
    // with its table, start and count, in request order.
    void ExpectEveryRegionReadAndStored()
    {
        std::vector<HostCall> reads;
        for (const HostCall& call : hosted.controller->calls)
            if (call.name.rfind("modbus_read", 0) == 0)
                reads.push_back(call);
        // Guards the indexing below: with fewer reads than regions the loop would run past the end
        // of the vector.
        ASSERT_EQ(reads.size(), requestCount);
        for (std::size_t k = 0; k < requestCount; ++k) {
            const RegionDef& region = requestTable[k];
            EXPECT_EQ(reads[k].name, readServiceOf(region.table)) << region.name;
            EXPECT_EQ(numberArg(reads[k], 0), region.start) << region.name;
            EXPECT_EQ(numberArg(reads[k], 1), region.count) << region.name;
            // Both sides are compared as raw bytes over the region's full size, which covers bit
            // and register regions alike.
            const unsigned char* stored = recordBytes(hosted.device.record_) + region.offset;
            const unsigned char* served = controller.ImageOf(region);
            EXPECT_EQ(std::vector<std::uint8_t>(stored, stored + region.bytes),
                      std::vector<std::uint8_t>(served, served + region.bytes))
                << region.name;
        }
    }

    HostedDevice hosted;
    SimulatedController controller;
};

TEST_F(PollingFixture, FullRoundReadsEveryRegionIntoItsPlaceAndEndsOnce)
{
    const std::vector<int> results = Round();
    ASSERT_EQ(results.size(), 38u);
    // Each response but the last returns 1, for more to come; end() - 1 leaves out the final one,
    // which returns 0.
    EXPECT_EQ(std::count(results.begin(), results.end() - 1, 1), 37);
    EXPECT_EQ(results.back(), 0);
    // The state is not reset when a round ends. It stays on the last region until the next
    // RefreshStatus or control request.
    EXPECT_EQ(hosted.device.pollState_, POLL_STATE_LAST);

    ExpectEveryRegionReadAndStored();
    EXPECT_EQ(callsNamed(*hosted.controller, "SendSP").size(), 1u);
    EXPECT_EQ(callsNamed(*hosted.controller, "RefreshStatus").size(), 1u);
    // Input register 1513 (pattern value 1513) at bytes 727 and 728.
    EXPECT_EQ(readRecordWord(recordBytes(hosted.device.record_) + 727), 1513);
}

TEST_F(PollingFixture, ResponseDuringTheRequestCallFindsTheNextState)
{
    // A host may answer inside the request call. The device must have moved
    // to the next state by then; if it had not, it would store the response
    // in the previous region and ask again, so answers stop after a round's.
    std::size_t answered = 0;
    // Delivering a reply makes the device issue its next request, which enters this function
    // again, so the whole round runs nested inside the one RefreshStatus call.
    hosted.controller->answerAtOnce = [&](SPModbus& device, const ModbusRequest& request) {
        if (answered == requestCount)
            return false;
        // Counted before the delivery: the nested calls have to see the new count, or the limit
        // above would never stop them.
        ++answered;
        deliverReply(device, request, controller.Transact(request));
        return true;
    };
    capturedOutput([&] { EXPECT_EQ(hosted.device.RefreshStatus(), 1); });
    EXPECT_EQ(answered, requestCount);
    EXPECT_TRUE(hosted.controller->pending.empty());
    ExpectEveryRegionReadAndStored();
    EXPECT_EQ(callsNamed(*hosted.controller, "SendSP").size(), 1u);
}

TEST_F(PollingFixture, ResponseAfterTheLastStoresAndEndsTheRoundAgain)
{
    Round();
    // The state is still that of the last region, so this word lands in ir_1770, where it reads as
    // -1 when taken as signed, and the round's end runs a second time.
    const std::uint16_t word = 0xFFFF;
    EXPECT_EQ(capturedOutput([&] {
                  EXPECT_EQ(hosted.device.deliver_registers(SPModbus::tab_input_registers, &word, 1), 0);
              }),
              "rvSize is 0\n");
    EXPECT_EQ(readRecordWord(hosted.device.record_.ir_1770), -1);
    EXPECT_EQ(callsNamed(*hosted.controller, "SendSP").size(), 2u);
    EXPECT_EQ(callsNamed(*hosted.controller, "SaveDeviceHistory").size(), 2u);
}

TEST_F(PollingFixture, ShortResponseStillCopiesTheRegionsFullSize)
{
    hosted.device.pollState_ = POLL_STATE_FIRST + 2;  // di_13, 17 inputs
    // Marks the whole table, so that bytes beyond the three delivered bits can be recognised in
    // the record: 1, 0, 1, then 7 up to index 16.
    std::fill(std::begin(hosted.device.bitTable_), std::end(hosted.device.bitTable_), 7);
    const std::uint8_t bits[3] = {1, 0, 1};
    EXPECT_EQ(hosted.device.deliver_bits(SPModbus::tab_input_bits, bits, 3), 1);
    const std::uint8_t* region = hosted.device.record_.di_13;
    EXPECT_EQ(std::vector<std::uint8_t>(region, region + 4), (std::vector<std::uint8_t>{1, 0, 1, 7}));
    EXPECT_EQ(region[16], 7);
    EXPECT_EQ(hosted.device.record_.di_31[0], 0);  // the next region is untouched
    EXPECT_EQ(hosted.device.pollState_, POLL_STATE_FIRST + 3);
}

TEST_F(PollingFixture, RefreshStatusRestartsARoundInProgress)
{
    capturedOutput([&] { hosted.device.RefreshStatus(); });
    XRBController::PendingRequest next{};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(hosted.controller->TakeRequest(next));
        deliverReply(*next.device, next.request, controller.Transact(next.request));
    }
    // Drops the sixth request, which was issued but not answered. If it stayed, its response would
    // be taken for one of the new round and shift the regions.
    hosted.controller->pending.clear();
    const std::vector<int> results = Round();
    EXPECT_EQ(results.size(), 38u);
    // Five answered and a sixth issued before the restart, then a whole round.
    EXPECT_EQ(callsNamed(*hosted.controller, "modbus_read_input_bits").size(), 6u + 11u);
    // The round that was broken off uploads nothing; the single upload belongs to the complete
    // one.
    EXPECT_EQ(callsNamed(*hosted.controller, "SendSP").size(), 1u);
}

TEST_F(PollingFixture, ControlCodeAbandonsTheRoundKeepingWhatItReached)
{
    Round();  // every region now holds the pattern
    // Changed after a full round, so 4242 marks what the second round has read. Register 500 is
    // reached before the interruption and 1770 is not.
    controller.inputRegisters[500] = 4242;
    controller.inputRegisters[1770] = 4242;
    capturedOutput([&] { hosted.device.RefreshStatus(); });
    XRBController::PendingRequest next{};
    for (int i = 0; i < 14; ++i) {  // through ir_500
        ASSERT_TRUE(hosted.controller->TakeRequest(next));
        deliverReply(*next.device, next.request, controller.Transact(next.request));
    }
    hosted.controller->pending.clear();
    const std::uint16_t write[2] = {10, 20};
    int outRet = 0;
    capturedOutput(
        [&] { hosted.device.DeviceIoControl(IOCTL_WRITE_REGISTER, write, 4, nullptr, 0, outRet); });
    // A late read response is taken as the write's reply; no round ends.
    const std::uint16_t late = 20;
    capturedOutput([&] { hosted.device.deliver_registers(SPModbus::tab_input_registers, &late, 1); });
    EXPECT_EQ(hosted.device.ctrlStatus_, CTRL_CONFIRMED);
    EXPECT_EQ(readRecordWord(hosted.device.record_.ir_500), 4242);
    // 1770 % 4 is 2, so 1770 is expected: the first round's value, since the second never got that
    // far.
    EXPECT_EQ(readRecordWord(hosted.device.record_.ir_1770), 1770 % 4 == 0 ? 0 : 1770);
    EXPECT_EQ(callsNamed(*hosted.controller, "SendSP").size(), 1u);
}

struct WriteCase {
    int code;
    std::vector<std::uint16_t> input;  // address or start, then values
    std::vector<std::uint16_t> reply;  // the words the host leaves in the table
    int status;
};

// Each case sends a write, then delivers a reply and checks the status it leads to. The request
// leaves the status pending, whatever the reply will be.
class WriteReplies : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteReplies, ReplySetsTheStatusThenResets)
{
    const WriteCase& c = GetParam();
    HostedDevice hosted;
    int outRet = 0;
    capturedOutput([&] {
        EXPECT_EQ(hosted.device.DeviceIoControl(c.code, c.input.data(),
                                                static_cast<int>(2 * c.input.size()), nullptr, 0,
                                                outRet),
                  0);
    });
    EXPECT_EQ(hosted.device.ctrlStatus_, CTRL_PENDING);
    // The host may read the status as soon as it is told to reset.
    int statusAtReset = 0;
    // Catches the status at the moment of the Reset call; a check afterwards could not tell
    // whether it had been set before or after.
    hosted.controller->onCall = [&](const HostCall& call) {
        if (call.name == "Reset")
            statusAtReset = hosted.device.ctrlStatus_;
    };
    EXPECT_EQ(hosted.device.deliver_registers(SPModbus::tab_registers, c.reply.data(),
                                              static_cast<unsigned int>(c.reply.size())),
              0);
    EXPECT_EQ(hosted.device.ctrlStatus_, c.status);
    EXPECT_EQ(statusAtReset, c.status);
    EXPECT_EQ(hosted.device.pollState_, c.code);
    EXPECT_EQ(hosted.CallNames().back(), "Reset");
}

// A single write is confirmed when the reply repeats the written word, 0 included. A multiple
// write of three values needs 16 and then 3; either word being wrong is enough to leave it
// unconfirmed.
INSTANTIATE_TEST_SUITE_P(
    Writes, WriteReplies,
    testing::Values(WriteCase{IOCTL_WRITE_REGISTER, {100, 65535}, {0xFFFF}, CTRL_CONFIRMED},
                    WriteCase{IOCTL_WRITE_REGISTER, {100, 65535}, {0xFFFE}, CTRL_NOT_CONFIRMED},
                    WriteCase{IOCTL_WRITE_REGISTER, {100, 0}, {0}, CTRL_CONFIRMED},
                    WriteCase{IOCTL_WRITE_REGISTERS, {100, 1, 2, 3}, {16, 3}, CTRL_CONFIRMED},
                    WriteCase{IOCTL_WRITE_REGISTERS, {100, 1, 2, 3}, {15, 3}, CTRL_NOT_CONFIRMED},
                    WriteCase{IOCTL_WRITE_REGISTERS, {100, 1, 2, 3}, {16, 2}, CTRL_NOT_CONFIRMED}));

TEST(PollingStates, ResponsesOutsideATransactionAreIgnored)
{
    // States in which no response is awaited, among them the two JSON request codes. Each gets a
    // new device, so nothing carries over from the one before.
    for (const int state : {0, 10, 49, int{IOCTL_SIGNAL_310}, int{IOCTL_SIGNAL_320}, -1}) {
        HostedDevice hosted;
        hosted.device.pollState_ = state;
        const std::uint16_t word = 1;
        EXPECT_EQ(hosted.device.deliver_registers(SPModbus::tab_registers, &word, 1), 1) << state;
        EXPECT_EQ(hosted.device.ctrlStatus_, CTRL_PENDING) << state;
        EXPECT_EQ(hosted.device.pollState_, state);
        EXPECT_TRUE(hosted.controller->calls.empty()) << state;
        const qzd470_Data_t zero{};
        // Compares the whole record with a zeroed one, so a stray word is found wherever it was
        // stored.
        EXPECT_EQ(std::memcmp(&hosted.device.record_, &zero, sizeof zero), 0) << state;
    }
}

}  // namespace
