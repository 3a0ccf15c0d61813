/*
 * Runs polling rounds against the controller and reports on them. In each round pollRounds has the
 * device refresh inside Serialised, delivers the pending requests over the link, adds the outcome
 * to the caller's PollSummary and prints a line. The summary is added to and not reset, so traffic
 * already counted in it, such as that of register writes, is part of the totals printSummary
 * shows.
 */
#include "host/runner/poll_rounds.h"

#include <chrono>
#include <cstdio>
#include <ostream>

#include "framework/sdk/xrb_spdevice.h"
#include "host/runner/stop_signal.h"

std::string describeRequest(int number, const ModbusRequest& request)
{
    char text[96];
    std::snprintf(text, sizeof text, "request %d (function %02d, address %d, count %d)", number,
                  static_cast<int>(request.function), request.address, request.count);
    return text;
}

namespace {

void reportRound(int round, const DeliveryStats& stats, bool uploaded, std::ostream& out)
{
    out << "round " << round << ": ";
    // A stopped round names the request that was not sent, hence the + 1: a stop after 4 requests
    // reads "stopped before request 5". A failed round names the last request counted.
    if (stats.stopped)
        out << "stopped before " << describeRequest(stats.requests + 1, stats.failedRequest)
            << ": stop requested";
    else if (stats.Failed())
        out << "failed at " << describeRequest(stats.requests, stats.failedRequest) << ": "
            << stats.lastError;
    else if (uploaded)
        out << "completed, " << stats.responses << " responses, record uploaded";
    else
        out << "incomplete, " << stats.responses << " responses, nothing uploaded";
    out << std::endl;
}

// Why no round can follow, or an empty text: a controller lost for good,
// or a trace that can no longer be written whole, which would make every
// further round in vain.
std::string whyTheRunEnds(const ModbusLink& link, const CallObserver& calls)
{
    std::string why = link.LostForGood();
    if (why.empty() && calls.Trace() != nullptr && calls.Trace()->Failed())
        why = calls.Trace()->Name() + " cannot be written";
    return why;
}

}  // namespace

void pollRounds(XRBController& controller, XRBSPDevice& device, ModbusLink& link,
                const CallObserver& calls, int rounds, int intervalMs, std::ostream& out,
                PollSummary& summary)
{
    const std::chrono::milliseconds interval(intervalMs);
    for (int round = 1; rounds == 0 || round <= rounds; ++round) {
        if (stopRequested())
            break;
        // Taken before the refresh, so that the wait at the end counts from the start of the
        // round: with an interval of 1000 ms, a round of 300 ms is followed by a wait of about 700
        // ms.
        const auto start = std::chrono::steady_clock::now();
        const int uploadsBefore = calls.Uploads();
        controller.Serialised([&] { return device.RefreshStatus(); });
        const DeliveryStats stats = deliverPending(controller, link, stopRequested);
        summary.roundTime += std::chrono::steady_clock::now() - start;
        // Compared with the count before the round, so that an upload in an earlier round does not
        // make this one complete.
        const bool uploaded = calls.Uploads() > uploadsBefore;
        ++summary.rounds;
        summary.completed += !stats.Failed() && !stats.stopped && uploaded;
        summary.stopped += stats.stopped;
        summary.traffic += stats;
        reportRound(round, stats, uploaded, out);
        const std::string ends = whyTheRunEnds(link, calls);
        if (!ends.empty()) {
            out << "the run ends: " << ends << std::endl;
            break;
        }
        // There is no wait after the last round. With rounds at 0 the test always holds, as round
        // starts at 1.
        if (round != rounds)
            sleepUntil(start + interval);
    }
}

void printSummary(const PollSummary& summary, std::ostream& out)
{
    const DeliveryStats& traffic = summary.traffic;
    // Failed is what remains, so rounds that ended without an error but uploaded nothing are in
    // it: 10 rounds with 7 completed and 1 stopped give 2 failed.
    out << "summary: rounds " << summary.rounds << " (completed " << summary.completed
        << ", failed " << summary.rounds - summary.completed - summary.stopped;
    if (summary.stopped > 0)
        out << ", stopped " << summary.stopped;
    out << "), requests " << traffic.requests
        << ", responses " << traffic.responses << ", timeouts " << traffic.timeouts << ", errors "
        << traffic.errors;
    // What a round really takes, to set against the interval.
    if (summary.rounds > 0)
        out << ", mean round time "
            << std::chrono::duration_cast<std::chrono::milliseconds>(summary.roundTime /
                                                                     summary.rounds)
                   .count()
            << " ms";
    out << std::endl;
}
