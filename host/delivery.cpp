/*
 * Moves requests from the controller's queue to the link, and each reply into the device table
 * that the request's function code selects. The queue is asked again after every reply, so
 * requests queued while a device handles one go out in the same run. The first failure or stop
 * ends the run, and the returned counts and flag tell which it was.
 */
#include "host/delivery.h"

#include <cstdint>

#include "framework/sdk/sp_modbus.h"

int deliverReply(SPModbus& device, const ModbusRequest& request, const ModbusReply& reply)
{
    switch (request.function) {
    case ModbusFunction::ReadDiscreteInputs:
        return device.deliver_bits(SPModbus::tab_input_bits, reply.bits.data(),
                                   static_cast<unsigned int>(reply.bits.size()));
    case ModbusFunction::ReadHoldingRegisters:
        return device.deliver_registers(SPModbus::tab_registers, reply.words.data(),
                                        static_cast<unsigned int>(reply.words.size()));
    case ModbusFunction::ReadInputRegisters:
        return device.deliver_registers(SPModbus::tab_input_registers, reply.words.data(),
                                        static_cast<unsigned int>(reply.words.size()));
    case ModbusFunction::WriteSingleRegister: {
        // The echoed value in word 0.
        const std::uint16_t echoed = reply.words.empty() ? 0 : reply.words[0];
        return device.deliver_registers(SPModbus::tab_registers, &echoed, 1);
    }
    case ModbusFunction::WriteMultipleRegisters: {
        // The function code in word 0, the echoed count in word 1.
        const std::uint16_t words[2] = {16, reply.words.size() > 1 ? reply.words[1]
                                                                   : std::uint16_t{0}};
        // The device sees a count of 2 however many registers were written: an echo for 10
        // registers arrives as {16, 10}.
        return device.deliver_registers(SPModbus::tab_registers, words, 2);
    }
    }
    // Reached when no case matches the function; the device is then handed nothing.
    return 1;
}

// The error details, the failed request and the stopped flag of the left side stay as they were.
DeliveryStats& DeliveryStats::operator+=(const DeliveryStats& more)
{
    requests += more.requests;
    responses += more.responses;
    timeouts += more.timeouts;
    errors += more.errors;
    return *this;
}

namespace {

bool takeNext(XRBController& controller, XRBController::PendingRequest& next)
{
    return controller.Serialised([&] { return controller.TakeRequest(next); });
}

void countFailure(DeliveryStats& stats, const ModbusRequest& request, const ModbusReply& reply)
{
    ++(reply.timedOut ? stats.timeouts : stats.errors);
    stats.lastError = reply.error;
    stats.lastException = reply.exception;
    stats.failedRequest = request;
}

// The rest of the round goes, as when the request gets no usable reply.
void abandonRound(XRBController& controller, const XRBController::PendingRequest& next)
{
    // Clearing comes before on_error, so a request that on_error itself queues would stay for the
    // next run.
    controller.Serialised([&] {
        controller.pending.clear();
        return next.device->on_error();
    });
}

}  // namespace

DeliveryStats deliverPending(XRBController& controller, ModbusLink& link,
                             const std::function<bool()>& stopRequested)
{
    DeliveryStats stats;
    XRBController::PendingRequest next{};
    while (takeNext(controller, next)) {
        // The request is already off the queue but not sent, so it is not counted, and Failed()
        // stays false after a stop.
        if (stopRequested && stopRequested()) {
            stats.stopped = true;
            stats.failedRequest = next.request;
            abandonRound(controller, next);
            break;
        }
        ++stats.requests;
        const ModbusReply reply = link.Transact(next.request);
        if (!reply.ok) {
            countFailure(stats, next.request, reply);
            abandonRound(controller, next);
            break;
        }
        ++stats.responses;
        // The response is already counted, and what process_payload returns does not steer the
        // loop.
        controller.Serialised([&] { return deliverReply(*next.device, next.request, reply); });
    }
    return stats;
}
