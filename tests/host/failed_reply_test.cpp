#include <cerrno>
#include <string>

#include <gtest/gtest.h>
#include <modbus.h>

#include "host/failed_reply.h"

namespace {

struct ExceptionCase {
    int code;
    std::string error;
    int exception;  // as the reply carries it
};

// Whatever code a controller's exception response holds, a write's as a
// read's. Above 11, the base and the code would make libmodbus's own errors
// (12 a bad CRC, 13 bad data, 17 another slave's reply), not exceptions.
TEST(FailedReply, SaysWhichExceptionCameOrThatItsCodeIsNone)
{
    const ExceptionCase cases[] = {
        {3, "exception 3 (Illegal data value)", 3},
        {9, "exception 9", 9},
        {11, "exception 11 (Target device failed to respond)", 11},
        {0, "Invalid exception code", 0},
        {12, "Invalid exception code", 0},
        {13, "Invalid exception code", 0},
        {17, "Invalid exception code", 0},
        {255, "Invalid exception code", 0},
    };
    for (const ExceptionCase& c : cases) {
        const ModbusReply reply = failedReply(exceptionResponseError(c.code));
        EXPECT_EQ(reply.error, c.error) << c.code;
        EXPECT_EQ(reply.exception, c.exception) << c.code;
        EXPECT_FALSE(reply.ok || reply.timedOut) << c.code;
    }
}

// A read's exception response with code 0, as libmodbus gives it.
TEST(FailedReply, OfAReadAnsweredWithCode0IsNoException)
{
    const ModbusReply reply = failedReply(MODBUS_ENOBASE);
    EXPECT_EQ(reply.error, "Invalid exception code");
    EXPECT_EQ(reply.exception, 0);
}

TEST(FailedReply, OfATimeoutOrABadReplyIsNoException)
{
    const ModbusReply timedOut = failedReply(ETIMEDOUT);
    EXPECT_TRUE(timedOut.timedOut);
    EXPECT_EQ(timedOut.error, "timeout");
    const ModbusReply fromAnother = failedReply(EMBBADSLAVE);
    EXPECT_FALSE(fromAnother.timedOut);
    EXPECT_EQ(fromAnother.error, "Response not from requested slave");
    EXPECT_EQ(fromAnother.exception, 0);
}

}  // namespace
