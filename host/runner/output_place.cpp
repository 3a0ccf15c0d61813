/*
 * Turns an output's path into an identity that can be compared, so that two outputs bound for one
 * file are found even under different names.
 */
#include "host/runner/output_place.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "host/link_route.h"

namespace {

bool isNullDevice(const struct stat& status)
{
    struct stat null {};
    return S_ISCHR(status.st_mode) && stat("/dev/null", &null) == 0 &&
           status.st_rdev == null.st_rdev;
}

}  // namespace

bool OutputPlace::Shares(const OutputPlace& other) const
{
    return device == other.device && inode == other.inode && newName == other.newName &&
           !nullDevice;
}

std::optional<OutputPlace> outputPlace(const std::string& path)
{
    OutputPlace place;
    place.target = followLinks(path).path;
    struct stat status {};
    if (stat(place.target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return std::nullopt;
        place.nullDevice = isNullDevice(status);
    } else {
        const std::filesystem::path target(place.target);
        if (errno != ENOENT || stat(target.parent_path().c_str(), &status) != 0 ||
            !S_ISDIR(status.st_mode))
            return std::nullopt;
        place.newName = target.filename().string();
    }
    // When the file is still to be made, status describes its folder by now, and newName is what
    // tells two new files in that folder apart.
    place.device = status.st_dev;
    place.inode = status.st_ino;
    return place;
}
