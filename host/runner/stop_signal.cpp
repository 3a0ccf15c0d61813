#include "host/runner/stop_signal.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iterator>
#include <utility>

namespace {

volatile std::sig_atomic_t stopFlag = 0;

// The names that the handler removes, made beforehand: the handler may
// only read them.
std::atomic<const char*> removedFiles[8];
static_assert(std::atomic<const char*>::is_always_lock_free, "the handler reads them");

void removeFiles()
{
    for (const std::atomic<const char*>& file : removedFiles)
        if (const char* path = file.load())
            unlink(path);
}

// The second stop: the signal's own action ends the program, as soon as
// the handler returns.
void onStopSignal(int signal)
{
    if (stopFlag == 0) {
        stopFlag = 1;
        return;
    }
    removeFiles();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

void installStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // One at a time: the first stop and the second do not overlap.
    action.sa_mask = stopSignals();
    // A write that the signal interrupts, to a pipe that is full, goes on
    // rather than failing. Sleeps and polls are not restarted, whatever the
    // flag, and every wait looks at the stop in short steps anyway.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return stopFlag != 0; }

sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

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

RemovedBySecondStop::RemovedBySecondStop(std::string path) : path_(std::move(path)), slot_(-1)
{
    for (int slot = 0; slot < static_cast<int>(std::size(removedFiles)) && slot_ < 0; ++slot) {
        const char* free = nullptr;
        if (removedFiles[slot].compare_exchange_strong(free, path_.c_str()))
            slot_ = slot;
    }
}

RemovedBySecondStop::~RemovedBySecondStop()
{
    if (slot_ >= 0)
        removedFiles[slot_].store(nullptr);
}
