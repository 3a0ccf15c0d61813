#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include "host/child_process.h"
#include "plugin/neighbour_plugin.h"
#include "support/scoped_working_directory.h"

namespace {

// The alarm ids of mode 1 and an AI signal, found by the device type.
constexpr char signalMap[] =
    "AI:\n"
    "  发电机频率 L1: 060100101,发电机频率 L1\n"
    "ALARM:\n"
    "  机组逆功 1: 060200101\n"
    "  机组过频 1: 060200301\n";

// What one round of the plug-in showed its host, a process of its own
// that loaded the libraries first; in the emulator of a cross build.
Json::Value roundOutputs(int mode, const std::vector<std::string>& loadedFirst = {})
{
    std::vector<std::string> arguments = {"round.json", std::to_string(mode), QZD470_PLUGIN_PATH};
    arguments.insert(arguments.end(), loadedFirst.begin(), loadedFirst.end());
    const ChildProcess::Result result = runProgram(command(QZD470_ROUND_OUTPUTS_PATH, arguments));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::ifstream file("round.json");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Json::Value outputs;
    Json::Reader().parse(text, outputs);
    return outputs;
}

// The first member of either snapshot that the other lacks or holds
// otherwise; empty when they agree.
std::string firstDifference(const Json::Value& one, const Json::Value& other)
{
    for (const std::string& name : one.getMemberNames())
        if (!other.isMember(name) || !(one[name] == other[name]))
            return name;
    for (const std::string& name : other.getMemberNames())
        if (!one.isMember(name))
            return name;
    return {};
}

// The value as JSON text, its names as they are rather than escaped.
std::string utf8Text(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// The host loads another plug-in first, one whose tables, helpers and
// classes have this plug-in's names; this plug-in's rounds stay its own.
class BesideANeighbour : public testing::TestWithParam<int> {};

TEST_P(BesideANeighbour, RoundsAreThePluginsOwn)
{
    const int mode = GetParam();
    ScopedWorkingDirectory workDir;
    workDir.WriteFile("ini/qzd470.yaml", signalMap);
    const Json::Value alone = roundOutputs(mode);
    const Json::Value beside = roundOutputs(mode, {QZD470_NEIGHBOUR_PLUGIN_PATH});
    ASSERT_EQ(beside["sharedNames"].size(), 3u) << "the neighbour defines none of the tables";
    ASSERT_TRUE(beside["hostNames"].empty())
        << "the host's own tables would stand in for the neighbour's";
    ASSERT_EQ(alone["requests"].size(), 38u);
    ASSERT_FALSE(alone["reports"].empty());

    EXPECT_EQ(beside["requests"], alone["requests"]);
    EXPECT_EQ(beside["reports"], alone["reports"]);
    EXPECT_EQ(firstDifference(beside["snapshot"], alone["snapshot"]), "");
    EXPECT_EQ(utf8Text(beside).find(NEIGHBOUR_NAME_MARK), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, BesideANeighbour, testing::Values(1, 5));

}  // namespace
