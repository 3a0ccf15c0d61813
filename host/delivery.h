#pragma once

#include <functional>
#include <string>

#include "host/modbus_link.h"
#include "host/xrb_controller.h"

struct DeliveryStats {
    int requests = 0;   // requests sent to the controller
    int responses = 0;  // responses handed to the device
    int timeouts = 0;   // requests that got no answer in time
    int errors = 0;     // requests answered with an exception or a bad reply
    std::string lastError;
    int lastException = 0;          // the exception code the last failure answered with, if any
    ModbusRequest failedRequest{};  // the request that failed, or the first a stop kept back
    bool stopped = false;           // the rest of the requests abandoned for a stop

    bool Failed() const { return timeouts + errors > 0; }
    DeliveryStats& operator+=(const DeliveryStats& more);  // adds the counts
};

class SPModbus;

// Puts one reply into the device's tables as the host's Modbus layer does
// and hands it to the device; returns what process_payload returned.
int deliverReply(SPModbus& device, const ModbusRequest& request, const ModbusReply& reply);

// The host's delivery loop: answers the queued Modbus requests one at a
// time over the link and hands each response to its device through
// process_payload, until none is left. A request without a usable response
// goes to the device's on_error and abandons what is left of the round;
// so does a stop, once stopRequested says so, before the next request goes
// out. Every call into a device runs serialised by the controller; the
// link's transaction runs outside it.
DeliveryStats deliverPending(XRBController& controller, ModbusLink& link,
                             const std::function<bool()>& stopRequested = {});
