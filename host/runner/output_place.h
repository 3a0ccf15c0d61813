#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Where an output's name leads through the links it names, each read from
// its own folder: a file that exists, or one to make. The link stays, and
// its target is replaced or made.
std::string outputTarget(const std::string& path);

// The file an output's name leads to, told apart from every other: an
// existing one by its identity, which a hard link or a folder mounted twice
// shares, one to make by its folder's identity and its name.
struct OutputPlace {
    std::string target;  // outputTarget of the name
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
