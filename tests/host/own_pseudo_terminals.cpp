/*
 * Gives the calling process a mount namespace with a new devpts, so that its pseudo-terminals are
 * numbered apart from those outside, and can show /dev/pts at a second place while an object
 * lives. The namespace must come first, then the mounts; the first failing step is returned as
 * text, and an empty text means success.
 */
#include "own_pseudo_terminals.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

std::string failed(const std::string& step) { return step + ": " + std::strerror(errno); }

}  // namespace

std::string useOwnPseudoTerminalNumbers()
{
    if (unshare(CLONE_NEWNS) != 0)
        return failed("unshare(CLONE_NEWNS)");
    // Else the mounts below would reach the namespace this one came from.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed("making the mounts private");
    if (mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666") != 0)
        return failed("mounting a new devpts on /dev/pts");
    if (mount("/dev/pts/ptmx", "/dev/ptmx", nullptr, MS_BIND, nullptr) != 0)
        return failed("binding /dev/pts/ptmx onto /dev/ptmx");
    return "";
}

TerminalFolderMount::TerminalFolderMount(const std::string& at) : at_(at)
{
    if (mkdir(at.c_str(), 0755) != 0 ||
        mount("/dev/pts", at.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error(failed("binding /dev/pts onto " + at));
}

// Detaching works even while a terminal below is open; the folder itself stays.
TerminalFolderMount::~TerminalFolderMount() { umount2(at_.c_str(), MNT_DETACH); }
