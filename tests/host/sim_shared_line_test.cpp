// qzd470-sim on a line it shares with other slaves: a frame for another
// slave, and that slave's reply if one follows, is passed over, and the
// simulator's own next request is answered at once.

#include <modbus.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runner_fixture.h"

namespace {

using Line = std::unique_ptr<modbus_t, void (*)(modbus_t*)>;

// The simulator's line opened as a master opens it.
Line openMaster(const std::string& device)
{
    Line line(modbus_new_rtu(device.c_str(), 9600, 'N', 8, 1), [](modbus_t* ctx) {
        modbus_close(ctx);
        modbus_free(ctx);
    });
    EXPECT_TRUE(line && modbus_connect(line.get()) == 0)
        << "cannot open " << device << ": " << modbus_strerror(errno);
    return line;
}

void setTimeout(modbus_t* line, int ms)
{
    modbus_set_response_timeout(line, ms / 1000, static_cast<std::uint32_t>(ms % 1000) * 1000);
}

// A read for another slave, which nobody on this line answers.
void readForSlave2(modbus_t* line)
{
    std::uint16_t words[3];
    modbus_set_slave(line, 2);
    setTimeout(line, 200);
    EXPECT_EQ(modbus_read_registers(line, 100, 3, words), -1) << "slave 2 is not there";
}

// Holding registers 100 to 102 of slave 1: the built-in pattern, where
// holding register a reads a. Empty when no answer came.
std::vector<std::uint16_t> readForSlave1(modbus_t* line, int timeoutMs = 2000)
{
    std::uint16_t words[3];
    modbus_set_slave(line, 1);
    setTimeout(line, timeoutMs);
    if (modbus_read_registers(line, 100, 3, words) != 3)
        return {};
    return {words, words + 3};
}

const std::vector<std::uint16_t> pattern = {100, 101, 102};

// Sends a frame as another slave or its master would, CRC added.
void sendFrame(modbus_t* line, std::vector<std::uint8_t> frame)
{
    ASSERT_GT(modbus_send_raw_request(line, frame.data(), static_cast<int>(frame.size())), 0);
}

TEST(SimSharedLine, AnswersAtOnceAfterARequestForAnotherSlave)
{
    Simulator simulator;
    const Line line = openMaster(simulator.device);
    ASSERT_TRUE(line);

    readForSlave2(line.get());
    EXPECT_EQ(readForSlave1(line.get()), pattern) << "the request right after";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(readForSlave1(line.get()), pattern) << "the request 0.1 s after";
}

TEST(SimSharedLine, PassesOverAnotherSlavesRequestsAndReplies)
{
    Simulator simulator;
    const Line line = openMaster(simulator.device);
    ASSERT_TRUE(line);

    // Slave 2 is written two registers and echoes the write, then reads
    // four registers whose eight bytes happen to be a whole request for
    // slave 1: write 7 to register 100. Sent at once, the frames reach the
    // simulator together.
    sendFrame(line.get(), {2, 0x10, 0x00, 0x64, 0x00, 0x02, 0x04, 0x00, 0x01, 0x00, 0x02});
    sendFrame(line.get(), {2, 0x10, 0x00, 0x64, 0x00, 0x02});
    sendFrame(line.get(), {2, 0x03, 0x00, 0x64, 0x00, 0x04});
    sendFrame(line.get(), {2, 0x03, 0x08, 0x01, 0x06, 0x00, 0x64, 0x00, 0x07, 0x89, 0xD7});
    EXPECT_EQ(readForSlave1(line.get()), pattern) << "nothing answered or written but this";
}

TEST(SimSharedLine, CountsOnlyItsOwnRequestsForAFault)
{
    Simulator simulator({"--silent", "--fault-at", "2"});
    const Line line = openMaster(simulator.device);
    ASSERT_TRUE(line);

    readForSlave2(line.get());
    EXPECT_EQ(readForSlave1(line.get()), pattern) << "its first request";
    readForSlave2(line.get());
    EXPECT_EQ(readForSlave1(line.get(), 300), std::vector<std::uint16_t>{})
        << "its second request, the one left unanswered";
    EXPECT_EQ(readForSlave1(line.get()), pattern) << "its third request";
}

}  // namespace
