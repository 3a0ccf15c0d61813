/*
 * Turns the runner's command line into a RunnerOptions and writes the help text from the same
 * option table. parseRunnerOptions puts in the default plug-in path, lets the table's functions
 * convert and store the values, and then runs the checks that compare several outputs with each
 * other. What the checks here refuse is thrown as BadInput with a text that names the option. The
 * helpers share only constant tables, so a parse leaves nothing behind for the next one.
 */
#include "host/runner/runner_options.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <sstream>

#include "host/bad_input.h"
#include "host/command_line.h"
#include "host/option_values.h"
#include "host/runner/exit_status.h"
#include "host/runner/output_place.h"

namespace {

constexpr const char* pluginFileName = "libqzd470.so";
constexpr int maxRegistersPerWrite = 123;  // what one Modbus request can carry
constexpr int lastRegisterAddress = 65535;

std::string programDirectory()
{
    // readlink writes no terminating zero, so one byte of the buffer is held back for the one
    // added below.
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // Without a readable link the default plug-in becomes ./libqzd470.so, sought from the current
    // directory.
    if (length <= 0)
        return ".";
    path[length] = '\0';
    return std::filesystem::path(path).parent_path().string();
}

// An empty name stays empty, to be refused as such.
std::string devicePath(const std::string& name)
{
    return name.empty() ? name : pathOption(name);
}

// The device and its speed in rtu:DEVICE[:BAUD]. Device names hold colons
// too (/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0): a text
// that names a file whole is the device; otherwise the speed follows the
// last colon. Like every file name, the device is taken from where the
// program starts.
void parseSerialLine(const std::string& text, ControllerChoice& choice)
{
    // This overload of exists reports a failed lookup as false rather than throwing, so a name
    // that cannot be looked up goes on to be read as DEVICE:BAUD.
    std::error_code ignored;
    const std::size_t colon = text.rfind(':');
    // The whole text is tried before it is split: /dev/ttyUSB0:9600 is normally no file, so it
    // gives the device /dev/ttyUSB0 and the speed 9600.
    if (colon == std::string::npos || std::filesystem::exists(text, ignored)) {
        choice.device = devicePath(text);
        return;
    }
    const std::string speed = text.substr(colon + 1);
    // A by-path name whose adapter is absent ends up here as well: the example above leaves
    // 1.0-port0 after its last colon. That is why the message also says that no such file exists.
    if (speed.empty() || speed.find_first_not_of("0123456789") != std::string::npos)
        throw BadInput("--controller: baud rate \"" + speed + "\" is not a number (and no file " +
                       "is named " + text + ")");
    choice.baudRate = baudRateOption(speed, "--controller baud rate");
    // A text such as :9600 leaves the device empty, which parseController then refuses.
    choice.device = devicePath(text.substr(0, colon));
}

// sim, sim:RECORD or rtu:DEVICE[:BAUD]
ControllerChoice parseController(const std::string& text)
{
    // A new choice is already the simulated controller without a record, so plain sim needs
    // nothing set.
    ControllerChoice choice;
    if (text == "sim")
        return choice;
    // The prefix is four characters long; a bare "sim:" names no record and falls through to the
    // error at the end, as a bare "rtu:" does.
    if (text.rfind("sim:", 0) == 0 && text.size() > 4) {
        choice.recordFile = pathOption(text.substr(4));
        return choice;
    }
    if (text.rfind("rtu:", 0) == 0 && text.size() > 4) {
        choice.kind = ControllerChoice::Kind::Rtu;
        parseSerialLine(text.substr(4), choice);
        if (!choice.device.empty())
            return choice;
    }
    throw BadInput("--controller: expected sim, sim:RECORD or rtu:DEVICE[:BAUD], not \"" + text +
                   "\"");
}

// ADDRESS=VALUE[,VALUE...]
RegisterWrite parseWrite(const std::string& text)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw BadInput("--write: expected ADDRESS=VALUE[,VALUE...], not \"" + text + "\"");
    // Splits at the first equals sign: 40=7,8 asks for the value 7 in register 40 and 8 in
    // register 41.
    RegisterWrite write;
    write.address = intOption(text.substr(0, equals), "--write address", 0, lastRegisterAddress);
    std::istringstream values(text.substr(equals + 1));
    std::string value;
    while (std::getline(values, value, ','))
        write.values.push_back(
            static_cast<std::uint16_t>(intOption(value, "--write value", 0, 65535)));
    // getline yields no empty piece after a final comma: 40=7, would pass as the single value 7 if
    // the last character were not looked at. The text holds at least the equals sign here, so
    // back() has a character to return.
    if (write.values.empty() || text.back() == ',')
        throw BadInput("--write: expected at least one value after \"=\" in \"" + text + "\"");
    if (write.values.size() > maxRegistersPerWrite)
        throw BadInput("--write: at most " + std::to_string(maxRegistersPerWrite) +
                       " registers in one write");
    // The last register counts the first one too: 65534=1,2 ends at 65535 and passes, while
    // 65534=1,2,3 would end at 65536 and is refused. The count was limited above, so neither the
    // cast nor the sum can overflow.
    const int last = write.address + static_cast<int>(write.values.size()) - 1;
    if (last > lastRegisterAddress)
        throw BadInput("--write: \"" + text + "\" would write registers up to " +
                       std::to_string(last) + ", past " + std::to_string(lastRegisterAddress));
    return write;
}

