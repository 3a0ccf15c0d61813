#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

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

// The symbolic link at path as it is now; none when path names no link.
inline std::optional<SymbolicLink> symbolicLinkAt(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return std::nullopt;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error)
        return std::nullopt;
    return SymbolicLink{status.st_dev, status.st_ino, status.st_ctim, target.string()};
}
