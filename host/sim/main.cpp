// qzd470-sim: a genset controller on a Modbus RTU line, for trying the
// host without one. It serves a register image (a built-in pattern or the
// regions of a record file) as a slave on a serial device or on a
// pseudo-terminal that it makes, and names the line on its first output
// line. On request it stays silent, answers late, answers with an
// exception, echoes writes wrongly, sends noise after a reply (with it, a
// little later, or a byte at a time) or in place of one, breaks a reply
// off, or answers from another address.
//

#include <modbus.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "driver/record.h"
#include "framework/sdk/sp_modbus.h"
#include "host/bad_input.h"
#include "host/command_line.h"
#include "host/input_files.h"
#include "host/option_values.h"
#include "host/sim/modbus_slave.h"
#include "host/sim/pseudo_terminal.h"
#include "host/sim_controller.h"

namespace {

// What the command line asks for. The line settings are handed to libmodbus for a pseudo-terminal
// too, though only a serial device is opened with them.
struct SimOptions {
    std::string device;  // empty: a new pseudo-terminal
    ModbusLineSettings line;
    std::string recordFile;
    SlaveFaults faults;
    // Points at a string literal from the option table, so nothing has to own it; null while no
    // fault is chosen.
    const char* faultOption = nullptr;  // the option that chose the fault
    bool help = false;
};

char parity(const std::string& text)
{
    // Only these one-letter texts pass, so the first character is the whole value, in the form
    // modbus_new_rtu takes.
    if (text != "N" && text != "E" && text != "O")
        throw BadInput("--parity: expected N, E or O, not \"" + text + "\"");
    return text[0];
}

using Faults = SlaveFaults::Kind;

// One option stands for two kinds of fault, chosen by its value.
Faults trickle(const std::string& text)
{
    if (text == "after")
        return Faults::TrickleAfter;
    if (text == "instead")
        return Faults::TrickleInstead;
    throw BadInput("--trickle: expected after or instead, not \"" + text + "\"");
}

// One fault at a time: two would contradict each other.
void chooseFault(SimOptions& options, Faults kind, const char* option)
{
    // The option's name is compared, not the kind. --silent with --cut is refused, but the same
    // option given again passes and the later value holds: --trickle after followed by --trickle
    // instead leaves TrickleInstead.
    if (options.faultOption != nullptr && std::strcmp(options.faultOption, option) != 0)
        throw BadInput(std::string(option) + " contradicts " + options.faultOption +
                       ": the simulator does one fault at a time");
    options.faults.kind = kind;
    options.faultOption = option;
}

// The faults go through chooseFault so that a second one is noticed; a new fault option must do
// the same. --fault-at does not, because it only narrows the fault chosen.
const OptionDef<SimOptions> optionTable[] = {
    {"device", "PATH", "serve on this serial device (default: a new pseudo-terminal)",
     [](SimOptions& o, const std::string& v) { o.device = v; }},
    {"baud", "N", "line speed on a serial device (default: 9600)",
     [](SimOptions& o, const std::string& v) { o.line.baudRate = baudRateOption(v, "--baud"); }},
    {"parity", "N|E|O", "parity on a serial device (default: N)",
     [](SimOptions& o, const std::string& v) { o.line.parity = parity(v); }},
    {"data-bits", "N", "data bits on a serial device (default: 8)",
     [](SimOptions& o, const std::string& v) {
         o.line.dataBits = intOption(v, "--data-bits", 5, 8);
     }},
    {"stop-bits", "N", "stop bits on a serial device (default: 1)",
     [](SimOptions& o, const std::string& v) {
         o.line.stopBits = intOption(v, "--stop-bits", 1, 2);
     }},
    {"slave", "N", "slave address (default: 1)",
     [](SimOptions& o, const std::string& v) { o.line.slaveId = intOption(v, "--slave", 1, 247); }},
    {"record", "FILE",
     "serve the regions of this record, the built-in pattern elsewhere (default: the pattern "
     "everywhere)",
     [](SimOptions& o, const std::string& v) { o.recordFile = v; }},
    {"silent", nullptr, "fault: answer nothing",
     [](SimOptions& o, const std::string&) { chooseFault(o, Faults::Silent, "--silent"); }},
    {"exception", "CODE", "fault: answer with this exception code, 1 to 11",
     [](SimOptions& o, const std::string& v) {
         // Chosen before the code is read, so a contradiction with another fault is reported
         // first.
         chooseFault(o, Faults::Exception, "--exception");
         // MODBUS_EXCEPTION_MAX is libmodbus's end marker, one past the last code, hence the 1
         // taken off: 12 - 1 gives the 11 of the help text.
         o.faults.exceptionCode = intOption(v, "--exception", 1, MODBUS_EXCEPTION_MAX - 1);
     }},
    {"bad-echo", nullptr, "fault: answer writes with another value or count than was written",
     [](SimOptions& o, const std::string&) { chooseFault(o, Faults::BadEcho, "--bad-echo"); }},
    {"late", "MS", "fault: answer right, but only MS milliseconds after the request",
     [](SimOptions& o, const std::string& v) {
         chooseFault(o, Faults::Late, "--late");
         o.faults.lateMs = intOption(v, "--late", 1, 600000);
     }},
    {"noise", nullptr, "fault: answer right, then send three bytes of noise",
     [](SimOptions& o, const std::string&) { chooseFault(o, Faults::Noise, "--noise"); }},
    {"late-noise", nullptr,
     "fault: answer right, then send three bytes of noise 1 ms later, on their own",
     [](SimOptions& o, const std::string&) { chooseFault(o, Faults::LateNoise, "--late-noise"); }},
    {"trickle", "after|instead",
     "fault: send a byte of noise every 10 ms for 200 ms, after the right answer or instead of "
     "it",
     [](SimOptions& o, const std::string& v) { chooseFault(o, trickle(v), "--trickle"); }},
    {"cut", nullptr, "fault: send only the first half of the right answer",
     [](SimOptions& o, const std::string&) { chooseFault(o, Faults::Cut, "--cut"); }},
    {"reply-from", "ADDRESS", "fault: answer right, but from this slave address, 0 to 255",
     [](SimOptions& o, const std::string& v) {
         chooseFault(o, Faults::ReplyFrom, "--reply-from");
         // Any value of the address byte is allowed, more than --slave takes, so that a reply can
         // also come from an address no slave may have, such as 0 or 248.
         o.faults.replyAddress = intOption(v, "--reply-from", 0, 255);
     }},
    {"fault-at", "N", "do the fault to the N-th request only (default: to every request)",
     [](SimOptions& o, const std::string& v) {
         // Counting starts at 1, because 0 stands for no --fault-at in parseSimOptions. The upper
         // bound, 1073741824, still fits an int.
         o.faults.onlyRequest = intOption(v, "--fault-at", 1, 1 << 30);
     }},
    {"help,h", nullptr, "this text", [](SimOptions& o, const std::string&) { o.help = true; }},
};

// serve and main return these numbers as plain literals, so a change there has to be repeated
// here.
const ExitStatusText exitStatuses[] = {
    {0, "after --help; otherwise it serves until a signal ends it or its line fails"},
    {1, "the line failed"},
    {2, "input it cannot run with: an option, the record file, the serial device"},
};

SimOptions parseSimOptions(int argc, char** argv)
{
    SimOptions options;
    // Set before parsing, so that --baud can replace it. The help text of --baud repeats the
    // number.
    options.line.baudRate = 9600;
    parseOptionTable(argc, argv, optionTable, options);
    // Checked once all options are read, since --fault-at may stand before the option that chooses
    // the fault.
    if (options.faults.onlyRequest != 0 && options.faults.kind == Faults::None)
        throw BadInput("--fault-at: no fault to apply to request " +
                       std::to_string(options.faults.onlyRequest) + " (try --help)");
    return options;
}

// Without a record the image stays as it was constructed, which is the built-in pattern.
void loadImage(const std::string& recordFile, SimulatedController& image)
{
    if (recordFile.empty())
        return;
    const std::string bytes = readRecordFile(recordFile);
    qzd470_Data_t record;
    // Copied into a real record rather than read through a cast pointer, as the string's bytes
    // need not be aligned for one. The copy takes sizeof record bytes, so readRecordFile must
    // return at least that many.
    std::memcpy(&record, bytes.data(), sizeof record);
    image.LoadRecord(record);
}

using Line = std::unique_ptr<modbus_t, void (*)(modbus_t*)>;

// Makes the libmodbus context without opening the device. The returned pointer frees the context
// on every way out, exceptions included.
Line newLine(const std::string& device, const ModbusLineSettings& settings)
{
    Line line(modbus_new_rtu(device.c_str(), settings.baudRate, settings.parity, settings.dataBits,
                             settings.stopBits),
              modbus_free);
    // The null test has to come first: the slave address can be set only on a context that exists.
    // Either call leaves its reason in errno.
    if (!line || modbus_set_slave(line.get(), settings.slaveId) != 0)
        throw BadInput("cannot set up line " + device + ": " + modbus_strerror(errno));
    return line;
}

// Runs until the line fails, so the status is 1 whenever it returns.
int serve(modbus_t* line, const std::string& name, SimulatedController& image,
          const SlaveFaults& faults)
{
    // The name must be flushed before serving starts: whoever reads it through a pipe needs it to
    // open the line, and serveRequests does not come back while the line works.
    std::cout << name << std::endl;
    const int error = serveRequests(line, image, faults);
    std::cerr << "qzd470-sim: line " << name << " failed: " << std::strerror(error) << std::endl;
    return 1;
}

int run(const SimOptions& options)
{
    SimulatedController image;
    loadImage(options.recordFile, image);
    if (options.device.empty()) {
        // Declared before the line, so that it outlives it: the context talks on the terminal's
        // descriptor. This branch calls no modbus_close, which would close that descriptor
        // although it came from the terminal.
        const PseudoTerminal terminal;
        const Line line = newLine(terminal.SlaveName(), options.line);
        // The master side needs no setting up: talk on it as it is.
        modbus_set_socket(line.get(), terminal.MasterFd());
        return serve(line.get(), terminal.SlaveName(), image, options.faults);
    }
    const Line line = newLine(options.device, options.line);
    // A device that cannot be opened counts as bad input, status 2; once it is open, a failure of
    // the line gives 1 through serve.
    if (modbus_connect(line.get()) != 0)
        throw BadInput("cannot open serial device " + options.device + ": " +
                       modbus_strerror(errno));
    // The status is kept so that the device can be closed before returning; modbus_free alone does
    // not close it.
    const int status = serve(line.get(), options.device, image, options.faults);
    modbus_close(line.get());
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    // Parsing is inside the try as well, so a bad option ends with a message and status 2. The
    // handlers are tried in order: BadInput has to stand before the general one, which gives 1.
    try {
        const SimOptions options = parseSimOptions(argc, argv);
        // Looked at only after parsing succeeded, so options that contradict each other are
        // refused even beside --help.
        if (options.help) {
            std::cout << "usage: qzd470-sim [OPTION]...\n"
                         "Serves a genset controller's registers as a Modbus RTU slave.\n\n"
                      << optionTableUsage(optionTable) << "\n"
                      << exitStatusUsage(exitStatuses);
            return 0;
        }
        return run(options);
    } catch (const BadInput& error) {
        std::cerr << "qzd470-sim: " << error.what() << std::endl;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "qzd470-sim: " << error.what() << std::endl;
        return 1;
    }
}