// An empty name would be taken for the current directory.
std::string nameOption(const std::string& path, const std::string& option, const char* kind)
{
    if (path.empty())
        throw BadInput(option + ": expected " + kind + ", not an empty one");
    return pathOption(path);
}

// For files that are read: a name of - has no special meaning here, unlike in outputOption.
std::string fileOption(const std::string& path, const std::string& option)
{
    return nameOption(path, option, "a file name");
}

// The - must be kept as it is. Made into an absolute path, it would no longer be recognised by
// isStandardOutput, and the output would go to a file of that name.
std::string outputOption(const std::string& path, const std::string& option)
{
    return isStandardOutput(path) ? path : nameOption(path, option, "a file name or -");
}

// The outputs, by their options.
struct OutputOption {
    // Spelled as on the command line, since it goes into messages.
    const char* option;
    // A pointer to the member, so that one loop can go over the outputs of any RunnerOptions.
    std::string RunnerOptions::*file;
};

// Both checks below see only the outputs listed here. A new output option needs a row here as well
// as in optionTable, or it could share a file or standard output with another unnoticed.
constexpr OutputOption outputOptions[] = {
    {"--snapshot", &RunnerOptions::snapshotFile},
    {"--record-out", &RunnerOptions::recordOutFile},
    {"--trace", &RunnerOptions::traceFile},
};

// Each comparison adds 0 or 1; an output that was not asked for has an empty name and adds 0.
int outputsToStandardOutput(const RunnerOptions& options)
{
    int count = 0;
    for (const OutputOption& output : outputOptions)
        count += isStandardOutput(options.*output.file);
    return count;
}

// Standard output holds one document only.
void checkStandardOutput(const RunnerOptions& options)
{
    // checkOutputsApart passes over outputs named -, so two of them are caught only here.
    if (outputsToStandardOutput(options) > 1)
        throw BadInput("only one of --snapshot, --record-out and --trace can go to standard "
                       "output (-)");
}

// "--snapshot (/tmp/s.json)"
std::string givenOutput(const OutputOption& output, const RunnerOptions& options)
{
    return std::string(output.option) + " (" + options.*output.file + ")";
}

// A file holds one output only: of two that lead to one file, one would
// be lost. A name that leads nowhere an output can go is left to opening
// the output, which says why.
void checkOutputsApart(const RunnerOptions& options)
{
    // The pointer leads into the constant outputOptions array, so it stays valid while the vector
    // grows.
    struct Placed {
        const OutputOption* output;
        OutputPlace place;
    };
    std::vector<Placed> placed;
    for (const OutputOption& output : outputOptions) {
        const std::string& path = options.*output.file;
        // An empty name is an output not asked for, and - has been judged by checkStandardOutput.
        if (path.empty() || isStandardOutput(path))
            continue;
        const std::optional<OutputPlace> place = outputPlace(path);
        if (!place)
            continue;
        // Comparing with the earlier outputs alone meets each pair once: the third is held against
        // the first two. The message gives both names as typed options resolved them, then the one
        // target, because two different names can lead to the same file.
        for (const Placed& earlier : placed)
            if (earlier.place.Shares(*place))
                throw BadInput("only one of " + givenOutput(*earlier.output, options) + " and " +
                               givenOutput(output, options) + " can go to " +
                               earlier.place.target);
        placed.push_back({&output, *place});
    }
}

