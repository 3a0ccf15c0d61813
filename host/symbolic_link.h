#pragma once

#include <sys/stat.h>

#include <string>

// A symbolic link as it was seen: the link itself, by its own identity, and
// where it led. A link removed and made anew is another, even to the same
// target.
struct SymbolicLink {
    dev_t device;
    ino_t inode;
    timespec changed;
    std::string target;

    bool operator==(const SymbolicLink& other) const
    {
        return device == other.device && inode == other.inode &&
               changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec && target == other.target;
    }
};
