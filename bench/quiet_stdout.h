#pragma once

#include <fstream>
#include <iostream>
#include <ostream>

// The device writes a diagnostic line to std::cout every round, flushed.
// While one of these lives, that line still costs its write, but to
// /dev/null; results go to the original standard output through results().
class QuietStdout {
public:
    QuietStdout() : results_(std::cout.rdbuf())
    {
        sink_.open("/dev/null");
        std::cout.rdbuf(sink_.rdbuf());
    }
    ~QuietStdout() { std::cout.rdbuf(results_.rdbuf()); }

    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

    std::ostream& results() { return results_; }

private:
    std::ostream results_;
    std::ofstream sink_;
};
