/*
 * Extends the device interface with set-up calls, child lookup and raw sending that a device may
 * override, and with non-virtual host services for history, thresholds and reports that it calls
 * directly. Derived devices share the data time, the ready flag, the rules and the threshold maps
 * as protected state. The controller is held weakly, so a device has to expect that it is gone.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>
#include <json/value.h>

#include "framework/sdk/rule_value.h"
#include "framework/sdk/vdevice_interface.h"
#include "framework/sdk/xrb_api.h"

class XRBController;  // the host's owner of a device and its line

// The host's virtual device: threshold machinery, upload and history.
class XRB_API XRBVDevice : public VDeviceInterface {
public:
    // One change-report setting of an analog signal.
    struct BAOSetting {
        // Only the three switches get a starting value; the numbers must be assigned before
        // anything reads them.
        BAOSetting() : absOn(false), percentOn(false), intervalOn(false) {}

        bool absOn;
        float absValue;
        bool percentOn;
        float percentValue;
        bool intervalOn;
        float intervalMinutes;
        std::uint32_t lastReportTime;
        float lastValue;
    };

    XRBVDevice();
    // Virtual because the interface's own destructor is protected and not virtual, which makes
    // this the first level through which a device can be deleted.
    virtual ~XRBVDevice();

    virtual void Reset();
    virtual void InitV(XRBVDevice* parent, unsigned int dataId, const Json::Value& setting);
    virtual void Init(std::weak_ptr<XRBController> controller, unsigned int dataId,
                      const Json::Value& setting);
    // Overrides pass the settings on to their base class and return its result, as qzd470 does
    // after filling in its record id.
    virtual int InitSetting(const Json::Value& setting);
    virtual bool IsSupportDevice(const std::string& deviceType) const;
    virtual std::shared_ptr<XRBVDevice> GetChildVDevice(unsigned int /*index*/) { return {}; }
    virtual std::vector<std::shared_ptr<XRBVDevice>> GetAllChildVDevices() { return {}; }
    virtual void SendSP(int typeCode, const unsigned char* data, unsigned int length, bool delayed);
    virtual void SendDelayData(int typeCode);
    virtual void SendDoData(int channel, char value);
    virtual int ReadDi(int channel);
    virtual float ReadAi(int channel);
    virtual double Get_SP_Value(unsigned int index, const std::string& name);

    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                        int& outRet) override;

    // Host services, called directly by devices.
    void SaveDeviceHistory(const unsigned char* data, unsigned int length);
    bool CheckThresholdBool(int level, const std::string& id, const std::string& alarmId,
                            const std::string& name, const std::string& text, bool active,
                            unsigned short sequence);
    bool CheckThreshold(const std::string& id, const std::string& name, const float& value,
                        int count);
    bool CheckAOReport(const std::string& id, float value);
    bool DoBatchCheckThreshold(const std::vector<rule_value>& rules);

    // The host object this device reports to; empty when the device runs
    // without one, in which case every service does nothing.
    std::shared_ptr<XRBController> Controller() const { return controller_.lock(); }

protected:
    std::map<std::string, BAOSetting> baoSettingMap_;
    std::uint16_t alarmSeq_ = 1;
    boost::posix_time::ptime dataTime_;
    bool dataReady_ = false;
    std::vector<rule_value> ruleValues_;
    bool batchCheckResult_ = false;
    // Reading this map or the next with [] inserts 0 under an unknown key, so use find where a
    // lookup must not add an entry.
    std::map<std::string, int> thresholdLevelMap_;
    std::map<std::string, float> thresholdValueMap_;

private:
    // A weak reference does not keep the controller alive. Controller() locks it, so hold the
    // returned pointer for as long as the object is used and test it for empty first.
    std::weak_ptr<XRBController> controller_;
};
