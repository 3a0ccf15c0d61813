#pragma once

#include <string>
#include <vector>

#include "host/symbolic_link.h"

// Where a name leads, and the symbolic links on the way.
struct LinkRoute {
    std::string path;                 // the file reached, with no link left in it
    std::vector<SymbolicLink> links;  // every link met, in the order met
    int error = 0;                    // why no file is reached: ENOENT, ENOTDIR, ELOOP...
};

// Resolves name one component at a time, as the kernel does: a name that
// is not absolute from the working directory, each link from its own
// folder, 40 links at most. When no file is reached, path is the folder
// reached and the rest of the name as it is: where a file to be made there
// would go.
LinkRoute followLinks(const std::string& name);
