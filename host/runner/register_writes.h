#pragma once

#include <iosfwd>

#include "host/modbus_link.h"
#include "host/runner/poll_rounds.h"
#include "host/runner/runner_options.h"
#include "host/xrb_controller.h"

class XRBSPDevice;

// Writes the registers through the device (code 206 for one value, 210
// for several), answers the write over the link, then reads the outcome
// back through the device's status word. One line per write goes to out.
// Returns whether the device confirmed the write; one it refused is not.
bool writeRegisters(XRBController& controller, XRBSPDevice& device, ModbusLink& link,
                    const RegisterWrite& write, std::ostream& out, PollSummary& summary);
