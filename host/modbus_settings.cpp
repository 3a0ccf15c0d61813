/*
 * Checks each line setting found in the JSON before storing it in the caller's struct. Integer
 * keys share one table and one reader; baud rate and parity, whose values are not ranges, have
 * readers of their own. A refused key ends the reading by an exception, and settings stored before
 * it stay changed.
 */
#include "host/modbus_settings.h"

#include <stdexcept>
#include <string>

#include "host/baud_rates.h"

namespace {

constexpr const char* sectionKey = "modbusSetting";

struct IntegerKey {
    const char* name;
    int ModbusLineSettings::*field;
    int least;
    int most;
};

// Both bounds are inclusive and also make up the error text: slaveId 248 gives
// "modbusSetting.slaveId: expected an integer 1 to 247".
constexpr IntegerKey integerKeys[] = {
    {"slaveId",  &ModbusLineSettings::slaveId,  1, 247},
    {"dataBits", &ModbusLineSettings::dataBits, 5, 8},
    {"stopBits", &ModbusLineSettings::stopBits, 1, 2},
};

[[noreturn]] void refuse(const char* key, const std::string& expected)
{
    throw std::invalid_argument(std::string(sectionKey) + "." + key + ": expected " + expected);
}

void readInteger(const Json::Value& section, const IntegerKey& key, ModbusLineSettings& line)
{
    // A const JsonCpp lookup yields null for a missing key, so an explicit null counts as absent
    // too.
    const Json::Value& value = section[key.name];
    if (value.isNull())
        return;
    const std::string range = std::to_string(key.least) + " to " + std::to_string(key.most);
    // isInt comes first because asInt throws JsonCpp's own exception for a value it cannot
    // convert.
    if (!value.isInt() || value.asInt() < key.least || value.asInt() > key.most)
        refuse(key.name, "an integer " + range);
    line.*key.field = value.asInt();
}

void readBaudRate(const Json::Value& section, ModbusLineSettings& line)
{
    const Json::Value& value = section["baudRate"];
    if (value.isNull())
        return;
    if (!value.isInt() || !isBaudRate(value.asInt()))
        refuse("baudRate", "one of " + baudRateList());
    line.baudRate = value.asInt();
}

void readParity(const Json::Value& section, ModbusLineSettings& line)
{
    const Json::Value& value = section["parity"];
    if (value.isNull())
        return;
    // A value that is not a string becomes empty text, which the test below refuses like a wrong
    // letter.
    const std::string text = value.isString() ? value.asString() : std::string();
    if (text != "N" && text != "E" && text != "O")
        refuse("parity", "\"N\", \"E\" or \"O\"");
    line.parity = text[0];
}

}  // namespace

void readModbusSettings(const Json::Value& settings, ModbusLineSettings& line)
{
    if (!settings.isObject() || !settings.isMember(sectionKey))
        return;
    const Json::Value& section = settings[sectionKey];
    if (section.isNull())
        return;
    if (!section.isObject())
        throw std::invalid_argument(std::string(sectionKey) + ": expected an object");
    for (const IntegerKey& key : integerKeys)
        readInteger(section, key, line);
    readBaudRate(section, line);
    readParity(section, line);
}
