#pragma once

#include <string>

#include "host/xrb_controller.h"

class XRBSPDevice;

// The device's JSON snapshot as control code 801 gives it, written to the
// file or, for "-", to standard output. Throws std::runtime_error when it
// cannot be written.
void writeSnapshot(XRBController& controller, XRBSPDevice& device, const std::string& path);

// The record of the last upload. Throws std::runtime_error when nothing
// was uploaded or the file cannot be written.
void writeLastRecord(const XRBController& controller, const std::string& path);
