#include "host/runner/standard_output.h"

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

int takeStandardOutput()
{
    flushStandardOutput();
    const int document = dup(STDOUT_FILENO);
    if (document >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0)
        return document;
    const std::string why = std::strerror(errno);
    if (document >= 0)
        close(document);
    throw std::runtime_error("cannot keep standard output for the document: " + why);
}

}  // namespace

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
