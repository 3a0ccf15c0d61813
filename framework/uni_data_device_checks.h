/*
 * Compares one round's analog values with configured limits and passes the outcome to XRBVDevice.
 * The threshold pass looks its values up in jsonData_, so the snapshot must be built first; the
 * change report gets its value from the caller. State between rounds lives in the setting maps
 * themselves: the active flag in each threshold entry, the last reported value and time in
 * baoSettingMap_.
 */
#pragma once
// Analog threshold and change-report checks of the generic device;
// included by uni_data_device.h. Both run inside RoundDone with jsonMutex_
// held, and compare in single precision.

#include <ctime>
#include <utility>

#include "framework/value_text.h"

template <class Data, class Protocol, int TypeCode>
void UniDataDevice<Data, Protocol, TypeCode>::CheckSignalThresholdMap(SignalThresholdMap& group,
                                                                      bool upper)
{
    for (auto& [name, threshold] : group) {
        // A missing or non-numeric member skips the entry, so its active flag stays as an earlier
        // round left it.
        const Json::Value* member = jsonData_.find(name.data(), name.data() + name.size());
        if (member == nullptr || !member->isNumeric())
            continue;
        const float value = member->asFloat();
        const float limit = std::get<THRESHOLD>(threshold);
        const float recover = std::get<RECOVER_VALUE>(threshold);
        // A reference, so the new state reaches the next round. Upper limit 80, recovery 75: 80
        // raises, 77 keeps the alarm, 75 clears it.
        bool& active = std::get<ACTIVE>(threshold);
        // Hysteresis: raised at the limit, cleared at the recovery value,
        // both bounds inclusive.
        if (!active)
            active = upper ? limit <= value : limit >= value;
        else if (upper ? recover >= value : recover <= value)
            active = false;

        const std::string valueText = floatText(value);
        std::string message;
        if (active)
            message = "当前值" + valueText + (upper ? "高于阈值:" : "低于阈值:") + floatText(limit);
        XRBVDevice::CheckThresholdBool(std::get<ALARM_LEVEL>(threshold), name,
                                       std::get<ALARM_ID>(threshold), valueText, message, active,
                                       1);
    }
}

template <class Data, class Protocol, int TypeCode>
bool UniDataDevice<Data, Protocol, TypeCode>::CheckAOReport(const std::string& firstId,
                                                            const std::string& secondId,
                                                            float value)
{
    auto setting = this->baoSettingMap_.find(secondId);
    if (setting == this->baoSettingMap_.end()) {
        // The stored id takes its setting once from the checked id's.
        const auto model = this->baoSettingMap_.find(firstId);
        if (model == this->baoSettingMap_.end())
            return false;
        // The copy includes the last value and time; from here on the two ids keep separate state.
        setting = this->baoSettingMap_.emplace(secondId, model->second).first;
    }
    XRBVDevice::BAOSetting& bao = setting->second;
    const std::time_t now = std::time(nullptr);

    bool fire = false;
    if (bao.absOn) {
        // The bounds are exclusive: last value 10 and absValue 2 stay silent at 12 and fire at
        // 12.5.
        const float above = bao.lastValue + bao.absValue;
        const float below = bao.lastValue - bao.absValue;
        fire = value > above || value < below;
    }
    if (!fire && bao.percentOn) {
        // For -100 and 10 percent the products are -110 and -90; unswapped, every number would lie
        // outside the band.
        float above = bao.lastValue * (bao.percentValue + 100.0f) / 100.0f;
        float below = bao.lastValue * (100.0f - bao.percentValue) / 100.0f;
        if (bao.lastValue < 0)  // keep the band around a negative value too
            std::swap(above, below);
        fire = value > above || value < below;
    }
    if (!fire && bao.intervalOn)
        fire = static_cast<double>(now) >
               static_cast<double>(bao.lastReportTime) +
                   static_cast<double>(bao.intervalMinutes) * 60.0;
    if (!fire)
        return false;

    // Moved only by a report, so slow drift adds up against the last reported value until it
    // fires.
    bao.lastValue = value;
    bao.lastReportTime = static_cast<std::uint32_t>(now);
    XRBVDevice::CheckAOReport(secondId, value);
    return true;
}
