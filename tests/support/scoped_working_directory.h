#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

// A new, empty working directory for the life of this object, removed
// afterwards: files that the device looks for relative to the working
// directory (./ini/...) are then the test's own.
class ScopedWorkingDirectory {
public:
    ScopedWorkingDirectory() : previous_(std::filesystem::current_path())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qzd470-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary directory");
        directory_ = pattern;
        std::filesystem::current_path(directory_);
    }

    ~ScopedWorkingDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(directory_, ignored);
    }

    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

    // Writes a file under the directory, making its folders.
    void WriteFile(const std::filesystem::path& relative, const std::string& content) const
    {
        const std::filesystem::path path = directory_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path directory_;
};
