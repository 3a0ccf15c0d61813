#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <json/value.h>

#include "framework/signal_types.h"

// The JSON device settings of the generic device. Keys are looked up
// without inserting; a key counts as present when it exists and is not null.
// Values of types the settings do not allow (an array or object where text
// is read, settings that are not an object) raise the JSON library's
// exception, with whatever was stored before it kept.

// The settings member `key`, or null when it is absent or JSON null.
const Json::Value* presentMember(const Json::Value& object, const char* key);

// appSetting.b_mode, when present, replaces mode (read as text, then atoi).
void selectMode(const Json::Value& settings, std::uint32_t dataId, int& mode);

// Mode 3: the name and id texts of each thresholdSetting member. Adds to
// the maps; the host's level and value maps gain 0 under unknown keys.
void loadThresholdIds(const Json::Value& settings, std::uint32_t dataId,
                      std::map<std::string, std::string>& thresholdNameMap,
                      std::map<std::string, std::string>& thresholdIdMap,
                      std::map<std::string, int>& thresholdLevelMap,
                      std::map<std::string, float>& thresholdValueMap);

// The four groups of mode 5, in the order they are configured and checked.
struct ThresholdGroups {
    SignalThresholdMap& up;
    SignalThresholdMap& up2;
    SignalThresholdMap& low;
    SignalThresholdMap& low2;
};

// Mode 5: rebuilds the four groups from the thresholdSetting entries.
void loadThresholdGroups(const Json::Value& settings, const ThresholdGroups& groups);

// One group of one entry: stored under signalName only when its value,
// recovery and level keys are all present with non-empty text.
void LoadThresholdGroup(const Json::Value& entry, const std::string& signalName,
                        const std::string& id, const char* valueKey, const char* recoverKey,
                        const char* levelKey, const char* suffix, SignalThresholdMap& map);
