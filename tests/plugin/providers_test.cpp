/*
 * Checks who owns what get_providers returns and how long it lives: a call makes a new provider
 * that belongs to its caller, and devices neither need their provider nor share state.
 */
#include <gtest/gtest.h>

#include "plugin/get_providers.h"
#include "plugin/qzd470_provider.h"
#include "support/device_probe.h"

namespace {

TEST(Providers, EachCallHandsOutOneNewQzd470Provider)
{
    const auto first = get_providers();
    const auto second = get_providers();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(dynamic_cast<qzd470Provider*>(first[0].get()), nullptr);
    EXPECT_NE(first[0].get(), second[0].get());
    // A count of 1 shows that no other reference is kept, so the provider dies with the caller's
    // vector.
    EXPECT_EQ(first[0].use_count(), 1);
}

TEST(Providers, DevicesAreIndependentAndOutliveTheirProvider)
{
    std::unique_ptr<XRBSPDevice> a;
    std::unique_ptr<XRBSPDevice> b;
    {
        // The vector dies at the closing brace, while both devices live on outside it.
        auto providers = get_providers();
        auto& provider = dynamic_cast<XRBSPDeviceProvider&>(*providers[0]);
        a.reset(provider.create());
        b.reset(provider.create());
    }
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a.get(), b.get());
    auto& device = dynamic_cast<qzd470&>(*a);
    EXPECT_EQ(device.DeviceType(), "qzd470");
    EXPECT_EQ(probeMember(device, &DeviceProbe::b_mode_), 1);

    // A device works on without its provider, and apart from its sibling.
    auto controller = std::make_shared<XRBController>();
    a->Init(controller, 9, Json::Value());
    capturedOutput([&] { a->InitSetting(Json::Value()); });
    EXPECT_EQ(probeMember(device, &DeviceProbe::record_).dataId, 9u);
    // Only the first device was initialised with 9, so a 0 here rules out a shared record.
    EXPECT_EQ(probeMember(dynamic_cast<qzd470&>(*b), &DeviceProbe::record_).dataId, 0u);
}

}  // namespace
