/*
 * Pins the exact text that traceLine makes of a HostCall: one compact JSON object, with the
 * arguments in the order in which they were given.
 */
#include <gtest/gtest.h>

#include "host/runner/trace.h"

namespace {

TEST(TraceLine, HasTheCallFirstAndItsArgumentsInSignatureOrder)
{
    const HostCall call{"CheckThresholdBool",
                        {hostNumber(2), hostText("id"), hostText("id"), hostText("name"),
                         hostText("name"), hostFlag(true), hostNumber(1)}};
    EXPECT_EQ(
        traceLine(call),
        "{\"call\":\"CheckThresholdBool\",\"args\":[2,\"id\",\"id\",\"name\",\"name\",true,1]}");
}

TEST(TraceLine, WritesEveryKindOfArgument)
{
    // Bytes become lower-case hex with leading zeros kept, hence "00ab7f".
    const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
    // The number needs more than 32 bits. In the text the quote is escaped, while the Chinese
    // characters stay as they are.
    const HostCall call{
        "Any",
        {hostBytes(bytes, sizeof bytes), hostNone(), hostReal(0.5), hostText("告警\"x"),
         HostArg(std::in_place_type<HostWords>, HostWords{5, 65535}), hostNumber(-4294967296)}};
    EXPECT_EQ(
        traceLine(call),
        "{\"call\":\"Any\",\"args\":[\"00ab7f\",null,0.5,\"告警\\\"x\",[5,65535],-4294967296]}");
}

TEST(TraceLine, OfACallWithoutArgumentsHasAnEmptyList)
{
    EXPECT_EQ(traceLine({"Reset", {}}), "{\"call\":\"Reset\",\"args\":[]}");
}

}  // namespace
