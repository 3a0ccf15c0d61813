#include "host/runner/device_outputs.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "driver/qzd470.h"

namespace {

void writeFile(const std::string& path, const char* data, std::size_t length, const char* what)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(data, static_cast<std::streamsize>(length));
    file.close();
    if (!file)
        throw std::runtime_error(std::string("cannot write ") + what + " " + path + ": " +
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

void writeSnapshot(XRBController& controller, XRBSPDevice& device, const std::string& path)
{
    const std::string text = snapshotText(controller, device);
    if (path == "-")
        std::cout << text << std::flush;
    else
        writeFile(path, text.data(), text.size(), "snapshot file");
}

void writeLastRecord(const XRBController& controller, const std::string& path)
{
    if (controller.lastUpload.empty())
        throw std::runtime_error("no record was uploaded; " + path + " not written");
    writeFile(path, reinterpret_cast<const char*>(controller.lastUpload.data()),
              controller.lastUpload.size(), "record file");
}
