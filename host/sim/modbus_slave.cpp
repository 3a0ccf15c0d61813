#include "host/sim/modbus_slave.h"

#include <modbus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <thread>
#include <vector>

#include "host/serial_device_errors.h"
#include "host/sim/request_reader.h"

namespace {

// libmodbus answers from and into the image's own tables.
modbus_mapping_t mappingOf(SimulatedController& image)
{
    modbus_mapping_t mapping{};
    mapping.nb_input_bits = SimulatedController::addressSpace;
    mapping.tab_input_bits = image.discreteInputs.data();
    mapping.nb_registers = SimulatedController::addressSpace;
    mapping.tab_registers = image.holdingRegisters.data();
    mapping.nb_input_registers = SimulatedController::addressSpace;
    mapping.tab_input_registers = image.inputRegisters.data();
    return mapping;
}

// A write reply that echoes the address and then one more than the value
// (06) or the count (16); other requests get their right answer.
int replyWithBadEcho(modbus_t* line, const std::uint8_t* request, int length,
                     modbus_mapping_t& mapping)
{
    const std::uint8_t function = request[1];
    if (function != MODBUS_FC_WRITE_SINGLE_REGISTER &&
        function != MODBUS_FC_WRITE_MULTIPLE_REGISTERS)
        return modbus_reply(line, request, length, &mapping);
    const auto wrong = static_cast<std::uint16_t>((request[4] << 8 | request[5]) + 1);
    const std::uint8_t reply[] = {request[0],
                                  function,
                                  request[2],
                                  request[3],
                                  static_cast<std::uint8_t>(wrong >> 8),
                                  static_cast<std::uint8_t>(wrong & 0xFF)};
    return modbus_send_raw_request(line, reply, sizeof reply);
}

// The right answer as libmodbus frames it, caught in a pipe instead of
// going out on the line, so that it can be spoiled first.
std::vector<std::uint8_t> replyFrame(modbus_t* line, const std::uint8_t* request, int length,
                                     modbus_mapping_t& mapping)
{
    int caught[2];
    if (pipe(caught) != 0)
        return {};
    const int lineFd = modbus_get_socket(line);
    modbus_set_socket(line, caught[1]);
    const int sent = modbus_reply(line, request, length, &mapping);
    modbus_set_socket(line, lineFd);
    close(caught[1]);
    std::vector<std::uint8_t> frame(sent > 0 ? static_cast<std::size_t>(sent) : 0);
    if (!frame.empty() && read(caught[0], frame.data(), frame.size()) != sent)
        frame.clear();
    close(caught[0]);
    return frame;
}

// In one write, so that the master finds all of it on the line at once.
void sendBytes(modbus_t* line, const std::vector<std::uint8_t>& bytes)
{
    if (!bytes.empty() && write(modbus_get_socket(line), bytes.data(), bytes.size()) < 0)
        return;  // the next receive finds out what became of the line
}

// What an idle line can pick up after a frame; the first byte names no
// slave the master asks.
constexpr std::uint8_t noise[] = {0xFF, 0x00, 0xFF};

void replyWithNoise(modbus_t* line, const std::uint8_t* request, int length,
                    modbus_mapping_t& mapping)
{
    std::vector<std::uint8_t> bytes = replyFrame(line, request, length, mapping);
    bytes.insert(bytes.end(), std::begin(noise), std::end(noise));
    sendBytes(line, bytes);
}

// How long after a reply a line turning round sends its own burst of
// noise: well inside the silence that ends a frame at the usual speeds.
constexpr std::chrono::milliseconds lateNoiseDelay(1);

void replyWithLateNoise(modbus_t* line, const std::uint8_t* request, int length,
                        modbus_mapping_t& mapping)
{
    sendBytes(line, replyFrame(line, request, length, mapping));
    std::this_thread::sleep_for(lateNoiseDelay);
    sendBytes(line, std::vector<std::uint8_t>(std::begin(noise), std::end(noise)));
}

// Noise that keeps coming, as from interference on the line: a byte every
// trickleGap, the first at once, so that a master that waits for a quiet
// line finds it at once.
constexpr int trickleBytes = 20;
constexpr std::chrono::milliseconds trickleGap(10);

void trickle(modbus_t* line, std::vector<std::uint8_t> first)
{
    for (int sent = 0; sent < trickleBytes; ++sent) {
        if (sent > 0)
            std::this_thread::sleep_for(trickleGap);
        first.push_back(noise[sent % std::size(noise)]);
        sendBytes(line, first);
        first.clear();
    }
}

// A reply that breaks off halfway, as from a slave reset mid-frame.
void replyCutShort(modbus_t* line, const std::uint8_t* request, int length,
                   modbus_mapping_t& mapping)
{
    std::vector<std::uint8_t> bytes = replyFrame(line, request, length, mapping);
    bytes.resize(bytes.size() / 2);
    sendBytes(line, bytes);
}

// The right answer from another slave address, or from the broadcast
// address 0, with its CRC made anew.
void replyFrom(modbus_t* line, const std::uint8_t* request, int length,
               modbus_mapping_t& mapping, int address)
{
    std::vector<std::uint8_t> bytes = replyFrame(line, request, length, mapping);
    if (bytes.size() < 4)
        return;
    bytes[0] = static_cast<std::uint8_t>(address);
    bytes.resize(bytes.size() - 2);
    modbus_send_raw_request(line, bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

int serveRequests(modbus_t* line, SimulatedController& image, const SlaveFaults& faults)
{
    modbus_mapping_t mapping = mappingOf(image);
    RequestReader requests(line);
    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    for (int received = 0;;) {
        const int length = requests.Next(request);
        if (length < 0 && serialDeviceLost(errno))
            return errno;
        if (length <= 0)
            continue;  // a read that failed, of a line still there
        ++received;
        const SlaveFaults::Kind fault =
            faults.AppliesTo(received) ? faults.kind : SlaveFaults::Kind::None;
        switch (fault) {
        case SlaveFaults::Kind::Silent:
            break;
        case SlaveFaults::Kind::Exception:
            modbus_reply_exception(line, request, static_cast<unsigned int>(faults.exceptionCode));
            break;
        case SlaveFaults::Kind::BadEcho:
            replyWithBadEcho(line, request, length, mapping);
            break;
        case SlaveFaults::Kind::Late:
            std::this_thread::sleep_for(std::chrono::milliseconds(faults.lateMs));
            modbus_reply(line, request, length, &mapping);
            break;
        case SlaveFaults::Kind::Noise:
            replyWithNoise(line, request, length, mapping);
            break;
        case SlaveFaults::Kind::LateNoise:
            replyWithLateNoise(line, request, length, mapping);
            break;
        case SlaveFaults::Kind::TrickleAfter:
            trickle(line, replyFrame(line, request, length, mapping));
            break;
        case SlaveFaults::Kind::TrickleInstead:
            trickle(line, {});
            break;
        case SlaveFaults::Kind::Cut:
            replyCutShort(line, request, length, mapping);
            break;
        case SlaveFaults::Kind::ReplyFrom:
            replyFrom(line, request, length, mapping, faults.replyAddress);
            break;
        case SlaveFaults::Kind::None:
            modbus_reply(line, request, length, &mapping);
            break;
        }
    }
}
