#include "host/sim/modbus_slave.h"

#include <modbus.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "host/serial_device_errors.h"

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

}  // namespace

int serveRequests(modbus_t* line, SimulatedController& image, const SlaveFaults& faults)
{
    modbus_mapping_t mapping = mappingOf(image);
    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    for (int received = 0;;) {
        const int length = modbus_receive(line, request);
        if (length < 0 && serialDeviceLost(errno))
            return errno;
        if (length <= 0)
            continue;  // garbled, or for another slave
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
        case SlaveFaults::Kind::None:
            modbus_reply(line, request, length, &mapping);
            break;
        }
    }
}
