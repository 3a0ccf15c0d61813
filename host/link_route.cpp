/*
 * Walks a name from the root, moving components from a queue of those left to a resolved path that
 * holds no link. A link's target goes to the front of the queue, so the same loop resolves links
 * within targets. The walk ends with the queue empty or at the first component it cannot pass.
 */
#include "host/link_route.h"

#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// As many links in a row as Linux follows.
constexpr std::size_t maxLinks = 40;

std::deque<std::string> componentsOf(const fs::path& name)
{
    std::deque<std::string> components;
    for (const fs::path& component : name.relative_path())
        components.push_back(component.string());
    return components;
}

}  // namespace

LinkRoute followLinks(const std::string& name)
{
    LinkRoute route;
    std::error_code error;
    std::deque<std::string> left = componentsOf(fs::absolute(name, error));
    fs::path reached = "/";
    // The failing component is already off the queue, so place must include it; the rest is
    // appended unresolved.
    const auto stopAt = [&](const fs::path& place, int why) {
        reached = place;
        for (const std::string& component : left)
            reached /= component;
        route.path = reached.string();
        route.error = why;
        return route;
    };
    while (!left.empty()) {
        const std::string component = left.front();
        left.pop_front();
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            reached = reached.parent_path();  // reached holds no link: its own parent
            continue;
        }
        const fs::path next = reached / component;
        struct stat status;
        if (lstat(next.c_str(), &status) != 0)
            return stopAt(next, errno);
        if (S_ISLNK(status.st_mode)) {
            // A cycle of links ends here, at the 41st link met.
            if (route.links.size() == maxLinks)
                return stopAt(next, ELOOP);
            const fs::path target = fs::read_symlink(next, error);
            if (error || target.empty())
                return stopAt(next, error ? error.value() : ENOENT);
            route.links.push_back({status.st_dev, status.st_ino, status.st_ctim, target.string()});
            const std::deque<std::string> more = componentsOf(target);
            // With /a/l leading to b/c and x still left, the queue becomes b, c, x, resolved from
            // /a.
            left.insert(left.begin(), more.begin(), more.end());
            if (target.is_absolute())
                reached = "/";
            continue;
        }
        // Without this, file/.. would resolve to the file's folder; a trailing slash counts too,
        // as it leaves an empty component.
        if (!left.empty() && !S_ISDIR(status.st_mode))
            return stopAt(next, ENOTDIR);
        reached = next;
    }
    route.path = reached.string();
    return route;
}
