#pragma once

#include <signal.h>

#include <cerrno>

// Holds the signals of a set off for its lifetime: one that comes stays
// pending, and is taken when the mask is put back as it was.
class HeldSignals {
public:
    explicit HeldSignals(const sigset_t& signals)
    {
        pthread_sigmask(SIG_BLOCK, &signals, &before_);
    }
    // What the call made meanwhile left in errno stays there.
    ~HeldSignals()
    {
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        errno = error;
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t before_;
};
