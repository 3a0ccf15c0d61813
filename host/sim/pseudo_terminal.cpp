/*
 * Makes a pseudo-terminal in raw mode and holds both of its ends open until destruction.
 */
#include "host/sim/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const char* step)
{
    throw std::runtime_error(std::string("cannot make a pseudo-terminal (") + step +
                             "): " + std::strerror(errno));
}

}  // namespace

PseudoTerminal::PseudoTerminal()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        fail("posix_openpt");
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        close(master_);
        fail("unlockpt");
    }
    slaveName_ = name;
    // Held open though nothing here reads it: on Linux, reading the master fails with EIO once the
    // last slave descriptor is closed, so a master program that disconnects would otherwise end
    // the serving.
    slave_ = open(name, O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave_ < 0 || tcgetattr(slave_, &raw) != 0) {
        if (slave_ >= 0)
            close(slave_);
        close(master_);
        fail("open");
    }
    // Without raw mode the terminal would echo frames back and translate bytes such as 0x0D.
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
}

PseudoTerminal::~PseudoTerminal()
{
    close(slave_);
    close(master_);
}
