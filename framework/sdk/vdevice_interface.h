#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "framework/sdk/xrb_api.h"

// The host's view of any device. The order of the virtual operations is the
// host's ABI: never reorder, insert or remove one.
class XRB_API VDeviceInterface {
public:
    // No device answers single values unless it says otherwise.
    virtual double Get_Value(unsigned int /*index*/, const std::string& /*name*/) const
    {
        throw std::out_of_range("数据未就绪");
    }

    // A text longer than any length the record operation takes is no
    // record: cut to an int, its length could pass for the record's.
    virtual bool LoadFromCache(const std::string& data)
    {
        if (data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            return false;
        return LoadFromCache(reinterpret_cast<const unsigned char*>(data.data()),
                             static_cast<int>(data.size()));
    }

    virtual bool LoadFromCache(const unsigned char* data, int length) = 0;

    virtual std::uint32_t DataId() const { return dataId_; }

    virtual const std::string& DeviceType() const { return deviceType_; }

    virtual int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                                int& outRet) = 0;

    virtual void RoundDone() = 0;

    virtual bool UseControllerDb() { return useControllerDb_; }

protected:
    VDeviceInterface() = default;
    // Devices are deleted through the host's device classes, whose
    // destructor is virtual; never through this interface.
    ~VDeviceInterface() = default;

    std::uint32_t dataId_ = 0;
    std::string deviceType_;
    bool useControllerDb_ = false;
};
