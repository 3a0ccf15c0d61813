#include "host/runner/device_outputs.h"

#include <ostream>
#include <stdexcept>
#include <utility>

#include "driver/qzd470.h"

namespace {

void openOutput(std::optional<OutputFile>& output, const std::string& path, const char* what,
                std::ostream* standardOutput)
{
    if (!path.empty())
        output.emplace(path, what, standardOutput);
}

// Asks for the length first, then for the text.
std::string snapshotText(XRBController& controller, XRBSPDevice& device)
{
    int length = 0;
    controller.Serialised([&] {
        return device.DeviceIoControl(IOCTL_GET_JSON_TEXT, nullptr, 0, nullptr, 0, length);
    });
    // The first call only supplies the size, say 120, for a buffer of 120 bytes. Its result goes
    // unchecked because the second call decides.
    std::string text(static_cast<std::size_t>(length), '\0');
    const int result = controller.Serialised([&] {
        return device.DeviceIoControl(IOCTL_GET_JSON_TEXT, nullptr, 0, text.data(), length, length);
    });
    // The text may change between the two separate calls; a length that no longer matches the
    // buffer is an error, not a cut or padded snapshot.
    if (result != 0 || length != static_cast<int>(text.size()))
        throw std::runtime_error("the device gave no snapshot text");
    return text;
}

std::string lastRecord(const XRBController& controller)
{
    if (controller.lastUpload.empty())
        throw std::runtime_error("no record was uploaded");
    // Built from iterators, so zero bytes inside the record are kept.
    return std::string(controller.lastUpload.begin(), controller.lastUpload.end());
}

template <class Make>
void writeOutput(OutputFile& output, Make&& make)
{
    std::string bytes;
    try {
        // All bytes are made before the stream is touched, so a make that throws writes nothing.
        bytes = make();
    } catch (const std::exception& error) {
        output.Fail(error.what());
        return;
    }
    output.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    output.CheckStream();
}

}  // namespace

DeviceOutputs::DeviceOutputs(const RunnerOptions& options, std::ostream* standardOutput)
{
    openOutput(snapshot_, options.snapshotFile, "snapshot", standardOutput);
    openOutput(record_, options.recordOutFile, "record", standardOutput);
    openOutput(trace_, options.traceFile, "trace", standardOutput);
}

void DeviceOutputs::WriteRoundOutputs(XRBController& controller, XRBSPDevice& device)
{
    if (snapshot_)
        writeOutput(*snapshot_, [&] { return snapshotText(controller, device); });
    if (record_)
        writeOutput(*record_, [&] { return lastRecord(controller); });
}

std::string DeviceOutputs::RoundOutputNames() const
{
    if (snapshot_ && record_)
        return snapshot_->Name() + " and " + record_->Name();
    return snapshot_ ? snapshot_->Name() : record_ ? record_->Name() : "";
}

std::vector<std::string> DeviceOutputs::Commit(bool roundOutputs,
                                               std::vector<std::string> failedBefore)
{
    std::vector<OutputFile*> outputs;
    for (std::optional<OutputFile>* output : {&snapshot_, &record_, &trace_})
        if (*output && (roundOutputs || output == &trace_))
            outputs.push_back(&**output);
    std::vector<std::string> failures = std::move(failedBefore);
    for (OutputFile* output : outputs)
        if (std::string failure = output->Finish(); !failure.empty())
            failures.push_back(failure);
    if (!failures.empty())
        return failures;
    for (OutputFile* output : outputs)
        if (std::string failure = output->CheckPlace(); !failure.empty())
            failures.push_back(failure);
    if (!failures.empty())
        return failures;
    // One after another: a rename that fails even so leaves the files
    // after it as they were.
    for (OutputFile* output : outputs)
        if (std::string failure = output->Commit(); !failure.empty())
            return {failure};
    return {};
}
