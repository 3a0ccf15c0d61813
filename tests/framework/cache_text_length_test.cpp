#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "support/round_driver.h"

namespace {

#if defined(__GLIBCXX__)
// Sets a text's length without writing its characters, so that a text of
// more than 4 GiB costs address space, not memory. libstdc++ keeps the
// length in a private member; an explicit instantiation may name it.
template <void (std::string::*SetLength)(std::string::size_type)>
struct UnwrittenLength {
    friend void setLengthUnwritten(std::string& text, std::string::size_type length)
    {
        (text.*SetLength)(length);
    }
};
template struct UnwrittenLength<&std::string::_M_set_length>;
void setLengthUnwritten(std::string& text, std::string::size_type length);
#endif

// Whether the machine has the memory to reserve this much without the
// kernel refusing it.
bool roomFor(std::uint64_t bytes)
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 &&
           static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) > bytes;
}

// An int cut from this length is the record's length: only the first
// 1218 bytes would be restored.
TEST(CacheTextLength, ATextLongerThanAnIntIsNoRecord)
{
#if !defined(__GLIBCXX__)
    GTEST_SKIP() << "needs libstdc++ to make a long text cheaply";
#else
    const std::uint64_t length = (std::uint64_t{1} << 32) + sizeof(qzd470_Data_t);
    if (length > std::string().max_size())
        GTEST_SKIP() << "no text is this long on this build";
    if (!roomFor(length))
        GTEST_SKIP() << "not enough memory to reserve a text this long";
    std::string cached;
    try {
        cached.reserve(static_cast<std::string::size_type>(length));
    } catch (const std::bad_alloc&) {
        GTEST_SKIP() << "a text this long cannot be reserved";
    }
    setLengthUnwritten(cached, static_cast<std::string::size_type>(length));
    std::memset(&cached[0], 0x5A, sizeof(qzd470_Data_t));

    HostedDevice hosted;
    bool restored = true;
    capturedOutput([&] { restored = hosted.device.LoadFromCache(cached); });
    EXPECT_FALSE(restored);
    EXPECT_FALSE(hosted.device.dataReady_);
    EXPECT_TRUE(hosted.controller->calls.empty());
    const qzd470_Data_t zero{};
    EXPECT_EQ(std::memcmp(&hosted.device.record_, &zero, sizeof zero), 0);
#endif
}

}  // namespace
