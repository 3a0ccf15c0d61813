#include "host/rtu_link.h"

#include <modbus.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/serial_device_errors.h"

namespace {

// A line that never falls silent (another master, noise) is given up on
// after this many response timeouts: the next request fails on its own.
constexpr int maxSilenceWaitTimeouts = 10;

std::uint8_t high(int word) { return static_cast<std::uint8_t>((word >> 8) & 0xFF); }
std::uint8_t low(int word) { return static_cast<std::uint8_t>(word & 0xFF); }
std::uint16_t wordAt(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

// Slave id, function, then the request's own bytes.
std::vector<std::uint8_t> rawWrite(int slaveId, const ModbusRequest& request)
{
    std::vector<std::uint8_t> raw = {static_cast<std::uint8_t>(slaveId),
                                     static_cast<std::uint8_t>(request.function),
                                     high(request.address), low(request.address)};
    if (request.function == ModbusFunction::WriteSingleRegister) {
        raw.push_back(high(request.values.at(0)));
        raw.push_back(low(request.values.at(0)));
        return raw;
    }
    raw.push_back(high(request.count));
    raw.push_back(low(request.count));
    raw.push_back(static_cast<std::uint8_t>(2 * request.count));
    for (const std::uint16_t value : request.values) {
        raw.push_back(high(value));
        raw.push_back(low(value));
    }
    return raw;
}

bool writeFits(const ModbusRequest& request)
{
    if (request.function == ModbusFunction::WriteSingleRegister)
        return request.values.size() == 1;
    return request.count >= 1 && request.count <= MODBUS_MAX_WRITE_REGISTERS &&
           request.values.size() == static_cast<std::size_t>(request.count);
}

int fail(int error)
{
    errno = error;
    return -1;
}

// A write reply echoes the address and then the value (06) or the count
// (16): slave, function, four bytes, CRC.
int readEcho(const std::uint8_t* reply, int length, const ModbusRequest& request,
             std::vector<std::uint16_t>& words)
{
    const auto function = static_cast<std::uint8_t>(request.function);
    if (length >= 3 && reply[1] == (function | 0x80))
        return fail(MODBUS_ENOBASE + reply[2]);
    if (length != 8 || reply[1] != function ||
        wordAt(reply + 2) != static_cast<std::uint16_t>(request.address))
        return fail(EMBBADDATA);
    // As ModbusReply carries them: the value alone, or address and count.
    if (request.function == ModbusFunction::WriteSingleRegister)
        words = {wordAt(reply + 4)};
    else
        words = {wordAt(reply + 2), wordAt(reply + 4)};
    return 1;
}

bool isException(int error) { return error > MODBUS_ENOBASE && error <= EMBXGTAR; }

ModbusReply failure(int error)
{
    ModbusReply reply;
    reply.timedOut = error == ETIMEDOUT;
    if (reply.timedOut)
        reply.error = "timeout";
    else if (isException(error))
        reply.error = "exception " + std::to_string(error - MODBUS_ENOBASE) + " (" +
                      modbus_strerror(error) + ")";
    else
        reply.error = modbus_strerror(error);
    reply.exception = isException(error) ? error - MODBUS_ENOBASE : 0;
    return reply;
}

}  // namespace

RtuLink::RtuLink(const std::string& device, int baudRate, const ModbusLineSettings& line,
                 int responseTimeoutMs, std::ostream& notices)
    : device_(device),
      context_(modbus_new_rtu(device.c_str(), baudRate, line.parity, line.dataBits, line.stopBits)),
      slaveId_(line.slaveId),
      responseTimeoutMs_(responseTimeoutMs),
      notices_(notices)
{
    if (context_ == nullptr)
        throw std::runtime_error("cannot set up serial line " + device + ": " +
                                 modbus_strerror(errno));
    const auto timeout = static_cast<std::uint32_t>(responseTimeoutMs);
    if (modbus_set_slave(context_, slaveId_) != 0 ||
        modbus_set_response_timeout(context_, timeout / 1000, timeout % 1000 * 1000) != 0 ||
        modbus_connect(context_) != 0) {
        const std::string why = modbus_strerror(errno);
        modbus_free(context_);
        throw std::runtime_error("cannot open serial device " + device + ": " + why);
    }
}

RtuLink::~RtuLink()
{
    modbus_close(context_);
    modbus_free(context_);
}

ModbusReply RtuLink::Transact(const ModbusRequest& request)
{
    if (!open_ && !Reopen()) {
        ModbusReply reply = failure(errno);
        reply.error = "cannot reopen " + device_ + ": " + reply.error;
        return reply;
    }
    ModbusReply reply;
    const bool isRead = request.function == ModbusFunction::ReadDiscreteInputs ||
                        request.function == ModbusFunction::ReadHoldingRegisters ||
                        request.function == ModbusFunction::ReadInputRegisters;
    if ((isRead ? Read(request, reply) : Write(request, reply)) < 0) {
        const int error = errno;
        Recover(error);
        return failure(error);
    }
    reply.ok = true;
    return reply;
}

void RtuLink::Recover(int error)
{
    if (!serialDeviceLost(error)) {
        AwaitSilence();
        return;
    }
    modbus_close(context_);
    open_ = false;
    notices_ << "serial device " << device_ << " lost (" << modbus_strerror(error)
             << "): closed, to be reopened before the next round" << std::endl;
}

// Whatever still comes belongs to the failed request: a reply that came
// after the response timeout, or the rest of a garbled one. Only a line
// that has been silent for a whole response timeout is in step again.
void RtuLink::AwaitSilence()
{
    const int fd = modbus_get_socket(context_);
    pollfd line = {fd, POLLIN, 0};
    std::uint8_t dropped[MODBUS_RTU_MAX_ADU_LENGTH];
    const auto giveUp = std::chrono::steady_clock::now() +
                        maxSilenceWaitTimeouts * std::chrono::milliseconds(responseTimeoutMs_);
    while (std::chrono::steady_clock::now() < giveUp && poll(&line, 1, responseTimeoutMs_) > 0)
        if (read(fd, dropped, sizeof dropped) <= 0)
            break;  // the device failed: the next transaction finds out
    modbus_flush(context_);
}

bool RtuLink::Reopen()
{
    if (modbus_connect(context_) != 0)
        return false;
    open_ = true;
    notices_ << "serial device " << device_ << " reopened" << std::endl;
    return true;
}

int RtuLink::Read(const ModbusRequest& request, ModbusReply& reply)
{
    if (request.count < 1 || request.count > MODBUS_MAX_READ_BITS)
        return fail(EMBMDATA);
    switch (request.function) {
    case ModbusFunction::ReadDiscreteInputs:
        reply.bits.resize(static_cast<std::size_t>(request.count));
        return modbus_read_input_bits(context_, request.address, request.count, reply.bits.data());
    case ModbusFunction::ReadHoldingRegisters:
        reply.words.resize(static_cast<std::size_t>(request.count));
        return modbus_read_registers(context_, request.address, request.count, reply.words.data());
    default:
        reply.words.resize(static_cast<std::size_t>(request.count));
        return modbus_read_input_registers(context_, request.address, request.count,
                                           reply.words.data());
    }
}

int RtuLink::Write(const ModbusRequest& request, ModbusReply& reply)
{
    if (!writeFits(request))
        return fail(EMBMDATA);
    const std::vector<std::uint8_t> raw = rawWrite(slaveId_, request);
    if (modbus_send_raw_request(context_, raw.data(), static_cast<int>(raw.size())) < 0)
        return -1;
    std::uint8_t answer[MODBUS_RTU_MAX_ADU_LENGTH];
    const int length = modbus_receive_confirmation(context_, answer);
    if (length < 0)
        return -1;
    return readEcho(answer, length, request, reply.words);
}
