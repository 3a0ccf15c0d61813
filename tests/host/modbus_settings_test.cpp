/*
 * Checks how the modbusSetting object of a settings document becomes line settings. Two tests go
 * through a device's InitSetting and look at the outcome with LineSettings and LineBaudRate. The
 * others call readModbusSettings on a ModbusLineSettings of their own: what a document leaves out
 * stays as it was, and a refused value must end in std::invalid_argument naming the key.
 */
#include <stdexcept>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "host/modbus_settings.h"
#include "support/device_probe.h"

namespace {

Json::Value json(const std::string& text)
{
    Json::Value value;
    EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
    return value;
}

TEST(ModbusSettings, TheDevicesInitSettingHandsThemToTheHost)
{
    HostedDevice hosted;
    // These values differ from those the next test finds without modbusSetting (1, N, 8, 1 and
    // 9600), so an ignored key cannot pass unnoticed.
    hosted.device.InitSetting(json(R"({"appSetting": {"b_mode": 0}, "modbusSetting":
        {"slaveId": 17, "baudRate": 19200, "parity": "E", "dataBits": 7, "stopBits": 2}})"));
    const ModbusLineSettings& line = hosted.device.LineSettings();
    EXPECT_EQ(line.slaveId, 17);
    EXPECT_EQ(line.parity, 'E');
    EXPECT_EQ(line.dataBits, 7);
    EXPECT_EQ(line.stopBits, 2);
    EXPECT_EQ(hosted.device.LineBaudRate(), 19200);
}

TEST(ModbusSettings, WithoutThemTheLineRunsAtTheDevicesOwnSpeed)
{
    HostedDevice hosted;
    hosted.device.InitSetting(json(R"({"appSetting": {"b_mode": 0}})"));
    const ModbusLineSettings& line = hosted.device.LineSettings();
    EXPECT_EQ(line.slaveId, 1);
    EXPECT_EQ(line.parity, 'N');
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.stopBits, 1);
    EXPECT_EQ(hosted.device.LineBaudRate(), 9600);
}

TEST(ModbusSettings, AbsentKeysKeepTheirValue)
{
    ModbusLineSettings line;
    readModbusSettings(json(R"({"modbusSetting": {"slaveId": 3, "parity": "O"}})"), line);
    // Works on the same line as the first call: slaveId goes from 3 to 4, while a null parity
    // counts as absent and leaves the O.
    readModbusSettings(json(R"({"modbusSetting": {"slaveId": 4, "parity": null}})"), line);
    EXPECT_EQ(line.slaveId, 4);
    EXPECT_EQ(line.parity, 'O');
}

class RefusedModbusSetting : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(RefusedModbusSetting, NamesTheKeyAndChangesNothing)
{
    ModbusLineSettings line;
    try {
        readModbusSettings(json(GetParam().first), line);
        // FAIL returns from the test, so the check of slaveId at the end runs only after an
        // exception.
        FAIL() << "accepted " << GetParam().first;
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().second), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(line.slaveId, 1);
}

// Refused for type (the text "1", 9600.5), for range (slaveId 0) or for not being a known choice:
// 12345 baud, or a lower-case n.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedModbusSetting,
    testing::Values(
        std::make_pair(R"({"modbusSetting": 5})", "modbusSetting: expected an object"),
        std::make_pair(R"({"modbusSetting": {"slaveId": 0}})", "modbusSetting.slaveId"),
        std::make_pair(R"({"modbusSetting": {"slaveId": "1"}})", "modbusSetting.slaveId"),
        std::make_pair(R"({"modbusSetting": {"baudRate": 0}})", "modbusSetting.baudRate"),
        std::make_pair(R"({"modbusSetting": {"baudRate": 9600.5}})", "modbusSetting.baudRate"),
        std::make_pair(R"({"modbusSetting": {"baudRate": 12345}})", "modbusSetting.baudRate"),
        std::make_pair(R"({"modbusSetting": {"parity": "n"}})", "modbusSetting.parity"),
        std::make_pair(R"({"modbusSetting": {"parity": 1}})", "modbusSetting.parity"),
        std::make_pair(R"({"modbusSetting": {"dataBits": 9}})", "modbusSetting.dataBits"),
        std::make_pair(R"({"modbusSetting": {"stopBits": 3}})", "modbusSetting.stopBits")));

}  // namespace
