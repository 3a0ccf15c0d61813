#include <cstring>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/writer.h>

#include "support/record_writer.h"
#include "support/round_driver.h"
#include "support/scoped_time_zone.h"

namespace {

using boost::posix_time::seconds;
using boost::posix_time::second_clock;

struct ControlFixture : testing::Test {
    // One control call, its output kept; the device's line must come first.
    int Control(int code, const void* in, int inLen, void* out, int outLen)
    {
        int result = 0;
        const std::string text = capturedOutput(
            [&] { result = hosted.device.DeviceIoControl(code, in, inLen, out, outLen, outRet); });
        const std::string line = "qzd470::DeviceIoControl " + std::to_string(code) + "\n";
        // rfind with position 0 matches at the very start only, so the line must come first, while
        // further output may follow it.
        EXPECT_EQ(text.rfind(line, 0), 0u) << text;
        return result;
    }

    // The requests that reached the host's own DeviceIoControl. Each use builds a new vector, so
    // an element has to be copied if it is needed beyond the statement.
    std::vector<HostCall> BaseCalls() const
    {
        return callsNamed(*hosted.controller, "DeviceIoControl");
    }

    HostedDevice hosted;
    // An arbitrary start value that shows whether a request wrote to outRet; a single write leaves
    // it as it was.
    int outRet = 12345;
};

TEST_F(ControlFixture, SingleWriteStartsAndIssuesTheWrite)
{
    // A poll state, as if a round were under way: the write takes the state over without waiting
    // for the round to end.
    hosted.device.pollState_ = 30;
    // Both words are above 32767, so a signed 16-bit conversion on the way to the host would turn
    // them negative.
    const std::uint16_t input[2] = {40001, 65535};
    EXPECT_EQ(Control(IOCTL_WRITE_REGISTER, input, 4, nullptr, 0), 0);
    EXPECT_EQ(hosted.device.pollState_, IOCTL_WRITE_REGISTER);
    EXPECT_EQ(hosted.device.ctrlStatus_, CTRL_PENDING);
    EXPECT_EQ(hosted.device.ctrlExpected_, 65535);
    EXPECT_EQ(hosted.CallNames(), (std::vector<std::string>{"OpenPort", "modbus_write_register"}));
    const HostCall write = hosted.controller->calls.back();
    EXPECT_EQ(numberArg(write, 0), 40001);
    EXPECT_EQ(numberArg(write, 1), 65535);
    EXPECT_EQ(outRet, 12345);
}

TEST_F(ControlFixture, MultipleWriteTakesHalfTheInputLessTheAddress)
{
    // Nine bytes hold 9 / 2 = 4 whole words; the first is the address, which leaves 3 values.
    const unsigned char input[9] = {100, 0, 1, 0, 2, 0, 3, 0, 0xEE};  // odd last byte ignored
    EXPECT_EQ(Control(IOCTL_WRITE_REGISTERS, input + 0, 9, nullptr, 0), 0);
    EXPECT_EQ(hosted.device.pollState_, IOCTL_WRITE_REGISTERS);
    // For this code the expected reply is the number of registers, not a value as with the single
    // write.
    EXPECT_EQ(hosted.device.ctrlExpected_, 3);
    const HostCall write = callsNamed(*hosted.controller, "modbus_write_registers").at(0);
    EXPECT_EQ(numberArg(write, 0), 100);
    EXPECT_EQ(numberArg(write, 1), 3);
    EXPECT_EQ(std::get<HostWords>(write.args[2]), (HostWords{1, 2, 3}));
    EXPECT_TRUE(BaseCalls().empty());
}

// The shortest valid input is 4 bytes, an address and one value. Anything less, negative lengths
// included, is refused before the state, the status or the host is touched, so an earlier result
// stays readable.
TEST_F(ControlFixture, WritesWithTooShortAnInputStartNothing)
{
    const std::uint16_t input[2] = {1, 2};
    hosted.device.pollState_ = 25;
    hosted.device.ctrlStatus_ = CTRL_CONFIRMED;
    for (const int code : {int{IOCTL_WRITE_REGISTER}, int{IOCTL_WRITE_REGISTERS}})
        for (const int inLen : {3, 1, 0, -4}) {
            EXPECT_EQ(Control(code, input, inLen, nullptr, 0), -1) << code << " " << inLen;
            EXPECT_EQ(hosted.device.pollState_, 25);
            EXPECT_EQ(hosted.device.ctrlStatus_, CTRL_CONFIRMED);
        }
    EXPECT_TRUE(hosted.controller->calls.empty());
}

// Texts that parse as the device parses them, comments allowed and any value
// at the root: they reach the base as an object does.
const std::string lenientPayloads[] = {"5", "\"text\"", "/* c */ {}", "// c\n[1]"};

TEST_F(ControlFixture, JsonRequestsParseExactlyTheirBytes)
{
    hosted.controller->baseIoControlResult = 77;
    const std::string text = R"({"a": 1} trailing garbage)";
    EXPECT_EQ(Control(IOCTL_SIGNAL_310, text.data(), 8, nullptr, 0), 77);
    EXPECT_EQ(hosted.device.pollState_, IOCTL_SIGNAL_310);
    EXPECT_EQ(hosted.device.ctrlStatus_, CTRL_PENDING);
    ASSERT_EQ(BaseCalls().size(), 1u);
    EXPECT_EQ(numberArg(BaseCalls()[0], 2), 8);

    // An unterminated buffer: only inLen bytes are read.
    const char unterminated[2] = {'{', '}'};
    EXPECT_EQ(Control(IOCTL_SIGNAL_310, unterminated, 2, nullptr, 0), 77);
    // Cut short of its NUL, the text no longer parses.
    EXPECT_EQ(Control(IOCTL_SIGNAL_310, "[1]", 2, nullptr, 0), -1);
    EXPECT_EQ(Control(IOCTL_SIGNAL_310, "[1]", 3, nullptr, 0), 77);
    for (const int inLen : {int(text.size()), 0, -1}) {
        hosted.device.ctrlStatus_ = CTRL_CONFIRMED;
        EXPECT_EQ(Control(IOCTL_SIGNAL_310, "{no json", inLen < 0 ? inLen : std::min(inLen, 8), nullptr, 0), -1);
        EXPECT_EQ(hosted.device.ctrlStatus_, CTRL_PENDING);
    }
    EXPECT_EQ(BaseCalls().size(), 3u);
    for (const std::string& payload : lenientPayloads)
        EXPECT_EQ(Control(IOCTL_SIGNAL_310, payload.data(), int(payload.size()), nullptr, 0), 77)
            << payload;
    EXPECT_EQ(BaseCalls().size(), 3u + std::size(lenientPayloads));
}

TEST_F(ControlFixture, Code320ParsesOutsideModeOneOnly)
{
    hosted.controller->baseIoControlResult = 5;
    EXPECT_EQ(Control(IOCTL_SIGNAL_320, "not json", 8, nullptr, 0), 5);
    EXPECT_EQ(hosted.device.pollState_, IOCTL_SIGNAL_320);
    hosted.device.b_mode_ = B_MODE_THRESHOLD_GROUPS;
    EXPECT_EQ(Control(IOCTL_SIGNAL_320, "not json", 8, nullptr, 0), -1);
    EXPECT_EQ(Control(IOCTL_SIGNAL_320, "[1]", 3, nullptr, 0), 5);
    EXPECT_EQ(Control(IOCTL_SIGNAL_320, "[1]", 2, nullptr, 0), -1);
    for (const std::string& payload : lenientPayloads)
        EXPECT_EQ(Control(IOCTL_SIGNAL_320, payload.data(), int(payload.size()), nullptr, 0), 5)
            << payload;
    EXPECT_EQ(BaseCalls().size(), 2u + std::size(lenientPayloads));
}

TEST_F(ControlFixture, SnapshotTextNeedsRoomForItsWholeLength)
{
    char out[16] = {};
    // Before any round the snapshot is null.
    EXPECT_EQ(Control(IOCTL_GET_JSON_TEXT, nullptr, 0, out, sizeof out), 0);
    // FastWriter ends its text with a newline, which counts towards outRet: 5 bytes here. The text
    // has to be taken by that length and not as a C string.
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(outRet)), "null\n");

    hosted.device.dataTime_ = second_clock::local_time();
    const std::size_t length = [&] {
        hosted.device.GenJsonData();
        return Json::FastWriter().write(hosted.device.jsonData_).size();
    }();
    // One byte more than the text needs, filled with '#'. If it survives an exact fit, no
    // terminator was written past the length.
    std::vector<char> text(length + 1, '#');
    // One byte short: nothing is written, but outRet still tells the length needed, so a caller
    // can ask again with a larger buffer.
    EXPECT_EQ(Control(IOCTL_GET_JSON_TEXT, nullptr, 0, text.data(), int(length) - 1), -1);
    EXPECT_EQ(outRet, int(length));
    EXPECT_EQ(text[0], '#');
    for (const int outLen : {-1, 0})
        EXPECT_EQ(Control(IOCTL_GET_JSON_TEXT, nullptr, 0, nullptr, outLen), -1);
    EXPECT_EQ(outRet, int(length));
    EXPECT_EQ(Control(IOCTL_GET_JSON_TEXT, nullptr, 0, text.data(), int(length)), 0);
    EXPECT_EQ(text[length], '#');
    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(text.data(), text.data() + length, parsed));
    EXPECT_EQ(parsed.size(), 2182u);
    EXPECT_TRUE(BaseCalls().empty());
    EXPECT_EQ(hosted.device.pollState_, 0);
}

