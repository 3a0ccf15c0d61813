#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/signal_types.h"

// Mode 1: finds the device's signal-map file under ./ini/ by data id or
// device type and adds its AI and ALARM sections to the two maps.
void loadSignalMapFile(std::uint32_t dataId, const std::string& deviceType,
                       std::map<std::string, AiSignalEntry>& aiSignalMap,
                       std::map<std::string, std::string>& alarmSignalIdMap);
