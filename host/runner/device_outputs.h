#pragma once

#include <iosfwd>
#include <string>

#include "host/xrb_controller.h"

class XRBSPDevice;

// The outputs written after the rounds, each to its file or, for "-", to
// the document on standard output. Each throws std::runtime_error when it
// cannot be written.

// The device's JSON snapshot as control code 801 gives it.
void writeSnapshot(XRBController& controller, XRBSPDevice& device, const std::string& path,
                   std::ostream* standardOutput);

// The record of the last upload; nothing when no round was uploaded.
void writeLastRecord(const XRBController& controller, const std::string& path,
                     std::ostream* standardOutput);
