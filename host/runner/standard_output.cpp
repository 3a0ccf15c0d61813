#include "host/runner/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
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
