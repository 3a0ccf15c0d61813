#include "host/runner/device_outputs.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "driver/qzd470.h"
#include "host/runner/runner_options.h"

namespace {

void writeFile(const std::string& path, const char* data, std::size_t length,
               const std::string& what)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(data, static_cast<std::streamsize>(length));
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + what + " file " + path + ": " +
                                 std::strerror(errno));
}

void writeOutput(const std::string& path, const char* data, std::size_t length, const char* what,
                 std::ostream* standardOutput)
{
    if (!isStandardOutput(path))
        return writeFile(path, data, length, what);
    standardOutput->write(data, static_cast<std::streamsize>(length));
    standardOutput->flush();
    if (!*standardOutput)
        throw std::runtime_error(std::string("cannot write ") + what + " to standard output: " +
                                 std::strerror(errno));
}

// Asks for the length first, then for the text.
std::string snapshotText(XRBController& controller, XRBSPDevice& device)
{
    int length = 0;
    controller.Serialised([&] {
        return device.DeviceIoControl(IOCTL_GET_JSON_TEXT, nullptr, 0, nullptr, 0, length);
    });
    std::string text(static_cast<std::size_t>(length), '\0');
    const int result = controller.Serialised([&] {
        return device.DeviceIoControl(IOCTL_GET_JSON_TEXT, nullptr, 0, text.data(), length, length);
    });
    if (result != 0 || length != static_cast<int>(text.size()))
        throw std::runtime_error("the device gave no snapshot text");
    return text;
}

}  // namespace

void writeSnapshot(XRBController& controller, XRBSPDevice& device, const std::string& path,
                   std::ostream* standardOutput)
{
    const std::string text = snapshotText(controller, device);
    writeOutput(path, text.data(), text.size(), "snapshot", standardOutput);
}

void writeLastRecord(const XRBController& controller, const std::string& path,
                     std::ostream* standardOutput)
{
    if (controller.lastUpload.empty())
        throw std::runtime_error("no record was uploaded; " + path + " not written");
    writeOutput(path, reinterpret_cast<const char*>(controller.lastUpload.data()),
                controller.lastUpload.size(), "record", standardOutput);
}
