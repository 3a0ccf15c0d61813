/*
 * Starts a command with its standard output and standard error on two pipes and gathers both until
 * the process ends. ReadLine and Finish both read through ReadSome, which appends to result_, so
 * lines already handed out are still in the final result. A descriptor of -1 marks a pipe that has
 * ended. Finish reaps the process and should be called once; after it, Signal and the destructor
 * do nothing.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll would take a negative timeout as a wait without end.
int msLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Appends what the pipe holds; false at its end.
bool drain(int& fd, std::string& into)
{
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    // The end of the pipe and a read error both come here. The -1 makes poll skip this entry from
    // then on.
    close(fd);
    fd = -1;
    return false;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& workDir)
{
    // The pointers lead into the strings of the command, which outlive the spawn call.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the program; the duplicates made below as
    // its outputs do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // posix_spawn rather than fork: it also works under user-mode emulation.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    if (!workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The write ends must be closed here too, or the pipes would not end when the program does.
    close(outPipe[1]);
    close(errPipe[1]);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (failed != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        throw std::runtime_error("cannot start " + command.at(0) + ": " + std::strerror(failed));
    }
    out_ = outPipe[0];
    err_ = errPipe[0];
}

ChildProcess::~ChildProcess()
{
    if (!finished_) {
        // Killed first, so that Finish need not wait for a program that would run on.
        Signal(SIGKILL);
        Finish();
    }
}

bool ChildProcess::ReadSome(int timeoutMs)
{
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0)
        return false;
    // Not just POLLIN: a closed pipe may show only a hang-up, and the read then finds its end.
    if (fds[0].revents != 0)
        drain(out_, result_.out);
    if (fds[1].revents != 0)
        drain(err_, result_.err);
    return true;
}

std::string ChildProcess::ReadLine(int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Searched before the pipe is looked at, so buffered lines still come after its end. From
        // "ab\ncd" the first call gives "ab" and sets lineStart_ to 3; "cd" waits for its line
        // end. A blank line looks the same as a timeout.
        const std::size_t end = result_.out.find('\n', lineStart_);
        if (end != std::string::npos) {
            const std::string line = result_.out.substr(lineStart_, end - lineStart_);
            lineStart_ = end + 1;
            return line;
        }
        if (out_ < 0 || !ReadSome(msLeft(deadline)))
            return "";
    }
}

void ChildProcess::Signal(int signal)
{
    // Once reaped, the number may belong to another process.
    if (pid_ > 0 && !finished_)
        kill(pid_, signal);
}

void ChildProcess::LimitOutputPipe(int bytes)
{
    // The kernel rounds the size up to at least one page.
    if (out_ >= 0)
        fcntl(out_, F_SETPIPE_SZ, bytes);
}

std::size_t ChildProcess::UnreadOutput() const
{
    int bytes = 0;
    if (out_ < 0 || ioctl(out_, FIONREAD, &bytes) != 0)
        return 0;
    return static_cast<std::size_t>(bytes);
}

ChildProcess::Result ChildProcess::Finish(int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Both pipes are emptied before waiting, since a program blocked on a full pipe would not
    // exit.
    while (out_ >= 0 || err_ >= 0) {
        // ReadSome also gives false when poll is interrupted, so only a passed deadline kills.
        if (!ReadSome(msLeft(deadline)) && msLeft(deadline) == 0) {
            kill(pid_, SIGKILL);
            break;
        }
    }
    for (int* fd : {&out_, &err_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    int status = 0;
    waitpid(pid_, &status, 0);
    finished_ = true;
    // A program killed at the deadline has exitCode -1 and signal SIGKILL.
    result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result_;
}

ChildProcess::Result runProgram(const std::vector<std::string>& command, const std::string& workDir)
{
    ChildProcess child(command, workDir);
    return child.Finish();
}

std::vector<std::string> command(const std::string& program, std::vector<std::string> options)
{
    std::vector<std::string> words;
    // Split at white space: an emulator text of "emu -x" puts two words before the program.
    std::istringstream emulator(QZD470_PROGRAM_EMULATOR);
    for (std::string word; emulator >> word;)
        words.push_back(word);
    words.push_back(program);
    words.insert(words.end(), options.begin(), options.end());
    return words;
}
