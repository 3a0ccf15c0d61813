#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program run by a test: its output kept apart, its exit status read,
// and not left behind: it is killed when the test is done with it, or when
// it does not finish in time.
class ChildProcess {
public:
    struct Result {
        int exitCode = -1;  // -1 when the program did not exit by itself
        int signal = 0;     // the signal that ended it, if one did
        std::string out;
        std::string err;
    };

    ChildProcess(const std::vector<std::string>& command, const std::string& workDir = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, without its end; empty when none
    // came in time.
    std::string ReadLine(int timeoutMs = 5000);

    void Signal(int signal);

    // Lets the pipe of standard output hold about this many bytes only, so
    // that a program whose output is left unread soon blocks writing it.
    void LimitOutputPipe(int bytes);

    // Bytes of standard output in the pipe, not read yet.
    std::size_t UnreadOutput() const;

    // Waits for the end and collects the rest of the output.
    Result Finish(int timeoutMs = 20000);

private:
    bool ReadSome(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    Result result_;
    std::size_t lineStart_ = 0;
    bool finished_ = false;
};

// Runs the program to its end.
ChildProcess::Result runProgram(const std::vector<std::string>& command,
                                const std::string& workDir = "");

// The command that runs a program: as it is, or in the emulator of a
// cross build.
std::vector<std::string> command(const std::string& program,
                                 std::vector<std::string> options = {});
