#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/runner/output_file.h"
#include "host/runner/runner_options.h"
#include "host/xrb_controller.h"

class XRBSPDevice;

// The outputs of a run: the trace, written as the device calls the host,
// and the snapshot and the record, written after the rounds when one
// completed. Each goes to its OutputFile, all opened before the device is
// created, and they are committed together: when one cannot be written,
// or cannot go into place as far as can be known before the renames, no
// new file is renamed into place.
class DeviceOutputs {
public:
    // Throws BadInput when an output cannot go where it is to go.
    DeviceOutputs(const RunnerOptions& options, std::ostream* standardOutput);

    // The trace's output, or nullptr when no trace is asked for.
    OutputFile* Trace() { return trace_ ? &*trace_ : nullptr; }

    // Writes the device's JSON snapshot, as control code 801 gives it, and
    // the record of the last upload. What fails is noted in its output.
    void WriteRoundOutputs(XRBController& controller, XRBSPDevice& device);

    // The snapshot and the record, those of them asked for: "snapshot file
    // /tmp/s.json and record file /tmp/r.bin", or empty.
    std::string RoundOutputNames() const;

    // Finishes the trace and, with roundOutputs, the snapshot and the
    // record; when every one is whole, and nothing else the run wrote
    // failed (failedBefore: its log), checks every target again and, when
    // each can still be reached, renames the new files into place, one
    // after another until one fails. Returns why outputs could not be
    // written, one text for each, those of failedBefore first.
    std::vector<std::string> Commit(bool roundOutputs, std::vector<std::string> failedBefore);

private:
    std::optional<OutputFile> snapshot_;
    std::optional<OutputFile> record_;
    std::optional<OutputFile> trace_;
};
