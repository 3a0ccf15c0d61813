#pragma once

#include <memory>
#include <vector>

class XRBSPDevice;

// What a plug-in hands out: factories of devices.
class Provider {
public:
    Provider() = default;
    virtual ~Provider() {}
};

class XRBSPDeviceProvider : public Provider {
public:
    XRBSPDeviceProvider() = default;
    ~XRBSPDeviceProvider() override {}

    // A new device; the caller owns it and deletes it through its virtual
    // destructor.
    virtual XRBSPDevice* create() const = 0;
};

// The type of a plug-in's entry point, looked up as "get_providers".
using GetProvidersFunction = std::vector<std::shared_ptr<Provider>> (*)();
