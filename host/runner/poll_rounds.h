#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

#include "host/delivery.h"
#include "host/modbus_link.h"
#include "host/runner/call_observer.h"
#include "host/xrb_controller.h"

class XRBSPDevice;

struct PollSummary {
    int rounds = 0;
    int completed = 0;
    int stopped = 0;        // rounds a stop cut short
    DeliveryStats traffic;  // every request of the rounds and the writes
    std::chrono::steady_clock::duration roundTime{};  // all rounds', from start to last reply
};

// "request 20 (function 04, address 592, count 64)"
std::string describeRequest(int number, const ModbusRequest& request);

// Runs the rounds (0: until a stop is requested), each starting one
// interval after the start of the one before, or at once when that has
// passed. A round whose request fails is abandoned; the next one starts
// on time. A stop abandons the round in progress before its next request.
// One line per round goes to out, and one more when the controller is
// lost for good or the trace fails: the rounds end there.
void pollRounds(XRBController& controller, XRBSPDevice& device, ModbusLink& link,
                const CallObserver& calls, int rounds, int intervalMs, std::ostream& out,
                PollSummary& summary);

void printSummary(const PollSummary& summary, std::ostream& out);
