#pragma once

#include <cstdint>
#include <string>

#include "framework/sdk/xrb_api.h"

// The host's threshold rule record. Devices only count, pass on and clear
// these; their content is the host's.
struct XRB_API rule_value {
    std::int32_t ruleId = 0;
    std::string signalId;
    std::string signalName;
    float value = 0;
    std::int32_t level = 0;
    std::string valueText;
    std::string message;
    std::int32_t sequence = 0;
};
