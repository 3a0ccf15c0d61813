#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// The file an output's name leads to, told apart from every other: an
// existing one by its identity, which a hard link or a folder mounted twice
// shares, one to make by its folder's identity and its name.
struct OutputPlace {
    std::string target;  // where the name leads, through every link
    dev_t device = 0;
    ino_t inode = 0;
    std::string newName;  // the name in that folder, for a file to make; else empty
    bool nullDevice = false;

    // Whether two outputs there would write into one file. The null device
    // keeps nothing, so any number of outputs can go there.
    bool Shares(const OutputPlace& other) const;
};

// Where path leads; none when no output can go there (a directory, a
// folder that does not exist), which opening the output then reports.
std::optional<OutputPlace> outputPlace(const std::string& path);
