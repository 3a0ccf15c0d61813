#pragma once

#include <memory>
#include <vector>

#include "framework/sdk/xrb_api.h"

class XRBSPDevice;

// What a plug-in hands out: factories of devices.
class XRB_API Provider {
public:
    Provider() = default;
    virtual ~Provider() {}
};

class XRB_API XRBSPDeviceProvider : public Provider {
public:
    XRBSPDeviceProvider() = default;
    ~XRBSPDeviceProvider() override {}

    // A new device; the caller owns it and deletes it through its virtual
    // destructor.
    virtual XRBSPDevice* create() const = 0;
};

// The type of a plug-in's entry point, looked up as "get_providers".
using GetProvidersFunction = std::vector<std::shared_ptr<Provider>> (*)();
