#include "host/runner/stop_signal.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <csignal>

namespace {

volatile std::sig_atomic_t stopFlag = 0;

void onStopSignal(int) { stopFlag = 1; }

}  // namespace

void installStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A write that the signal interrupts, to a pipe that is full, goes on
    // rather than failing. Sleeps and polls are not restarted, whatever the
    // flag, and every wait looks at the stop in short steps anyway.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return stopFlag != 0; }

void sleepUntil(std::chrono::steady_clock::time_point when)
{
    using namespace std::chrono;
    // In short steps, so that a signal arriving just before a step ends
    // the wait soon all the same.
    constexpr milliseconds longestStep(100);
    while (!stopRequested()) {
        const auto left = when - steady_clock::now();
        if (left <= steady_clock::duration::zero())
            return;
        const auto step =
            duration_cast<nanoseconds>(std::min<steady_clock::duration>(left, longestStep));
        const timespec pause{0, static_cast<long>(step.count())};
        nanosleep(&pause, nullptr);
    }
}
