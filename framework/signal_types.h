#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>

// Configuration modes, from appSetting.b_mode.
enum : int {
    B_MODE_SIGNAL_MAP = 1,        // signal-map file: alarm reports and AI checks
    B_MODE_THRESHOLD_IDS = 3,     // threshold texts from thresholdSetting
    B_MODE_THRESHOLD_GROUPS = 5,  // threshold groups checked by the device itself
};

// One configured threshold: alarmId, threshold, recoverValue, active, alarmLevel.
using SignalThreshold = std::tuple<std::string, float, float, bool, int>;
enum SignalThresholdField { ALARM_ID, THRESHOLD, RECOVER_VALUE, ACTIVE, ALARM_LEVEL };

// Threshold entries by the snapshot name of the signal they watch.
using SignalThresholdMap = std::map<std::string, SignalThreshold>;

// An AI signal of the signal-map file: signal id (first) and signal name (second).
using AiSignalEntry = std::pair<std::string, std::string>;
