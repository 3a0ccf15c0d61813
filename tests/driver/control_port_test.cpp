#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/round_driver.h"

namespace {

// A class below qzd470 that replaces the host's OpenPort: a control request
// must open the host's port itself, not whatever the table of virtual
// operations holds.
class PortReplacingDevice : public qzd470 {
public:
    bool OpenPort() override
    {
        ++replacementCalls;
        return false;
    }

    int replacementCalls = 0;
};

struct PortCase {
    int code;
    std::string input;
};

void PrintTo(const PortCase& c, std::ostream* out)
{
    *out << "code " << c.code;
}

class ControlPort : public testing::TestWithParam<PortCase> {};

TEST_P(ControlPort, ARequestOpensTheHostsPortDirectly)
{
    const PortCase& c = GetParam();
    auto controller = std::make_shared<XRBController>();
    PortReplacingDevice device;
    device.Init(controller, 1, Json::Value());
    int outRet = 0;
    capturedOutput([&] {
        device.DeviceIoControl(c.code, c.input.data(), static_cast<int>(c.input.size()), nullptr,
                               0, outRet);
    });
    EXPECT_EQ(device.replacementCalls, 0);
    EXPECT_EQ(callsNamed(*controller, "OpenPort").size(), 1u);
}

// Words are little-endian: address 40, then the values.
INSTANTIATE_TEST_SUITE_P(Requests, ControlPort,
                         testing::Values(PortCase{IOCTL_WRITE_REGISTER, {"\x28\0\x01\0", 4}},
                                         PortCase{IOCTL_WRITE_REGISTERS, {"\x28\0\x01\0\x02\0", 6}},
                                         PortCase{IOCTL_SIGNAL_310, "{}"},
                                         PortCase{IOCTL_SIGNAL_320, "{}"}));

}  // namespace
