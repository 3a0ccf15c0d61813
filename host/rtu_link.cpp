#include "host/rtu_link.h"

#include <modbus.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/failed_reply.h"
#include "host/frame_silence.h"
#include "host/held_signals.h"
#include "host/link_route.h"
#include "host/serial_device_errors.h"

namespace {

using std::chrono::milliseconds;

// A line that never falls silent (another master, noise) is given up on
// after this many of the silences awaited: the next request fails on its
// own.
constexpr int maxSilenceWaits = 10;

// Bytes found on the line before a request are followed to their end: they
// have ended once the line has been quiet this long, longer than the gaps
// between the bursts in which USB adapters deliver a frame (or for the
// silence that ends a frame, on a line slow enough for it to be longer).
constexpr milliseconds quietBeforeRequest(50);

// libmodbus's own wait between the bytes of a reply.
constexpr int defaultByteTimeoutMs = 500;

// The longest the link sleeps before it looks whether a stop was asked.
constexpr milliseconds longestPause(50);

// A device that stays gone is tried again less and less often, but at
// least this often (or once per response timeout, when that is longer):
// a long outage costs a few lines a minute, and a device that is back is
// found soon.
constexpr milliseconds longestReopenWait(5000);

// Unix98 pseudo-terminals, whatever name led to them.
bool isPseudoTerminal(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    const unsigned int kind = major(status.st_rdev);
    return kind >= 136 && kind <= 143;
}

bool setTimeouts(modbus_t* context, int responseMs, int byteMs)
{
    const auto seconds = [](int ms) { return static_cast<std::uint32_t>(ms / 1000); };
    const auto micros = [](int ms) { return static_cast<std::uint32_t>(ms % 1000 * 1000); };
    return modbus_set_response_timeout(context, seconds(responseMs), micros(responseMs)) == 0 &&
           modbus_set_byte_timeout(context, seconds(byteMs), micros(byteMs)) == 0;
}

// A wait of up to longestPause, rounded up to whole milliseconds.
int pauseMs(std::chrono::steady_clock::duration left)
{
    const auto ms = std::chrono::ceil<milliseconds>(std::min<std::chrono::steady_clock::duration>(
        left, longestPause));
    return std::max(1, static_cast<int>(ms.count()));
}

// To the nanosecond, for the silence of a fast line; none when past.
timespec timespecOf(std::chrono::steady_clock::duration wait)
{
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::max(wait, std::chrono::steady_clock::duration::zero()));
    return {static_cast<std::time_t>(nanoseconds.count() / 1000000000),
            static_cast<long>(nanoseconds.count() % 1000000000)};
}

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
// (16): slave, function, four bytes, CRC. libmodbus's receive lets a frame
// from address 0, broadcast, through as well as the slave's own, and gives
// one from any other address as 0 bytes: neither is the echo.
int readEcho(int slaveId, const std::uint8_t* reply, int length, const ModbusRequest& request,
             std::vector<std::uint16_t>& words)
{
    if (length < 1 || reply[0] != slaveId)
        return fail(EMBBADSLAVE);
    const auto function = static_cast<std::uint8_t>(request.function);
    if (length >= 3 && reply[1] == (function | 0x80))
        return fail(exceptionResponseError(reply[2]));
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

}  // namespace

