#pragma once

#include <signal.h>

#include <chrono>
#include <string>

// SIGINT and SIGTERM ask the program to stop: the rounds end after the
// request in progress, and the writes asked still go out. A write they
// interrupt goes on, so that no line is lost. The second of them ends the
// program at once, whatever it waits for, as the signal's own action does,
// once it has removed the files named for it.
void installStopSignals();
bool stopRequested();

// The signals that ask for a stop, for a wait that must not be cut short
// to hold off.
sigset_t stopSignals();

// Sleeps until the time or until a stop is requested, whichever is first.
void sleepUntil(std::chrono::steady_clock::time_point when);

// A file that a second stop removes, for as long as the object lives: a
// new output file not yet renamed into place. A few at a time; one more is
// left where it is.
class RemovedBySecondStop {
public:
    explicit RemovedBySecondStop(std::string path);
    ~RemovedBySecondStop();
    RemovedBySecondStop(const RemovedBySecondStop&) = delete;
    RemovedBySecondStop& operator=(const RemovedBySecondStop&) = delete;

private:
    std::string path_;
    int slot_;  // -1 when none was free
};
