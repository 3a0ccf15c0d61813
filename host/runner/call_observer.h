#pragma once

#include "host/host_call.h"
#include "host/runner/trace.h"

// Sees every host service call of the device as it happens: counts the
// uploads, which mark a completed round, and writes the trace.
class CallObserver {
public:
    explicit CallObserver(TraceFile* trace) : trace_(trace) {}

    void See(const HostCall& call)
    {
        if (call.name == "SendSP")
            ++uploads_;
        if (trace_ != nullptr)
            trace_->Write(call);
    }

    int Uploads() const { return uploads_; }

    // The trace written, or nullptr.
    const TraceFile* Trace() const { return trace_; }

private:
    TraceFile* trace_;
    int uploads_ = 0;
};
