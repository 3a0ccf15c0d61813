#pragma once
// End of round and cache restore of the generic device; included by
// uni_data_device.h.

#include <iostream>

#include <boost/date_time/posix_time/posix_time_types.hpp>

template <class Data, class Protocol, int TypeCode>
void UniDataDevice<Data, Protocol, TypeCode>::RoundDone()
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record_);
    if (!this->dataReady_)
        this->dataReady_ = true;
    this->dataTime_ = boost::posix_time::second_clock::local_time();
    record_.updateTime = get_ttime(this->dataTime_);
    XRBVDevice::SendSP(TypeCode, bytes, sizeof(Data), false);
    this->Reset();
    this->alarmSeq_ = 1;
    this->batchCheckResult_ = false;
    this->RunCheckThreshold();

    if (b_mode_ == B_MODE_SIGNAL_MAP) {
        this->GenJsonData();  // takes jsonMutex_ itself
        std::lock_guard<std::mutex> lock(jsonMutex_);
        CheckAiSignals();
    } else if (b_mode_ == B_MODE_THRESHOLD_GROUPS) {
        this->GenJsonData();
        std::lock_guard<std::mutex> lock(jsonMutex_);
        CheckSignalThresholdMap(upThresholdMap_, true);
        CheckSignalThresholdMap(up2ThresholdMap_, true);
        CheckSignalThresholdMap(lowThresholdMap_, false);
        CheckSignalThresholdMap(low2ThresholdMap_, false);
    }

    std::cout << "rvSize is " << this->ruleValues_.size() << std::endl;
    // The batch check runs every round, whatever the flag already holds.
    const bool batchResult = XRBVDevice::DoBatchCheckThreshold(this->ruleValues_);
    this->batchCheckResult_ = this->batchCheckResult_ || batchResult;
    XRBVDevice::SaveDeviceHistory(bytes, sizeof(Data));
    this->ruleValues_.clear();
}

// Mode 1: each configured AI signal whose snapshot member is a number goes
// to the host's threshold check and to the change report. The host knows
// the checked signal under the id with its 4th and 9th characters set to
// "6" and "1"; a shorter id is rewritten only where it reaches.
template <class Data, class Protocol, int TypeCode>
void UniDataDevice<Data, Protocol, TypeCode>::CheckAiSignals()
{
    std::string checkId;
    for (const auto& [key, signal] : aiSignalMap_) {
        checkId.assign(signal.first);
        if (checkId.size() > 3)
            checkId[3] = '6';
        if (checkId.size() > 8)
            checkId[8] = '1';
        const Json::Value& member = jsonData_[key];  // adds a null member when absent
        if (!member.isNumeric())
            continue;
        const float value = member.asFloat();
        XRBVDevice::CheckThreshold(checkId, signal.second, value, 1);
        CheckAOReport(checkId, signal.first, value);
    }
}

template <class Data, class Protocol, int TypeCode>
bool UniDataDevice<Data, Protocol, TypeCode>::LoadFromCache(const unsigned char* data, int length)
{
    if (length != static_cast<int>(sizeof(Data)))
        return false;
    std::memcpy(&record_, data, sizeof(Data));
    this->dataReady_ = true;
    this->RoundDone();
    return true;
}
