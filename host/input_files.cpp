/*
 * Loads whole files into memory and checks their shape: one JSON object for settings, an exact
 * byte count for a record. The serial device is only probed, by opening it and asking whether it
 * is a terminal. Failures name the path, and system errors add the reason from errno.
 */
#include "host/input_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <json/reader.h>

#include "driver/record.h"
#include "host/bad_input.h"

namespace {

std::string readWholeFile(const std::string& path, const char* what)
{
    // A directory opens like a file and reads as nothing.
    std::error_code unused;
    // With an error_code this does not throw; a path that cannot be examined counts as no
    // directory and is left to the open below.
    if (std::filesystem::is_directory(path, unused))
        throw BadInput(std::string(what) + " " + path + " is a directory");
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    if (file)
        bytes << file.rdbuf();
    // An empty file passes, since inserting nothing sets failbit on bytes and not on file; the
    // JSON parser or the size check refuses it later.
    if (!file || file.bad())
        throw BadInput(std::string("cannot read ") + what + " " + path + ": " +
                       std::strerror(errno));
    return bytes.str();
}

// The reader's message, which spans lines, on one line.
std::string oneLine(const std::string& message)
{
    std::istringstream words(message);
    std::string line;
    for (std::string word; words >> word;)
        if (word != "*")
            line += (line.empty() ? "" : " ") + word;
    return line;
}

// One JSON document, and nothing after it.
Json::Value parseJson(const std::string& text, const std::string& path)
{
    Json::CharReaderBuilder builder;
    // Without this the reader would accept "{} x" and ignore the x.
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        throw BadInput("settings file " + path + " is not JSON: " + oneLine(errors));
    return value;
}

const char* kindOf(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return "null";
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        return "a number";
    case Json::stringValue:
        return "a string";
    case Json::booleanValue:
        return "a boolean";
    case Json::arrayValue:
        return "an array";
    case Json::objectValue:
        break;
    }
    return "an object";
}

}  // namespace

Json::Value readSettingsFile(const std::string& path)
{
    if (path.empty())
        return Json::Value(Json::objectValue);
    const Json::Value settings = parseJson(readWholeFile(path, "settings file"), path);
    if (!settings.isObject())
        throw BadInput("settings file " + path + " holds " + kindOf(settings) +
                       ", not an object of settings ({...})");
    return settings;
}

std::string readRecordFile(const std::string& path)
{
    std::string record = readWholeFile(path, "record file");
    // Only the size is compared; the contents are not examined.
    if (record.size() != sizeof(qzd470_Data_t))
        throw BadInput("record file " + path + " holds " + std::to_string(record.size()) +
                       " bytes, not " + std::to_string(sizeof(qzd470_Data_t)));
    return record;
}

void checkSerialDevice(const std::string& path)
{
    // O_NOCTTY keeps the line from becoming the program's controlling terminal, and O_NONBLOCK
    // keeps open from waiting for a carrier signal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw BadInput("cannot open serial device " + path + ": " + std::strerror(errno));
    // isatty needs the descriptor open, and closing it before the throw below avoids leaking it.
    const bool terminal = isatty(fd) != 0;
    close(fd);
    if (!terminal)
        throw BadInput(path + " is not a serial device (a terminal, such as /dev/ttyUSB0)");
}