// Each row holds the option's name, its value's name (nullptr when it takes none), its help and
// the function that stores it. Most functions assign; the one for --write appends, so that several
// writes add up. The defaults in the help texts are words only: the values themselves are set in
// RunnerOptions and parseRunnerOptions, and both places must change together.
const OptionDef<RunnerOptions> optionTable[] = {
    {"plugin", "PATH", "the plug-in (default: libqzd470.so next to this program)",
     [](RunnerOptions& o, const std::string& v) { o.plugin = fileOption(v, "--plugin"); }},
    {"settings", "FILE", "the device's JSON settings (default: an empty object)",
     [](RunnerOptions& o, const std::string& v) {
         o.settingsFile = fileOption(v, "--settings");
     }},
    {"data-id", "N", "the device's data id (default: 1)",
     [](RunnerOptions& o, const std::string& v) {
         // The upper bound is what 32 bits hold, so the cast to unsigned int loses nothing.
         o.dataId = static_cast<unsigned int>(integerOption(v, "--data-id", 0, UINT32_MAX));
     }},
    {"workdir", "DIR",
     "working directory, where ./ini/ is looked up; the files and the serial device named are "
     "taken from where the program starts (default: the current one)",
     [](RunnerOptions& o, const std::string& v) {
         o.workDir = nameOption(v, "--workdir", "a directory name");
     }},
    {"controller", "WHERE", "sim, sim:RECORD or rtu:DEVICE[:BAUD] (default: sim)",
     [](RunnerOptions& o, const std::string& v) { o.controller = parseController(v); }},
    {"rounds", "N", "polling rounds, 0 until SIGINT or SIGTERM (default: 1)",
     [](RunnerOptions& o, const std::string& v) {
         o.rounds = intOption(v, "--rounds", 0, INT_MAX);
     }},
    {"interval", "MS", "from the start of one round to the next (default: 1000)",
     [](RunnerOptions& o, const std::string& v) {
         // 0 is let through: it asks for rounds back to back.
         o.intervalMs = intOption(v, "--interval", 0, INT_MAX);
     }},
    {"timeout", "MS",
     "response timeout on an RTU line, and the silence awaited after a failed request; a "
     "lost device is tried again after it, then after twice the wait before, up to 5 s "
     "(default: 500)",
     [](RunnerOptions& o, const std::string& v) {
         o.timeoutMs = intOption(v, "--timeout", 1, INT_MAX);
     }},
    {"cache", "FILE", "a cached record to restore before polling",
     [](RunnerOptions& o, const std::string& v) { o.cacheFile = fileOption(v, "--cache"); }},
    {"write", "ADDRESS=VALUE[,VALUE...]",
     "write registers after the rounds, values 0 to 65535 (repeatable)",
     [](RunnerOptions& o, const std::string& v) { o.writes.push_back(parseWrite(v)); }},
    {"snapshot", "FILE", "the JSON snapshot after the last round",
     [](RunnerOptions& o, const std::string& v) {
         o.snapshotFile = outputOption(v, "--snapshot");
     }},
    {"record-out", "FILE", "the last uploaded record",
     [](RunnerOptions& o, const std::string& v) {
         o.recordOutFile = outputOption(v, "--record-out");
     }},
    {"trace", "FILE", "every host service the plug-in calls, as JSON Lines",
     [](RunnerOptions& o, const std::string& v) { o.traceFile = outputOption(v, "--trace"); }},
    {"help,h", nullptr, "this text", [](RunnerOptions& o, const std::string&) { o.help = true; }},
};

// The numbers come from the constants the program exits with, but the texts are written by hand: a
// change to when a status is given has to be repeated here and in the closing lines of
// runnerUsage.
const ExitStatusText exitStatuses[] = {
    {exitRan, "a round completed or a write was confirmed, every write was confirmed, every "
              "output written"},
    {exitFailed, "the device threw, an output (the log on standard output too) could not be "
                 "written, or the serial device was a pseudo-terminal reached through no link "
                 "that went away after a round completed or a write was confirmed (before "
                 "that: 3)"},
    {exitBadInput, "input it cannot run with: an option, a file, two outputs to one file, the "
                   "plug-in, the serial device"},
    {exitControllerSilent, "no round completed and no write was confirmed: a silent controller, "
                           "or a run that a stop or a lost pseudo-terminal ended before then"},
    {exitWriteNotConfirmed,
     "a write was not confirmed: a wrong echo, no reply, an exception, or refused by the "
     "device (only another plug-in's can: the qzd470 device takes every write the runner "
     "sends)"},
};

}  // namespace

// The default plug-in goes in before the table is applied, so that --plugin can replace it. The
// two checks come after it, because options may stand in any order and an output can be compared
// only once the others are known.
RunnerOptions parseRunnerOptions(int argc, char** argv)
{
    RunnerOptions options;
    options.plugin = programDirectory() + "/" + pluginFileName;
    parseOptionTable(argc, argv, optionTable, options);
    checkStandardOutput(options);
    checkOutputsApart(options);
    return options;
}

// For options that came from parseRunnerOptions the count is 0 or 1, since more are refused there.
bool hasStandardOutputDocument(const RunnerOptions& options)
{
    return outputsToStandardOutput(options) > 0;
}

// The option and status lists come from the tables; the rest is fixed text. The order it gives for
// the statuses is not numeric: a run in which no round completed and the log could not be written
// ends with 1, not 3.
std::string runnerUsage()
{
    return "usage: qzd470-host [OPTION]...\n"
           "Loads the plug-in, configures one device and polls a genset controller.\n"
           "A FILE of - is standard output; everything else then goes to standard error.\n\n" +
           optionTableUsage(optionTable) + "\n" + exitStatusUsage(exitStatuses) +
           "The first of 2, 1, 3 and 4 that applies is the status. Without a completed\n"
           "round the snapshot and the record are not written: status 3, or 1 when a\n"
           "write was confirmed. Files are replaced at the end of the run, and only when\n"
           "every output was written, the log on standard output among them; a trace\n"
           "that cannot be written ends the run after its round.\n"
           "SIGINT or SIGTERM ends the run after the request on the line; a second one\n"
           "ends the program at once, by that signal, and replaces no file.\n";
}
