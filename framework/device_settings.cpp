/*
 * Turns the JSON device settings into working state: the mode number, the name and id texts of
 * mode 3, and the four limit groups of mode 5. Optional members go through presentMember, so a
 * null setting is handled like a missing one and its step is skipped. The two loaders differ when
 * called again: loadThresholdIds adds to what its maps hold, while loadThresholdGroups empties its
 * groups and builds them anew, with LoadThresholdGroup deciding on one group of one entry at a
 * time.
 */
#include "framework/device_settings.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

const Json::Value* presentMember(const Json::Value& object, const char* key)
{
    // An object that is itself JSON null gives a null result here, so null settings behave like
    // empty ones.
    const Json::Value* member = object.find(key, key + std::strlen(key));
    return member != nullptr && !member->isNull() ? member : nullptr;
}

void selectMode(const Json::Value& settings, std::uint32_t dataId, int& mode)
{
    const Json::Value* appSetting = presentMember(settings, "appSetting");
    if (appSetting == nullptr || !appSetting->isObject())
        return;
    const Json::Value* bMode = presentMember(*appSetting, "b_mode");
    if (bMode == nullptr)
        return;
    // Numbers convert to text too, so 5 and "5" both select mode 5. Text without a leading number
    // gives 0, and that also replaces the old mode.
    mode = std::atoi(bMode->asString().c_str());
    std::cout << "InitSetting " << dataId << " b_mode_:" << mode << std::endl;
}

namespace {

// Appends the text of one part of a threshold id, or reports it missing;
// every part ends with ";" either way.
void appendIdPart(const Json::Value& entry, const char* key, const char* missingLine,
                  std::uint32_t dataId, std::string& idText)
{
    if (const Json::Value* part = presentMember(entry, key))
        idText += part->asString();
    else
        std::cout << dataId << missingLine << std::endl;
    // Adding the separator for a missing part keeps the positions fixed: 7, a missing ID and 12
    // give "7;;12;".
    idText += ';';
}

}  // namespace

void loadThresholdIds(const Json::Value& settings, std::uint32_t dataId,
                      std::map<std::string, std::string>& thresholdNameMap,
                      std::map<std::string, std::string>& thresholdIdMap,
                      std::map<std::string, int>& thresholdLevelMap,
                      std::map<std::string, float>& thresholdValueMap)
{
    std::cout << "here 1" << std::endl;
    const Json::Value* thresholds = presentMember(settings, "thresholdSetting");
    if (thresholds == nullptr)
        return;
    std::cout << "here 2" << std::endl;
    // Scalars iterate as empty; an array refuses the keyed lookup below.
    for (auto it = thresholds->begin(); it != thresholds->end(); ++it) {
        const std::string key = it.name();
        std::cout << "here " << key << std::endl;
        const Json::Value& entry = (*thresholds)[key];
        if (!entry.isObject())
            continue;
        if (const Json::Value* name = presentMember(entry, "SignalName"))
            thresholdNameMap[key] = name->asString();
        std::string idText;
        appendIdPart(entry, "NMAlarmID", " NMAlarmID is missing", dataId, idText);
        appendIdPart(entry, "ID", " ID is missing", dataId, idText);
        appendIdPart(entry, "SignalNumber", " SignalNumber is missing", dataId, idText);
        std::cout << "pelmar:" << key << ":" << idText << " level:" << thresholdLevelMap[key]
                  << " value:" << thresholdValueMap[key] << std::endl;
        // Stored even when all three parts are missing, then as ";;;", and it replaces the id of
        // an earlier call. The name above is replaced only when SignalName is present.
        thresholdIdMap[key] = idText;
    }
}

namespace {

// True when the member is present with non-empty text, which it leaves in text.
bool nonEmptyText(const Json::Value& entry, const char* key, std::string& text)
{
    const Json::Value* member = presentMember(entry, key);
    if (member == nullptr)
        return false;
    // text is overwritten even when the result is false, so a caller may rely on it only after
    // true.
    text = member->asString();
    return !text.empty();
}

}  // namespace

void loadThresholdGroups(const Json::Value& settings, const ThresholdGroups& groups)
{
    // Clearing comes before the lookup, so settings without thresholdSetting leave all four groups
    // empty instead of keeping the previous limits.
    groups.up.clear();
    groups.up2.clear();
    groups.low.clear();
    groups.low2.clear();
    const Json::Value* thresholds = presentMember(settings, "thresholdSetting");
    if (thresholds == nullptr || !thresholds->isObject())
        return;
    for (const Json::Value& entry : *thresholds) {
        std::string id;
        std::string signalName;
        if (!entry.isObject() || !nonEmptyText(entry, "ID", id) ||
            !nonEmptyText(entry, "SignalName", signalName))
            continue;
        // Each call decides for its own group, so an entry may fill some groups and not others.
        // The suffix keeps the ids of one entry apart: ID 17 becomes 17001 in up and 17004 in
        // low2. Groups are keyed by signalName, so when two entries share a name, the later one
        // replaces the earlier in each group it fills.
        LoadThresholdGroup(entry, signalName, id, "UpValue", "UpReconverValue", "UpAlarmLevel",
                           "001", groups.up);
        LoadThresholdGroup(entry, signalName, id, "Up2Value", "Up2ReconverValue",
                           "Up2AlarmLevel", "002", groups.up2);
        LoadThresholdGroup(entry, signalName, id, "LowValue", "LowReconverValue",
                           "LowAlarmLevel", "003", groups.low);
        LoadThresholdGroup(entry, signalName, id, "Low2Value", "Low2ReconverValue",
                           "Low2AlarmLevel", "004", groups.low2);
    }
}

void LoadThresholdGroup(const Json::Value& entry, const std::string& signalName,
                        const std::string& id, const char* valueKey, const char* recoverKey,
                        const char* levelKey, const char* suffix, SignalThresholdMap& map)
{
    const Json::Value* value = presentMember(entry, valueKey);
    // Each lookup depends on the one before, so a non-null level proves that all three members are
    // present and the dereferences below are valid.
    const Json::Value* recover = value ? presentMember(entry, recoverKey) : nullptr;
    const Json::Value* level = recover ? presentMember(entry, levelKey) : nullptr;
    if (level == nullptr)
        return;
    const std::string valueText = value->asString();
    const std::string recoverText = recover->asString();
    const std::string levelText = level->asString();
    if (valueText.empty() || recoverText.empty() || levelText.empty())
        return;
    // Only empty text is filtered out above; text that is not a number converts to 0 and is stored
    // as such.
    map[signalName] = SignalThreshold(id + suffix, static_cast<float>(std::atof(valueText.c_str())),
                                      static_cast<float>(std::atof(recoverText.c_str())), false,
                                      std::atoi(levelText.c_str()));
}
