#include "host/input_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <json/reader.h>

#include "driver/record.h"
#include "host/bad_input.h"

namespace {

std::string readWholeFile(const std::string& path, const char* what)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    if (file)
        bytes << file.rdbuf();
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

}  // namespace

Json::Value readSettingsFile(const std::string& path)
{
    Json::Value settings(Json::objectValue);
    if (path.empty())
        return settings;
    const std::string text = readWholeFile(path, "settings file");
    Json::Reader reader;
    if (!reader.parse(text, settings))
        throw BadInput("settings file " + path +
                       " is not JSON: " + oneLine(reader.getFormattedErrorMessages()));
    return settings;
}

std::string readRecordFile(const std::string& path)
{
    std::string record = readWholeFile(path, "record file");
    if (record.size() != sizeof(qzd470_Data_t))
        throw BadInput("record file " + path + " holds " + std::to_string(record.size()) +
                       " bytes, not " + std::to_string(sizeof(qzd470_Data_t)));
    return record;
}

void checkSerialDevice(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw BadInput("cannot open serial device " + path + ": " + std::strerror(errno));
    close(fd);
}