TEST_F(ControlFixture, SnapshotValueIsTheAddressOfTheLiveDocument)
{
    unsigned char out[sizeof(void*)] = {};
    EXPECT_EQ(Control(IOCTL_GET_JSON_VALUE, nullptr, 0, out, int(sizeof(void*)) - 1), -1);
    EXPECT_EQ(outRet, int(sizeof(void*)));
    // The length must be compared as a signed number; as an unsigned one, -8 would look like ample
    // room.
    EXPECT_EQ(Control(IOCTL_GET_JSON_VALUE, nullptr, 0, out, -8), -1);
    EXPECT_EQ(Control(IOCTL_GET_JSON_VALUE, nullptr, 0, out, sizeof out), 0);
    EXPECT_EQ(outRet, int(sizeof(void*)));
    const Json::Value* snapshot = nullptr;
    std::memcpy(&snapshot, out, sizeof snapshot);
    // The host gets the address of the device's own member, not a copy, so the pointer is good
    // only as long as the device lives, and what it shows changes with later snapshots.
    EXPECT_EQ(snapshot, &hosted.device.jsonData_);
    EXPECT_TRUE(snapshot->isNull());
}

// Outside modes 1 and 5 no end of round rebuilds the snapshot: these
// codes must, or the host would never see a round's data.
class SnapshotCode : public ControlFixture, public testing::WithParamInterface<int> {
protected:
    // The snapshot as code 801 writes it or code 803 points to it.
    Json::Value HandedOut()
    {
        // Code 801 needs room for the whole text; code 803 uses just the first bytes, for the
        // pointer.
        std::vector<char> out(1 << 18);
        EXPECT_EQ(Control(GetParam(), nullptr, 0, out.data(), int(out.size())), 0);
        Json::Value snapshot;
        if (GetParam() == IOCTL_GET_JSON_VALUE) {
            const Json::Value* live = nullptr;
            std::memcpy(&live, out.data(), sizeof live);
            // Copied at once, so both codes give the test an independent value to compare.
            snapshot = *live;
        } else {
            EXPECT_TRUE(Json::Reader().parse(out.data(), out.data() + outRet, snapshot));
        }
        return snapshot;
    }
};

