#pragma once

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <json/value.h>

#include "framework/device_settings.h"
#include "framework/sdk/get_ttime.h"
#include "framework/signal_types.h"

// The generic device: one record of type Data filled over the protocol
// class Protocol and uploaded under the data type code TypeCode, with its
// configuration, its end-of-round sequence and its analog checks. The
// controller-specific class below it supplies process_payload.
template <class Data, class Protocol, int TypeCode>
class UniDataDevice : public Protocol {
public:
    UniDataDevice();
    ~UniDataDevice() override = default;

    using Protocol::LoadFromCache;
    bool LoadFromCache(const unsigned char* data, int length) override;
    void RoundDone() override;
    int InitSetting(const Json::Value& settings) override;

    virtual void RunCheckThreshold() {}
    virtual void GenJsonData() {}

protected:
    void CheckSignalThresholdMap(SignalThresholdMap& group, bool upper);
    bool CheckAOReport(const std::string& firstId, const std::string& secondId, float value);

    Data record_;
    int b_mode_;
    std::map<std::string, std::string> thresholdIdMap_;
    std::map<std::string, std::string> thresholdNameMap_;
    std::map<std::string, std::string> alarmSignalIdMap_;
    SignalThresholdMap upThresholdMap_;
    SignalThresholdMap up2ThresholdMap_;
    SignalThresholdMap lowThresholdMap_;
    SignalThresholdMap low2ThresholdMap_;
    boost::posix_time::ptime jsonTime_;
    std::mutex jsonMutex_;
    Json::Value jsonData_;
    std::map<std::string, AiSignalEntry> aiSignalMap_;

private:
    void CheckAiSignals();
};

template <class Data, class Protocol, int TypeCode>
UniDataDevice<Data, Protocol, TypeCode>::UniDataDevice()
    : b_mode_(B_MODE_SIGNAL_MAP), jsonTime_(boost::posix_time::not_a_date_time),
      jsonData_(Json::nullValue)
{
    std::memset(&record_, 0, sizeof record_);
}

#include "framework/uni_data_device_settings.h"
#include "framework/uni_data_device_round.h"
#include "framework/uni_data_device_checks.h"
