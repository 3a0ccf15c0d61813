#include "host/runner/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace {

// What was written so far goes where it was meant to go.
void flushStandardOutput()
{
    std::cout.flush();
    std::fflush(stdout);
}

// Above standard error, so that the kept descriptor can never be one of
// the three it is moved between.
constexpr int lowestDocumentFd = STDERR_FILENO + 1;

int takeStandardOutput()
{
    flushStandardOutput();
    const int document = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, lowestDocumentFd);
    if (document >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
        return document;
    const std::string why = std::strerror(errno);
    if (document >= 0)
        close(document);
    throw std::runtime_error("cannot keep standard output for the document: " + why);
}

}  // namespace

void openStandardDescriptors()
{
    // Open lowest first: open takes the lowest free number, the closed one.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
}

// The buffer owns the descriptor and closes it after the destructor has
// put it back.
StandardOutputDocument::StandardOutputDocument()
    : documentFd_(takeStandardOutput()), buffer_(documentFd_, std::ios::out), document_(&buffer_)
{
}

StandardOutputDocument::~StandardOutputDocument()
{
    document_.flush();
    flushStandardOutput();
    dup2(documentFd_, STDOUT_FILENO);
}

// Between std::cout and its own buffer: passes everything on, and keeps the
// system's reason for the first write that fails.
class StandardOutputLog::Watch : public std::streambuf {
public:
    explicit Watch(std::streambuf* next) : next_(next) {}

    std::streambuf* Next() const { return next_; }
    bool Failed() const { return failed_; }
    int Error() const { return error_; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
        const int_type put = next_->sputc(traits_type::to_char_type(c));
        return Note(traits_type::eq_int_type(put, traits_type::eof())) ? traits_type::eof() : c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        const std::streamsize put = next_->sputn(text, count);
        Note(put < count);
        return put;
    }

    int sync() override { return Note(next_->pubsync() != 0) ? -1 : 0; }

private:
    // Returns failed; to be called right after the write, while errno
    // still holds its reason.
    bool Note(bool failed)
    {
        if (failed && !failed_) {
            failed_ = true;
            error_ = errno;
        }
        return failed;
    }

    std::streambuf* next_;
    bool failed_ = false;
    int error_ = 0;
};

StandardOutputLog::StandardOutputLog() : watch_(std::make_unique<Watch>(std::cout.rdbuf()))
{
    std::cout.rdbuf(watch_.get());
}

StandardOutputLog::~StandardOutputLog()
{
    std::cout.flush();
    std::cout.rdbuf(watch_->Next());
}

std::string StandardOutputLog::Failure()
{
    std::cout.flush();
    if (!watch_->Failed() && std::cout)
        return "";
    const int error = watch_->Error();
    return std::string("cannot write the log to standard output: ") +
           (error != 0 ? std::strerror(error) : "the write failed");
}
