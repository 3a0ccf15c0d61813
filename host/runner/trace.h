#pragma once

#include <string>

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
// so when it is finished: the device's call goes on.
class TraceFile {
public:
    explicit TraceFile(OutputFile& output) : output_(output) {}

    void Write(const HostCall& call);

private:
    OutputFile& output_;
};
