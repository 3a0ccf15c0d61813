#pragma once

#include "host/sim_controller.h"

typedef struct _modbus modbus_t;

// What the simulator does wrong, to exercise the master's fault handling.
struct SlaveFaults {
    enum class Kind {
        None,
        Silent,          // no answer at all: the master times out
        Exception,       // an exception response with exceptionCode
        BadEcho,         // a write reply that echoes another value or count
        Late,            // the right answer, but lateMs after the request
        Noise,           // the right answer, then bytes of noise
        LateNoise,       // the right answer, then bytes of noise a little later, on their own
        TrickleAfter,    // the right answer, then a byte of noise at a time for a while
        TrickleInstead,  // a byte of noise at a time for a while, and no answer
        Cut,             // the first half of the right answer only
        ReplyFrom,       // the right answer, but from replyAddress
    };
    Kind kind = Kind::None;
    int exceptionCode = 0;
    int lateMs = 0;
    int replyAddress = 0;
    int onlyRequest = 0;  // 0: every request; n: only the n-th one received

    bool AppliesTo(int request) const { return onlyRequest == 0 || onlyRequest == request; }
};

// Answers the requests for its slave address on the line, from the image
// and into it, as a Modbus RTU slave does, until the line fails. Returns
// the errno of that failure.
int serveRequests(modbus_t* line, SimulatedController& image, const SlaveFaults& faults);
