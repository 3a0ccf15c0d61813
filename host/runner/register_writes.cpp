#include "host/runner/register_writes.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "driver/qzd470.h"

namespace {

// A code the device does not handle itself: it answers with its status
// word before its base takes the call.
constexpr int statusWordCode = 802;

// The control code's input: the address word, then the values, in the
// unit's byte order.
std::vector<std::uint16_t> writeInput(const RegisterWrite& write)
{
    std::vector<std::uint16_t> words{static_cast<std::uint16_t>(write.address)};
    words.insert(words.end(), write.values.begin(), write.values.end());
    return words;
}

std::int32_t statusWord(XRBController& controller, XRBSPDevice& device)
{
    std::int32_t status = 0;
    int length = 0;
    controller.Serialised([&] {
        return device.DeviceIoControl(statusWordCode, nullptr, 0, &status, sizeof status, length);
    });
    return length == static_cast<int>(sizeof status) ? status : CTRL_PENDING;
}

const char* statusText(std::int32_t status)
{
    switch (status) {
    case CTRL_CONFIRMED:
        return "confirmed";
    case CTRL_NOT_CONFIRMED:
        return "not confirmed";
    default:
        return "pending";
    }
}

void describeWrite(const RegisterWrite& write, std::ostream& out)
{
    if (write.values.size() == 1)
        out << "write register " << write.address << " = ";
    else
        out << "write registers " << write.address << " to "
            << write.address + static_cast<int>(write.values.size()) - 1 << " = ";
    for (std::size_t i = 0; i < write.values.size(); ++i)
        out << (i == 0 ? "" : ",") << write.values[i];
    out << ": ";
}

// What the line did to a write that got no usable reply.
std::string lineFailure(const DeliveryStats& stats)
{
    if (stats.timeouts > 0)
        return "no reply (" + stats.lastError + ")";
    if (stats.lastException != 0)
        return "the controller answered with " + stats.lastError;
    return "failed (" + stats.lastError + ")";
}

// The device's own status word, and what it means, unless the line
// already said what happened: then the status stays as the device left it.
void reportWrite(const RegisterWrite& write, int started, const DeliveryStats& stats,
                 std::int32_t status, std::ostream& out)
{
    describeWrite(write, out);
    if (started != 0)
        out << "refused by the device (" << started << "), status " << status;
    else if (stats.Failed())
        out << lineFailure(stats) << ", not confirmed, status " << status;
    else
        out << "status " << status << " (" << statusText(status) << ")";
    out << std::endl;
}

}  // namespace

bool writeRegisters(XRBController& controller, XRBSPDevice& device, ModbusLink& link,
                    const RegisterWrite& write, std::ostream& out, PollSummary& summary)
{
    const int code = write.values.size() == 1 ? IOCTL_WRITE_REGISTER : IOCTL_WRITE_REGISTERS;
    const std::vector<std::uint16_t> input = writeInput(write);
    const int inLen = static_cast<int>(input.size() * sizeof input[0]);
    int outRet = 0;
    const int started = controller.Serialised(
        [&] { return device.DeviceIoControl(code, input.data(), inLen, nullptr, 0, outRet); });
    const DeliveryStats stats = deliverPending(controller, link);
    summary.traffic += stats;
    const std::int32_t status = statusWord(controller, device);
    reportWrite(write, started, stats, status, out);
    // A refused write leaves the status word as the write before left it.
    return started == 0 && status == CTRL_CONFIRMED;
}
