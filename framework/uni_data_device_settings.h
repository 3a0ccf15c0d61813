/*
 * Settles the mode first, then hands the maps to that mode's loader, and configures the protocol
 * class last.
 */
#pragma once
// Configuration of the generic device; included by uni_data_device.h.

#include "framework/signal_map_files.h"

template <class Data, class Protocol, int TypeCode>
int UniDataDevice<Data, Protocol, TypeCode>::InitSetting(const Json::Value& settings)
{
    // A later cache restore overwrites this id, since it copies the whole record.
    record_.dataId = this->dataId_;
    selectMode(settings, this->dataId_, b_mode_);
    switch (b_mode_) {
    case B_MODE_SIGNAL_MAP:
        loadSignalMapFile(this->dataId_, this->deviceType_, aiSignalMap_, alarmSignalIdMap_);
        break;
    case B_MODE_THRESHOLD_IDS:
        loadThresholdIds(settings, this->dataId_, thresholdNameMap_, thresholdIdMap_,
                         this->thresholdLevelMap_, this->thresholdValueMap_);
        break;
    case B_MODE_THRESHOLD_GROUPS:
        loadThresholdGroups(settings, {upThresholdMap_, up2ThresholdMap_, lowThresholdMap_,
                                       low2ThresholdMap_});
        break;
    default:
        break;  // any other mode configures nothing
    }
    // Reached in every mode; the protocol class's result is the only one the caller sees.
    return Protocol::InitSetting(settings);
}
