#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "driver/record.h"

// The programs under test, as built.
inline const std::string hostProgram = QZD470_HOST_PATH;
inline const std::string simProgram = QZD470_SIM_PATH;
inline const std::string examplesDir = QZD470_EXAMPLES_DIR;

// A directory of its own for each test, removed after it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qzd470-e2e-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The names in a directory, sorted; a new file left behind shows here.
inline std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        found.push_back(line);
    return found;
}

// A record as a controller would fill it: inputs on and off, registers of
// every kind of value, so that a misplaced or swapped byte shows.
inline std::string patternRecord(unsigned seed)
{
    std::string record(sizeof(qzd470_Data_t), '\0');
    for (const RegionDef& region : requestTable)
        for (std::size_t i = 0; i < region.bytes; ++i) {
            const unsigned n = static_cast<unsigned>(region.offset + i) * 7919u + seed * 104729u;
            record[region.offset + i] = static_cast<char>(
                region.table == ModbusTable::DiscreteInput ? (n >> 3) & 1 : (n >> 5) & 0xFF);
        }
    return record;
}

// A simulated controller on a pseudo-terminal of its own.
struct Simulator {
    explicit Simulator(std::vector<std::string> options = {})
        : process(command(simProgram, std::move(options))), device(process.ReadLine())
    {
        EXPECT_FALSE(device.empty()) << "the simulator named no line";
    }

    std::string Controller() const { return "rtu:" + device; }

    ChildProcess process;
    std::string device;
};

// The runner with options; short timeouts, no waiting between rounds.
inline ChildProcess::Result runHost(std::vector<std::string> options,
                                    const std::string& workDir = "")
{
    options.insert(options.begin(), {"--interval", "0", "--timeout", "500"});
    return runProgram(command(hostProgram, std::move(options)), workDir);
}

// The command started by the shell with a redirection of its own, such as
// "2>&-" to start it with standard error closed, after the shell commands
// of setUp, such as a limit, have run.
inline std::vector<std::string> redirected(std::vector<std::string> words,
                                           const std::string& redirection,
                                           const std::string& setUp = "")
{
    words.insert(words.begin(), {"sh", "-c", setUp + "exec \"$0\" \"$@\" " + redirection});
    return words;
}

// Names parameterised tests after their case's name member.
inline constexpr auto caseName = [](const auto& info) { return info.param.name; };

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

using Clock = std::chrono::steady_clock;

inline long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Reads the program's lines until one holds part; false when none did in time.
inline bool awaitLine(ChildProcess& program, const std::string& part, int timeoutMs = 20000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline)
        if (contains(program.ReadLine(1000), part))
            return true;
    return false;
}

// Whether the plug-in reads signal-map files yet: the reader announces the
// file it chose, or that it found none, on every mode 1 configuration.
inline bool signalMapReaderIsBuilt(const std::string& out)
{
    return contains(out, "parse ini/yaml filename:");
}