TEST_P(SnapshotCode, HandsOutTheLastRoundsData)
{
    // Set before the round ends, so that RoundDone leaves the snapshot alone and the data can get
    // there only through the control code.
    hosted.device.b_mode_ = B_MODE_THRESHOLD_IDS;
    setInputRegister(hosted.device.record_, 507, 5000);  // 发电机频率 L1, in hundredths
    capturedOutput([&] { hosted.device.RoundDone(); });
    const Json::Value snapshot = HandedOut();
    EXPECT_EQ(snapshot["发电机频率 L1"], 50.0);
    EXPECT_TRUE(snapshot["更新时间"].isString());
}

INSTANTIATE_TEST_SUITE_P(Codes, SnapshotCode,
                         testing::Values(IOCTL_GET_JSON_TEXT, IOCTL_GET_JSON_VALUE),
                         testing::PrintToStringParamName());

TEST_F(ControlFixture, OtherCodesShowTheStatusWordThenGoToTheBase)
{
    hosted.controller->baseIoControlResult = 9;
    hosted.device.ctrlStatus_ = CTRL_NOT_CONFIRMED;
    hosted.device.pollState_ = 20;
    unsigned char out[8];
    // The fill shows how far the device writes: the status takes the first four bytes and out[4]
    // must keep 0xAA.
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(Control(802, "x", 1, out, sizeof out), 9);
    std::int32_t status = 0;
    std::memcpy(&status, out, sizeof status);
    EXPECT_EQ(status, CTRL_NOT_CONFIRMED);
    EXPECT_EQ(out[4], 0xAA);
    EXPECT_EQ(outRet, 4);
    const HostCall base = BaseCalls().at(0);
    EXPECT_EQ(numberArg(base, 0), 802);
    EXPECT_EQ(numberArg(base, 2), 1);
    EXPECT_EQ(numberArg(base, 4), 8);
    // The base already sees outRet as 4, so the status word is stored before the request is passed
    // on.
    EXPECT_EQ(numberArg(base, 5), 4);

    // Room for the word and no more is enough.
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(Control(802, nullptr, 0, out, 4), 9);
    std::memcpy(&status, out, sizeof status);
    EXPECT_EQ(status, CTRL_NOT_CONFIRMED);
    EXPECT_EQ(outRet, 4);

    std::memset(out, 0xAA, sizeof out);
    // Three bytes cannot hold the status, so none are written and outRet becomes 0, but the base
    // is still called and its result returned.
    EXPECT_EQ(Control(0, nullptr, 0, out, 3), 9);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(outRet, 0);
    EXPECT_EQ(Control(-7, nullptr, 0, nullptr, -1), 9);
    EXPECT_EQ(hosted.device.pollState_, 20);
}