RtuLink::RtuLink(const std::string& device, int baudRate, const ModbusLineSettings& line,
                 int responseTimeoutMs, std::ostream& notices,
                 std::function<bool()> stopRequested, const sigset_t& heldSignals)
    : device_(device),
      context_(modbus_new_rtu(device.c_str(), baudRate, line.parity, line.dataBits, line.stopBits)),
      slaveId_(line.slaveId),
      responseTimeout_(responseTimeoutMs),
      frameSilence_(std::chrono::ceil<Clock::duration>(frameSilence(baudRate, line))),
      notices_(notices),
      stopRequested_(std::move(stopRequested)),
      heldSignals_(heldSignals)
{
    if (context_ == nullptr)
        throw std::runtime_error("cannot set up serial line " + device + ": " +
                                 modbus_strerror(errno));
    // A reply cut off costs the wait between bytes: no longer than the
    // wait for an answer. Not character times: USB adapters deliver a
    // frame in bursts some milliseconds apart.
    if (modbus_set_slave(context_, slaveId_) != 0 ||
        !setTimeouts(context_, responseTimeoutMs,
                     std::min(responseTimeoutMs, defaultByteTimeoutMs)) ||
        modbus_connect(context_) != 0) {
        const std::string why = modbus_strerror(errno);
        modbus_free(context_);
        throw std::runtime_error("cannot open serial device " + device + ": " + why);
    }
    NoteOpened();
}

// What still comes after a failed request would be the first answer of
// whoever opens the line next: the silence it owes is paid before the line
// is closed, as a request would pay it. A device that is gone owes none.
RtuLink::~RtuLink()
{
    if (open_ && silenceOwed_)
        AwaitSilence(responseTimeout_);
    modbus_close(context_);
    modbus_free(context_);
}

ModbusReply RtuLink::Transact(const ModbusRequest& request)
{
    if (!lostForGood_.empty()) {
        ModbusReply reply = failedReply(ENODEV);
        reply.error = "serial device " + device_ + " is gone";
        return reply;
    }
    std::string whyNot;
    if (!open_ && !Reopen(whyNot)) {
        ModbusReply reply;
        reply.error = "cannot reopen " + device_ + ": " + whyNot;
        return reply;
    }
    if (silenceOwed_) {
        AwaitSilence(responseTimeout_);
        silenceOwed_ = false;
    }
    DropStaleBytes();
    ModbusReply reply;
    const int result = Exchange(request, reply);
    lastByteAt_ = Clock::now();
    if (result < 0) {
        const int error = errno;
        Recover(error);
        return failedReply(error);
    }
    reply.ok = true;
    return reply;
}

// Whatever the line holds before a request came after the last transaction
// was over, a reply later than the silence awaited or noise, and would be
// read as this request's answer. A frame starts only once the line has been
// quiet for the silence that ends one: noise that comes a little after a
// reply, as a line turning round sends it, is waited for too.
void RtuLink::DropStaleBytes()
{
    if (AwaitByte(lastByteAt_ + frameSilence_))
        AwaitSilence(std::max(quietBeforeRequest, std::chrono::ceil<milliseconds>(frameSilence_)));
}

void RtuLink::Recover(int error)
{
    if (!serialDeviceLost(error)) {
        silenceOwed_ = true;
        return;
    }
    modbus_close(context_);
    open_ = false;
    // Reached through no link, every way to it leads to the next holder of
    // its number.
    if (pseudoTerminal_ && wayToPseudoTerminal_.links.empty()) {
        lostForGood_ = "serial device " + device_ + " lost (" + modbus_strerror(error) +
                       "), not reopened: a pseudo-terminal that is gone never comes back";
        return;
    }
    reopenWait_ = responseTimeout_;
    nextReopen_ = Clock::now() + reopenWait_;
    notices_ << "serial device " << device_ << " lost (" << modbus_strerror(error)
             << "): closed, to be reopened before the next round" << std::endl;
}

// Drops what comes until the line has been quiet for a while since the last
// byte received: after a failed request, what still comes belongs to it (a
// reply that came after the response timeout, the rest of a garbled one),
// and only a line that has been silent for a whole response timeout is in
// step again. A stop does not cut it short: the request that follows, a
// write after a stop too, would read what still comes.
void RtuLink::AwaitSilence(milliseconds quiet)
{
    std::uint8_t dropped[MODBUS_RTU_MAX_ADU_LENGTH];
    const auto giveUp = Clock::now() + maxSilenceWaits * quiet;
    while (AwaitByte(std::min(lastByteAt_ + quiet, giveUp))) {
        if (read(modbus_get_socket(context_), dropped, sizeof dropped) <= 0)
            break;  // the device failed: the next transaction finds out
        // Bytes found waiting came at some time unknown: now, for all we know.
        lastByteAt_ = Clock::now();
        if (lastByteAt_ >= giveUp)
            break;
    }
    modbus_flush(context_);
}

