#include "host/sim/request_reader.h"

#include <modbus.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t tooFewBytes = 0;     // the bytes so far cannot tell the length
constexpr std::size_t notOfThisKind = SIZE_MAX;

// The length of the frame at the head, CRC included, if it is a request,
// as libmodbus reads one: by its function, and for the functions that
// carry data, by the byte count they give.
std::size_t requestLength(const std::vector<std::uint8_t>& frame)
{
    switch (frame[1]) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS:
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
    case MODBUS_FC_WRITE_SINGLE_COIL:
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        return 8;
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        return frame.size() > 6 ? 9u + frame[6] : tooFewBytes;
    case MODBUS_FC_MASK_WRITE_REGISTER:
        return 10;
    case MODBUS_FC_WRITE_AND_READ_REGISTERS:
        return frame.size() > 10 ? 13u + frame[10] : tooFewBytes;
    default:
        return 4;  // address, function, CRC
    }
}

// The same if it is a reply of a slave.
std::size_t replyLength(const std::vector<std::uint8_t>& frame)
{
    if (frame[1] & 0x80)
        return 5;  // an exception: address, function, code, CRC
    switch (frame[1]) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS:
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
    case MODBUS_FC_REPORT_SLAVE_ID:
    case MODBUS_FC_WRITE_AND_READ_REGISTERS:
        return frame.size() > 2 ? 5u + frame[2] : tooFewBytes;
    case MODBUS_FC_READ_EXCEPTION_STATUS:
        return 5;
    case MODBUS_FC_WRITE_SINGLE_COIL:
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        return 8;
    case MODBUS_FC_MASK_WRITE_REGISTER:
        return 10;
    default:
        return notOfThisKind;
    }
}

// Whether the frame ends in the CRC of the bytes before it, low byte first.
bool crcHolds(const std::uint8_t* frame, std::size_t length)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i + 2 < length; ++i) {
        crc ^= frame[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return frame[length - 2] == (crc & 0xFF) && frame[length - 1] == (crc >> 8);
}

int byteTimeoutMs(modbus_t* line)
{
    std::uint32_t seconds = 0;
    std::uint32_t microseconds = 0;
    modbus_get_byte_timeout(line, &seconds, &microseconds);
    return std::max(1, static_cast<int>(seconds * 1000 + microseconds / 1000));
}

}  // namespace

RequestReader::RequestReader(modbus_t* line)
    : fd_(modbus_get_socket(line)), slave_(modbus_get_slave(line)), silenceMs_(byteTimeoutMs(line))
{
}

int RequestReader::Next(std::uint8_t* frame)
{
    bool silent = false;  // no byte has come for silenceMs_
    for (;;) {
        std::size_t length = 0;
        const Head head = Examine(length);
        if (head == Head::Frame) {
            const bool own = IsOwn();
            if (own)
                std::copy_n(pending_.begin(), length, frame);
            pending_.erase(pending_.begin(),
                           pending_.begin() + static_cast<std::ptrdiff_t>(length));
            if (own)
                return static_cast<int>(length);
            continue;
        }
        // No frame starts at this byte (or none came whole before the line
        // fell silent): the next one may start a frame.
        if (head == Head::Garbage || (silent && !pending_.empty())) {
            pending_.erase(pending_.begin());
            continue;
        }
        switch (Receive(pending_.empty())) {
        case Wait::Bytes:
            silent = false;
            break;
        case Wait::Silence:
            silent = true;
            break;
        case Wait::Failed:
            return -1;
        }
    }
}

bool RequestReader::IsOwn() const
{
    return pending_[0] == slave_ || pending_[0] == MODBUS_BROADCAST_ADDRESS;
}

// A frame for this slave can only be the master's request; one for
// another slave is its request or its reply, whichever the CRC confirms.
RequestReader::Head RequestReader::Examine(std::size_t& length) const
{
    constexpr std::size_t shortestFrame = 4;
    if (pending_.size() < shortestFrame)
        return Head::Incomplete;
    const std::size_t candidates[] = {requestLength(pending_),
                                      IsOwn() ? notOfThisKind : replyLength(pending_)};
    bool incomplete = false;
    for (const std::size_t candidate : candidates) {
        if (candidate == notOfThisKind || candidate > MODBUS_RTU_MAX_ADU_LENGTH)
            continue;
        if (candidate == tooFewBytes || candidate > pending_.size()) {
            incomplete = true;
            continue;
        }
        if (crcHolds(pending_.data(), candidate)) {
            length = candidate;
            return Head::Frame;
        }
    }
    return incomplete ? Head::Incomplete : Head::Garbage;
}

// Waits for bytes (for ever when none are pending) and adds those that came.
RequestReader::Wait RequestReader::Receive(bool forever)
{
    pollfd line{fd_, POLLIN, 0};
    const int ready = poll(&line, 1, forever ? -1 : silenceMs_);
    if (ready < 0)
        return Wait::Failed;
    if (ready == 0)
        return Wait::Silence;
    std::uint8_t bytes[MODBUS_RTU_MAX_ADU_LENGTH];
    const ssize_t got = read(fd_, bytes, sizeof bytes);
    if (got == 0)
        errno = ECONNRESET;  // as libmodbus reports a line that reads as ended
    if (got <= 0)
        return Wait::Failed;
    pending_.insert(pending_.end(), bytes, bytes + got);
    return Wait::Bytes;
}
