#pragma once

#include <string>

// Pseudo-terminal numbers of this process's own: a mount namespace of its
// own, in which /dev/pts is a new instance of devpts and /dev/ptmx makes
// pseudo-terminals in it, so that the programs it starts and the
// pseudo-terminals it makes are numbered apart from every other program's.
// A number freed is then taken by none but the next one made here. Needs
// root; returns why it could not, or an empty text.
std::string useOwnPseudoTerminalNumbers();

// The folder of the pseudo-terminals mounted at another name too, as a bind
// mount of its own, taken away again when it goes.
class TerminalFolderMount {
public:
    // Throws std::runtime_error saying why it could not mount it.
    explicit TerminalFolderMount(const std::string& at);
    ~TerminalFolderMount();
    TerminalFolderMount(const TerminalFolderMount&) = delete;
    TerminalFolderMount& operator=(const TerminalFolderMount&) = delete;

private:
    std::string at_;
};
