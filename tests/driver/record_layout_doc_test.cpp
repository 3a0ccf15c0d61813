// The record layout as docs/record-layout.md tells it to integrators must
// be the one the device fills: every request row against requestTable,
// the data id and the time against the record's own offsets.

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/record.h"

namespace {

using Row = std::vector<std::string>;

std::string readDoc()
{
    const std::string path = QZD470_DOCS_DIR "/record-layout.md";
    std::ifstream file(path);
    if (!file)
        ADD_FAILURE() << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The cells of a Markdown table row, trimmed, code marks removed.
Row cellsOf(const std::string& line)
{
    Row cells;
    std::istringstream stream(line.substr(1));
    for (std::string cell; std::getline(stream, cell, '|');) {
        std::string kept;
        for (char c : cell)
            if (c != '`')
                kept += c;
        const auto first = kept.find_first_not_of(' ');
        const auto last = kept.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : kept.substr(first, last - first + 1));
    }
    return cells;
}

// The body rows of the table whose header row is header.
std::vector<Row> tableRows(const std::string& text, const std::string& header)
{
    std::vector<Row> rows;
    std::istringstream stream(text);
    bool inTable = false;
    for (std::string line; std::getline(stream, line);) {
        if (line == header) {
            inTable = true;
            std::getline(stream, line);  // the separator row
            continue;
        }
        if (inTable && line.rfind('|', 0) != 0)
            break;
        if (inTable)
            rows.push_back(cellsOf(line));
    }
    return rows;
}

const char* functionOf(ModbusTable table)
{
    switch (table) {
    case ModbusTable::DiscreteInput:
        return "02";
    case ModbusTable::HoldingRegister:
        return "03";
    case ModbusTable::InputRegister:
        return "04";
    }
    return "?";
}

TEST(RecordLayoutDoc, RequestRowsAreTheRequestTable)
{
    const std::vector<Row> rows =
        tableRows(readDoc(), "| request | function | address | count | region | offset | bytes |");
    ASSERT_EQ(rows.size(), requestCount) << "one row per request of the round";
    for (std::size_t i = 0; i < requestCount; ++i) {
        const RegionDef& region = requestTable[i];
        const Row expected = {std::to_string(i + 1),         functionOf(region.table),
                              std::to_string(region.start),  std::to_string(region.count),
                              region.name,                   std::to_string(region.offset),
                              std::to_string(region.bytes)};
        EXPECT_EQ(rows[i], expected) << "request " << i + 1;
    }
}

TEST(RecordLayoutDoc, DataIdAndTimeStandWhereTheRecordHasThem)
{
    constexpr std::size_t time = offsetof(qzd470_Data_t, updateTime);
#define QZD470_TIME_ROW(field)                                            \
    Row{#field, std::to_string(time + offsetof(ttime_t, field)), \
        std::to_string(sizeof(ttime_t::field))}
    const std::vector<Row> expected = {
        {"data id", std::to_string(offsetof(qzd470_Data_t, dataId)),
         std::to_string(sizeof(qzd470_Data_t::dataId))},
        QZD470_TIME_ROW(year),   QZD470_TIME_ROW(month),  QZD470_TIME_ROW(day),
        QZD470_TIME_ROW(hour),   QZD470_TIME_ROW(minute), QZD470_TIME_ROW(second),
    };
#undef QZD470_TIME_ROW
    const std::vector<Row> rows = tableRows(readDoc(), "| field | offset | bytes | holds |");
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_GE(rows[i].size(), 3u) << "row " << i + 1;
        EXPECT_EQ(Row(rows[i].begin(), rows[i].begin() + 3), expected[i]);
    }
    EXPECT_EQ(time + sizeof(ttime_t), sizeof(qzd470_Data_t)) << "the time ends the record";
}

}  // namespace
