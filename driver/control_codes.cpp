// Control codes and single-value reads: register writes whose reply the
// polling state machine evaluates, JSON control requests for the host's
// base handling, the snapshot as text or as a value, and the status word.

#include <cstdint>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <json/reader.h>
#include <json/writer.h>

#include "driver/qzd470.h"

namespace {

// Data older than this many seconds has timed out.
constexpr long long dataTimeoutSeconds = 61;

// A write needs its address word and at least one value word.
constexpr int minimumWriteInput = 4;

std::uint16_t inputWord(const void* in, int index)
{
    std::uint16_t word;
    std::memcpy(&word, static_cast<const unsigned char*>(in) + 2 * index, sizeof word);
    return word;
}

bool hasRoom(int outLen, std::size_t needed)
{
    return outLen >= 0 && static_cast<std::size_t>(outLen) >= needed;
}

}  // namespace

int qzd470::DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                            int& outRet)
{
    std::cout << "qzd470::DeviceIoControl " << code << std::endl;
    switch (code) {
    case IOCTL_WRITE_REGISTER:
        return WriteRegister(in, inLen);
    case IOCTL_WRITE_REGISTERS:
        return WriteRegisters(in, inLen);
    case IOCTL_SIGNAL_310:
    case IOCTL_SIGNAL_320:
        return SignalRequest(code, in, inLen, out, outLen, outRet);
    case IOCTL_GET_JSON_TEXT:
        return JsonText(out, outLen, outRet);
    case IOCTL_GET_JSON_VALUE:
        return JsonValue(out, outLen, outRet);
    default:
        break;
    }
    // Any other code: the status of the last write, then the host's handling.
    if (hasRoom(outLen, sizeof(std::int32_t))) {
        const std::int32_t status = ctrlStatus_;
        std::memcpy(out, &status, sizeof status);
        outRet = sizeof status;
    } else {
        outRet = 0;
    }
    return XRBVDevice::DeviceIoControl(code, in, inLen, out, outLen, outRet);
}

// A control request takes over the polling state: a round in progress is
// abandoned, and the status stays pending until a write's reply arrives.
// The port is the host's own, whatever a class below might put in its place.
void qzd470::BeginControl(int code)
{
    pollState_ = code;
    ctrlStatus_ = CTRL_PENDING;
    XRBSPDevice::OpenPort();
}

// Input: address word, value word. Too short an input starts nothing.
int qzd470::WriteRegister(const void* in, int inLen)
{
    if (inLen < minimumWriteInput)
        return -1;
    BeginControl(IOCTL_WRITE_REGISTER);
    ctrlExpected_ = inputWord(in, 1);
    modbus_write_register(inputWord(in, 0), static_cast<std::uint16_t>(ctrlExpected_));
    return 0;
}

// Input: start address word, then one word per register; an odd last byte
// is ignored. Too short an input starts nothing.
int qzd470::WriteRegisters(const void* in, int inLen)
{
    if (inLen < minimumWriteInput)
        return -1;
    BeginControl(IOCTL_WRITE_REGISTERS);
    const int count = inLen / 2 - 1;
    ctrlExpected_ = count;
    // The input need not be aligned for 16-bit reads.
    std::vector<unsigned short> values(static_cast<std::size_t>(count));
    std::memcpy(values.data(), static_cast<const unsigned char*>(in) + 2,
                values.size() * sizeof(unsigned short));
    modbus_write_registers(inputWord(in, 0), count, values.data());
    return 0;
}

int qzd470::SignalRequest(int code, const void* in, int inLen, void* out, int outLen,
                          int& outRet)
{
    BeginControl(code);
    if (!(code == IOCTL_SIGNAL_320 && b_mode_ == B_MODE_SIGNAL_MAP)) {
        // Exactly inLen bytes: the payload need not end with a NUL.
        const char* text = inLen > 0 ? static_cast<const char*>(in) : "";
        const std::size_t length = inLen > 0 ? static_cast<std::size_t>(inLen) : 0;
        Json::Reader reader;
        Json::Value payload;
        if (!reader.parse(text, text + length, payload))
            return -1;
    }
    return XRBVDevice::DeviceIoControl(code, in, inLen, out, outLen, outRet);
}

int qzd470::JsonText(void* out, int outLen, int& outRet)
{
    GenJsonData();
    // Held while writing, so that a round ending meanwhile cannot change
    // the document under the writer.
    std::lock_guard<std::mutex> lock(jsonMutex_);
    const std::string text = Json::FastWriter().write(jsonData_);
    outRet = static_cast<int>(text.size());
    if (!hasRoom(outLen, text.size()))
        return -1;
    std::memcpy(out, text.data(), text.size());
    return 0;
}

int qzd470::JsonValue(void* out, int outLen, int& outRet)
{
    GenJsonData();
    const Json::Value* snapshot = &jsonData_;
    outRet = sizeof snapshot;
    if (!hasRoom(outLen, sizeof snapshot))
        return -1;
    std::memcpy(out, &snapshot, sizeof snapshot);
    return 0;
}

double qzd470::Get_Value(unsigned int, const std::string&) const
{
    if (!dataReady_)
        throw std::out_of_range("数据未就绪");
    const auto age = boost::posix_time::second_clock::local_time() - dataTime_;
    if (age.total_seconds() >= dataTimeoutSeconds)
        throw std::out_of_range("数据已超时");
    throw std::out_of_range("不支持变量");
}
