#pragma once

#include <functional>
#include <string>
#include <utility>

#include "host/host_call.h"
#include "host/runner/output_file.h"

// One host call as a JSON object on one line:
// {"call":"CheckThresholdBool","args":[2,"id","id","name","name",true,1]}
// Arguments in the order of the C++ signature; numbers and booleans as
// themselves, texts as UTF-8 strings, byte buffers as lowercase hex, word
// lists as arrays, and an output buffer as null.
std::string traceLine(const HostCall& call);

// The trace: one line per host call, in call order, written to its output
// as the calls come. A write that fails is noted in the output, which says
// so again when it is finished, and onFailure is told why at once: the
// device's call goes on.
class TraceFile {
public:
    TraceFile(OutputFile& output, std::function<void(const std::string&)> onFailure)
        : output_(output), onFailure_(std::move(onFailure))
    {
    }

    void Write(const HostCall& call);

    // Whether a write failed: the trace cannot be whole any more.
    bool Failed() const { return !output_.NotedFailure().empty(); }

    // "trace file /tmp/t.jsonl"
    std::string Name() const { return output_.Name(); }

private:
    OutputFile& output_;
    std::function<void(const std::string&)> onFailure_;
};
