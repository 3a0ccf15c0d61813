#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include <json/value.h>

#include "driver/qzd470.h"
#include "host/runner/register_writes.h"
#include "host/sim_controller.h"

namespace {

// A qzd470 that refuses writes when told to, as another plug-in's device
// may: the qzd470 device itself takes every write the runner sends.
class RefusingDevice : public qzd470 {
public:
    bool refuse = false;

    int DeviceIoControl(int code, const void* in, int inLen, void* out, int outLen,
                        int& outRet) override
    {
        if (refuse && (code == IOCTL_WRITE_REGISTER || code == IOCTL_WRITE_REGISTERS))
            return -1;
        return qzd470::DeviceIoControl(code, in, inLen, out, outLen, outRet);
    }
};

// The status word still says the write before was confirmed.
TEST(RegisterWrites, ARefusedWriteIsNotConfirmed)
{
    auto controller = std::make_shared<XRBController>();
    RefusingDevice device;
    device.Init(controller, 1, Json::Value());
    SimulatedController link;
    PollSummary summary;
    std::ostringstream out;
    ASSERT_TRUE(writeRegisters(*controller, device, link, {2, {77}}, out, summary)) << out.str();

    device.refuse = true;
    for (const RegisterWrite& write : {RegisterWrite{2, {78}}, RegisterWrite{10, {1, 2}}}) {
        out.str("");
        EXPECT_FALSE(writeRegisters(*controller, device, link, write, out, summary));
        EXPECT_NE(out.str().find(": refused by the device (-1), status 1\n"), std::string::npos)
            << out.str();
    }
}

}  // namespace
