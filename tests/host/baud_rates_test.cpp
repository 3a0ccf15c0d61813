#include <termios.h>

#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <modbus.h>

#include "host/baud_rates.h"
#include "host/sim/pseudo_terminal.h"

namespace {

// libmodbus falls back to 9600 for a speed it does not know: a rate of the
// list that it does not know would show as a second line at 9600.
TEST(BaudRates, EachIsSetOnTheLineAsASpeedOfItsOwn)
{
    if (!std::string(QZD470_PROGRAM_EMULATOR).empty())
        GTEST_SKIP() << "qemu-arm passes only the speeds up to 460800 to the terminal";
    const PseudoTerminal terminal;
    std::set<speed_t> speeds;
    for (const int rate : baudRates) {
        modbus_t* line = modbus_new_rtu(terminal.SlaveName().c_str(), rate, 'N', 8, 1);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(modbus_connect(line), 0) << rate << ": " << modbus_strerror(errno);
        termios settings{};
        EXPECT_EQ(tcgetattr(modbus_get_socket(line), &settings), 0);
        speeds.insert(cfgetospeed(&settings));
        modbus_close(line);
        modbus_free(line);
    }
    EXPECT_EQ(speeds.size(), std::size(baudRates));
}

// Linux has a 2000000 but libmodbus does not set it.
TEST(BaudRates, OthersAreRefused)
{
    for (const long long rate : {0LL, -9600LL, 9601LL, 12345LL, 2000000LL})
        EXPECT_FALSE(isBaudRate(rate)) << rate;
    EXPECT_TRUE(isBaudRate(9600));
    EXPECT_EQ(baudRateList().substr(0, 20), "110, 300, 600, 1200,");
}

}  // namespace
