// The signal-map file of mode 1: ALARM gives each alarm signal name its
// signal id, AI gives each snapshot key a signal id and name. Entries are
// added to what earlier calls loaded; the readers' exceptions go to the
// caller of InitSetting untouched.

#include "framework/signal_map_files.h"

#include <unistd.h>

#include <iostream>

#include <boost/lexical_cast.hpp>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <yaml-cpp/yaml.h>

namespace {

using AiSignalMap = std::map<std::string, AiSignalEntry>;
using AlarmSignalIdMap = std::map<std::string, std::string>;

bool endsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The first existing candidate: per folder, the data id before the device
// type, and per name, YAML before INI. Empty when none exists.
std::string findSignalMapFile(const std::string& dataIdText, const std::string& deviceType)
{
    for (const char* folder : {"./ini/", "./ini/tarnix/"})
        for (const std::string* stem : {&dataIdText, &deviceType})
            for (const char* ending : {".yaml", ".ini"}) {
                const std::string name = folder + *stem + ending;
                if (access(name.c_str(), 0) == 0)
                    return name;
            }
    return {};
}

// "id,name" at the first ASCII comma; without a comma the whole text is
// both. Full-width commas are part of the name.
AiSignalEntry splitAtFirstComma(const std::string& value)
{
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos)
        return {value, value};
    return {value.substr(0, comma), value.substr(comma + 1)};
}

// The key goes into the map before its value is converted, so a value
// that is no text leaves the key behind when the conversion throws.
void readYamlFile(const std::string& name, AiSignalMap& aiSignalMap,
                  AlarmSignalIdMap& alarmSignalIdMap)
{
    const YAML::Node root = YAML::LoadFile(name);
    if (const YAML::Node ai = root["AI"])
        for (const auto& member : ai) {
            AiSignalEntry& entry = aiSignalMap[member.first.as<std::string>()];
            entry = splitAtFirstComma(member.second.as<std::string>());
        }
    if (const YAML::Node alarm = root["ALARM"])
        for (const auto& member : alarm) {
            std::string& id = alarmSignalIdMap[member.first.as<std::string>()];
            id = splitAtFirstComma(member.second.as<std::string>()).first;
        }
}

void readIniFile(const std::string& name, AiSignalMap& aiSignalMap,
                 AlarmSignalIdMap& alarmSignalIdMap)
{
    boost::property_tree::ptree tree;
    boost::property_tree::ini_parser::read_ini(name, tree);
    for (const auto& [key, value] : tree.get_child("AI"))
        aiSignalMap[key] = splitAtFirstComma(value.data());
    for (const auto& [key, value] : tree.get_child("ALARM")) {
        const std::string& id = alarmSignalIdMap[key] = splitAtFirstComma(value.data()).first;
        std::cout << "alarmSignalIdMap_ " << key << " : " << id << std::endl;
    }
}

// Every AI entry, earlier calls' included.
void listAiSignals(const std::string& dataIdText, const AiSignalMap& aiSignalMap)
{
    std::cout << "AI " << dataIdText << std::endl;
    for (const auto& [key, entry] : aiSignalMap)
        std::cout << "first:" << key << " second:" << entry.first << " name:" << entry.second
                  << std::endl;
}

}  // namespace

void loadSignalMapFile(std::uint32_t dataId, const std::string& deviceType,
                       AiSignalMap& aiSignalMap, AlarmSignalIdMap& alarmSignalIdMap)
{
    const std::string dataIdText = boost::lexical_cast<std::string>(dataId);
    const std::string name = findSignalMapFile(dataIdText, deviceType);
    if (name.empty())
        std::cout << "data_id:" << dataIdText << " model:" << deviceType << " b ini not found"
                  << std::endl;
    std::cout << "parse ini/yaml filename:" << name << std::endl;
    if (name.empty())
        return;
    if (endsWith(name, ".yaml"))
        readYamlFile(name, aiSignalMap, alarmSignalIdMap);
    else
        readIniFile(name, aiSignalMap, alarmSignalIdMap);
    listAiSignals(dataIdText, aiSignalMap);
}