// Whether the line holds a byte, or one comes before the time; a failed
// device counts as one: reading it says so.
bool RtuLink::AwaitByte(Clock::time_point until)
{
    pollfd line = {modbus_get_socket(context_), POLLIN, 0};
    for (;;) {
        const timespec left = timespecOf(until - Clock::now());
        const int ready = ppoll(&line, 1, &left, nullptr);
        if (ready >= 0)
            return ready > 0;
        // A signal: wait for the rest.
    }
}

// A response timeout after the loss, then each time after twice the wait
// before, however often rounds come.
bool RtuLink::Reopen(std::string& whyNot)
{
    PauseUntil(nextReopen_);
    reopenWait_ = std::min(2 * reopenWait_, std::max(longestReopenWait, responseTimeout_));
    nextReopen_ = Clock::now() + reopenWait_;
    if (pseudoTerminal_ && !WayMadeAnew(whyNot))
        return false;
    if (modbus_connect(context_) != 0) {
        whyNot = modbus_strerror(errno);
        return false;
    }
    open_ = true;
    NoteOpened();
    notices_ << "serial device " << device_ << " reopened" << std::endl;
    return true;
}

// Whether the name may lead elsewhere than to the pseudo-terminal that is
// gone: some link on the way has been made anew, or leads elsewhere, since
// it was opened. Says why not: a name that now leads nowhere, through the
// links it had (a link on the way removed), says so as a failed open does.
bool RtuLink::WayMadeAnew(std::string& whyNot) const
{
    const LinkRoute route = followLinks(device_);
    const std::vector<SymbolicLink>& noted = wayToPseudoTerminal_.links;
    for (const SymbolicLink& link : route.links)
        if (std::find(noted.begin(), noted.end(), link) == noted.end())
            return true;
    if (route.error != 0 && route.path != wayToPseudoTerminal_.path)
        whyNot = modbus_strerror(route.error);
    else
        whyNot = "it still leads to " + route.path + ", a pseudo-terminal that is gone";
    return false;
}

// A pseudo-terminal that is gone leaves its number to the next one any
// program makes, and every way to it leads there: the way to one is noted,
// so that a way through none but its links is not followed again. It is
// read once the device is open, and kept when it leads to the very device
// opened; when the way changed during the open, no link is kept, and the
// device's loss is for good.
void RtuLink::NoteOpened()
{
    const int fd = modbus_get_socket(context_);
    pseudoTerminal_ = isPseudoTerminal(fd);
    wayToPseudoTerminal_ = {};
    if (!pseudoTerminal_)
        return;
    LinkRoute route = followLinks(device_);
    struct stat opened, named;
    if (route.error == 0 && fstat(fd, &opened) == 0 && stat(route.path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        wayToPseudoTerminal_ = std::move(route);
}

void RtuLink::PauseUntil(Clock::time_point when)
{
    for (auto now = Clock::now(); now < when && !Stopping(); now = Clock::now())
        poll(nullptr, 0, pauseMs(when - now));
}

bool RtuLink::Stopping() const { return stopRequested_ && stopRequested_(); }

// The request and its reply, with the signals held off that would cut
// libmodbus's wait for it short.
int RtuLink::Exchange(const ModbusRequest& request, ModbusReply& reply)
{
    std::optional<HeldSignals> held;
    if (!Stopping())
        held.emplace(heldSignals_);
    const bool isRead = request.function == ModbusFunction::ReadDiscreteInputs ||
                        request.function == ModbusFunction::ReadHoldingRegisters ||
                        request.function == ModbusFunction::ReadInputRegisters;
    return isRead ? Read(request, reply) : Write(request, reply);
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
    return readEcho(slaveId_, answer, length, request, reply.words);
}
