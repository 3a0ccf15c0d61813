#pragma once

#include <string>

// A pseudo-terminal pair made for a serial line without hardware: this
// process talks on the master side, a Modbus master opens the slave side
// by its name. The slave side stays open here too, in raw mode, so that the
// master side neither hangs up when the other process closes it nor
// echoes what it sends before that process has set the line up.
class PseudoTerminal {
public:
    // Throws std::runtime_error saying why no pair could be made.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int MasterFd() const { return master_; }
    const std::string& SlaveName() const { return slaveName_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
};
