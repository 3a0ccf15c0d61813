// The record layout as docs/record-layout.md tells it to integrators must
// be the one the device fills: every request row against requestTable,
// the data id and the time against the record's own offsets.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/record.h"
#include "support/markdown_table.h"

namespace {

TEST(RecordLayoutDoc, RequestRowsAreTheRequestTable)
{
    const std::vector<Row> rows =
        tableRows(readDoc("record-layout.md"),
                  "| request | function | address | count | region | offset | bytes |");
    ASSERT_EQ(rows.size(), requestCount) << "one row per request of the round";
    for (std::size_t i = 0; i < requestCount; ++i) {
        const RegionDef& region = requestTable[i];
        const Row expected = {std::to_string(i + 1),         functionCell(region.table),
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
    const std::vector<Row> rows =
        tableRows(readDoc("record-layout.md"), "| field | offset | bytes | holds |");
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_GE(rows[i].size(), 3u) << "row " << i + 1;
        EXPECT_EQ(Row(rows[i].begin(), rows[i].begin() + 3), expected[i]);
    }
    EXPECT_EQ(time + sizeof(ttime_t), sizeof(qzd470_Data_t)) << "the time ends the record";
}

}  // namespace