// Gives the message of the exception, or "returned" if there was none, so that a missing throw
// reads clearly in the failure. Any other exception type passes through to the test.
std::string getValueMessage(const DeviceProbe& device)
{
    try {
        device.Get_Value(0, "发电机频率 L1");
    } catch (const std::out_of_range& error) {
        return error.what();
    }
    return "returned";
}

TEST(GetValue, AlwaysThrowsAndSaysWhy)
{
    const ScopedTimeZone zone;  // the data's age is taken in local time
    DeviceProbe device;
    EXPECT_EQ(getValueMessage(device), "数据未就绪");
    device.dataReady_ = true;
    struct Case {
        long long age;
        const char* message;
    };
    const Case cases[] = {{0, "不支持变量"}, {60, "不支持变量"}, {61, "数据已超时"},
                          {3600, "数据已超时"}, {-30, "不支持变量"},
                          // A clock set back an hour: the data is not old.
                          {-3600, "不支持变量"}};
    for (const Case& c : cases) {
        // Retried when the clock passes a second boundary in between.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto now = eastOfUtcTime();
            device.dataTime_ = now - seconds(static_cast<long>(c.age));
            const std::string message = getValueMessage(device);
            if (eastOfUtcTime() != now)
                continue;
            EXPECT_EQ(message, c.message) << c.age;
            break;
        }
    }
}

}  // namespace
