#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the controller is: simulated in this process (serving the built-in
// pattern or a record file) or on a Modbus RTU serial line.
struct ControllerChoice {
    enum class Kind { Simulated, Rtu };
    Kind kind = Kind::Simulated;
    std::string recordFile;  // simulated: the record to serve, or empty
    std::string device;      // RTU: the serial device, absolute
    int baudRate = 0;        // RTU: 0 takes it from the device and its settings
};

// One --write: a single register (code 206) or several from address on (210).
struct RegisterWrite {
    int address = 0;
    std::vector<std::uint16_t> values;
};

struct RunnerOptions {
    std::string plugin;        // default: libqzd470.so next to this program
    std::string settingsFile;  // empty: the settings are an empty object
    unsigned int dataId = 1;
    std::string workDir;       // empty: the current directory
    ControllerChoice controller;
    int rounds = 1;            // 0: until SIGINT or SIGTERM
    int intervalMs = 1000;
    int timeoutMs = 500;
    std::string cacheFile;
    std::vector<RegisterWrite> writes;
    // Outputs; each may be "-", standard output, and one at most is; no
    // two lead to one file.
    std::string snapshotFile;
    std::string recordOutFile;
    std::string traceFile;
    bool help = false;
};

// An output's name for standard output.
inline bool isStandardOutput(const std::string& path) { return path == "-"; }

// Throws BadInput naming the option that cannot be used, or the two
// outputs that lead to one file. File names come back absolute, so that
// changing into the working directory keeps them.
RunnerOptions parseRunnerOptions(int argc, char** argv);

// Whether an output goes to standard output.
bool hasStandardOutputDocument(const RunnerOptions& options);

// The text of --help.
std::string runnerUsage();
