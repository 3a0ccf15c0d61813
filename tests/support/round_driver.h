#pragma once

#include <vector>

#include "host/delivery.h"
#include "host/sim_controller.h"
#include "support/device_probe.h"

// Answers the device's queued requests one by one from a simulated
// controller, keeping what process_payload returned for each.
inline std::vector<int> answerAll(HostedDevice& hosted, SimulatedController& controller)
{
    std::vector<int> results;
    XRBController::PendingRequest next{};
    while (hosted.controller->TakeRequest(next)) {
        const ModbusReply reply = controller.Transact(next.request);
        EXPECT_TRUE(reply.ok) << reply.error;
        results.push_back(deliverReply(*next.device, next.request, reply));
    }
    return results;
}

// Calls of one name, in order.
inline std::vector<HostCall> callsNamed(const XRBController& controller, const std::string& name)
{
    std::vector<HostCall> found;
    for (const HostCall& call : controller.calls)
        if (call.name == name)
            found.push_back(call);
    return found;
}

inline std::int64_t numberArg(const HostCall& call, std::size_t index)
{
    return std::get<std::int64_t>(call.args.at(index));
}

inline const std::string& textArg(const HostCall& call, std::size_t index)
{
    return std::get<std::string>(call.args.at(index));
}
