/*
 * Keeps what devices ask of their host: service calls in a log, Modbus requests in a first-in,
 * first-out queue.
 */
#include "host/xrb_controller.h"

#include <utility>

void XRBController::Record(HostCall call)
{
    // The hook runs first, because the move below empties the call.
    if (onCall)
        onCall(call);
    if (keepCalls)
        calls.push_back(std::move(call));
}

void XRBController::QueueRequest(SPModbus& device, ModbusRequest request)
{
    if (answerAtOnce && answerAtOnce(device, request))
        return;
    pending.push_back({&device, std::move(request)});
}

bool XRBController::TakeRequest(PendingRequest& next)
{
    if (pending.empty())
        return false;
    next = std::move(pending.front());
    pending.pop_front();
    return true;
}
