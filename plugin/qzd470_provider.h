#pragma once

#include "framework/sdk/provider.h"

// The one provider of this plug-in: it creates qzd470 devices.
class qzd470Provider : public XRBSPDeviceProvider {
public:
    qzd470Provider() = default;
    ~qzd470Provider() override {}

    XRBSPDevice* create() const override;
};
