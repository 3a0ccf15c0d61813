/*
 * Requests the snapshot's address through code 803 and checks that exactly one pointer of the
 * platform's size is written.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "support/device_probe.h"

namespace {

// The unit is 32-bit ARM; the build machine is 64-bit.
#if defined(__arm__)
constexpr std::size_t platformPointerSize = 4;
#else
constexpr std::size_t platformPointerSize = 8;
#endif

TEST(PointerSize, Code803HandsOutOnePointerOfThePlatformsSize)
{
    // Stops the build when the pointer size is not the assumed one; the memcpy into handedOut
    // below relies on the two being equal.
    static_assert(sizeof(void*) == platformPointerSize, "built for the platform it claims");
    HostedDevice hosted;
    const unsigned char untouched = 0xA5;
    unsigned char out[16];
    std::memset(out, untouched, sizeof out);
    int outRet = -1;
    int result = -1;
    capturedOutput([&] {
        result = hosted.device.DeviceIoControl(IOCTL_GET_JSON_VALUE, nullptr, 0, out,
                                               sizeof out, outRet);
    });

    EXPECT_EQ(result, 0);
    EXPECT_EQ(outRet, static_cast<int>(platformPointerSize));
    const Json::Value* handedOut = nullptr;
    std::memcpy(&handedOut, out, platformPointerSize);
    EXPECT_EQ(handedOut, &hosted.device.jsonData_);
    // With 8-byte pointers, bytes 8 to 15 must keep the fill.
    for (std::size_t i = platformPointerSize; i < sizeof out; ++i)
        EXPECT_EQ(out[i], untouched) << "byte " << i << " past the pointer";
}

}  // namespace
