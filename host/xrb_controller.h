#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "host/host_call.h"
#include "host/modbus_link.h"

class SPModbus;

// The stand-in host's side of its devices: it records every service call
// a device makes, queues the device's Modbus requests until the host
// answers them, and keeps what was uploaded and stored.
class XRBController {
public:
    struct PendingRequest {
        SPModbus* device;
        ModbusRequest request;
    };

    // Runs one call into a device of this controller. Calls into one device
    // must not overlap: the device shares its polling state, record and
    // command status between the polling path and DeviceIoControl without a
    // lock of its own. Not reentrant: what a device calls back into the host
    // already runs under the lock.
    template <class Call>
    auto Serialised(Call&& call)
    {
        std::lock_guard<std::mutex> hold(deviceMutex_);
        return call();
    }

    void Record(HostCall call);
    void QueueRequest(SPModbus& device, ModbusRequest request);
    bool TakeRequest(PendingRequest& next);

    std::vector<HostCall> calls;                      // every call, when keepCalls
    bool keepCalls = true;
    std::function<void(const HostCall&)> onCall;      // sees every call as it happens
    // Answers a request inside the request call, as a host on the unit may;
    // a request it leaves (false) is queued.
    std::function<bool(SPModbus&, const ModbusRequest&)> answerAtOnce;
    std::deque<PendingRequest> pending;               // Modbus requests not yet answered
    std::vector<std::uint8_t> lastUpload;             // the data of the last SendSP
    std::vector<std::uint8_t> lastHistory;            // the data of the last SaveDeviceHistory
    int baseIoControlResult = 0;                      // what the base DeviceIoControl returns
    bool batchCheckResult = false;                    // what DoBatchCheckThreshold returns

private:
    std::mutex deviceMutex_;
};
