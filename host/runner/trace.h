#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "host/host_call.h"

// One host call as a JSON object on one line:
// {"call":"CheckThresholdBool","args":[2,"id","id","name","name",true,1]}
// Arguments in the order of the C++ signature; numbers and booleans as
// themselves, texts as UTF-8 strings, byte buffers as lowercase hex, word
// lists as arrays, and an output buffer as null.
std::string traceLine(const HostCall& call);

// The trace: one line per host call, in call order, to its file or, for
// "-", to the document on standard output.
class TraceFile {
public:
    // Throws BadInput when the file cannot be written.
    TraceFile(const std::string& path, std::ostream* standardOutput);

    void Write(const HostCall& call);

private:
    std::ofstream file_;
    std::ostream* out_;
};
