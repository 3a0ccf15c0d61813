#pragma once

#include <string>

#include <json/value.h>

// What the program reads before it loads the plug-in; each throws
// BadInput saying what is wrong with the file.

// The device's JSON settings, one object; an empty path gives an empty one.
Json::Value readSettingsFile(const std::string& path);

// A record of one polling round, exactly as the device uploads it.
std::string readRecordFile(const std::string& path);

// Opens the serial device once and closes it again, so that a device that
// will not open, or is no terminal, stops the program before anything else
// happens.
void checkSerialDevice(const std::string& path);
