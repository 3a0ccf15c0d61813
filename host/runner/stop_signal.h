#pragma once

#include <chrono>

// SIGINT and SIGTERM ask the program to stop: the rounds end after the
// request in progress, and the writes asked still go out. A write they
// interrupt goes on, so that no line is lost.
void installStopSignals();
bool stopRequested();

// Sleeps until the time or until a stop is requested, whichever is first.
void sleepUntil(std::chrono::steady_clock::time_point when);
