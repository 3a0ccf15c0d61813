#include <cstddef>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "driver/record.h"

namespace {

struct Region {
    const char* name;
    ModbusTable table;
    int start;
    int count;
    int offset;
};

// The controller's map as the host and the cache see it.
const Region expectedRegions[] = {
    {"di_1", ModbusTable::DiscreteInput, 1, 1, 4},
    {"di_3", ModbusTable::DiscreteInput, 3, 8, 5},
    {"di_13", ModbusTable::DiscreteInput, 13, 17, 13},
    {"di_31", ModbusTable::DiscreteInput, 31, 8, 30},
    {"di_53", ModbusTable::DiscreteInput, 53, 2, 38},
    {"di_518", ModbusTable::DiscreteInput, 518, 1, 40},
    {"di_22500", ModbusTable::DiscreteInput, 22500, 10, 41},
    {"di_22515", ModbusTable::DiscreteInput, 22515, 2, 51},
    {"di_22591", ModbusTable::DiscreteInput, 22591, 51, 53},
    {"di_23001", ModbusTable::DiscreteInput, 23001, 14, 104},
    {"di_23056", ModbusTable::DiscreteInput, 23056, 33, 118},
    {"hr_0", ModbusTable::HoldingRegister, 0, 5, 151},
    {"hr_58000", ModbusTable::HoldingRegister, 58000, 7, 161},
    {"ir_500", ModbusTable::InputRegister, 500, 65, 175},
    {"ir_566", ModbusTable::InputRegister, 566, 2, 305},
    {"ir_569", ModbusTable::InputRegister, 569, 6, 309},
    {"ir_576", ModbusTable::InputRegister, 576, 3, 321},
    {"ir_583", ModbusTable::InputRegister, 583, 3, 327},
    {"ir_592", ModbusTable::InputRegister, 592, 64, 333},
    {"ir_660", ModbusTable::InputRegister, 660, 24, 461},
    {"ir_696", ModbusTable::InputRegister, 696, 14, 509},
    {"ir_790", ModbusTable::InputRegister, 790, 34, 537},
    {"ir_1000", ModbusTable::InputRegister, 1000, 9, 605},
    {"ir_1010", ModbusTable::InputRegister, 1010, 2, 623},
    {"ir_1013", ModbusTable::InputRegister, 1013, 12, 627},
    {"ir_1026", ModbusTable::InputRegister, 1026, 3, 651},
    {"ir_1031", ModbusTable::InputRegister, 1031, 15, 657},
    {"ir_1050", ModbusTable::InputRegister, 1050, 8, 687},
    {"ir_1500", ModbusTable::InputRegister, 1500, 9, 703},
    {"ir_1510", ModbusTable::InputRegister, 1510, 49, 721},
    {"ir_1560", ModbusTable::InputRegister, 1560, 4, 819},
    {"ir_1565", ModbusTable::InputRegister, 1565, 104, 827},
    {"ir_1700", ModbusTable::InputRegister, 1700, 23, 1035},
    {"ir_1725", ModbusTable::InputRegister, 1725, 1, 1081},
    {"ir_1727", ModbusTable::InputRegister, 1727, 2, 1083},
    {"ir_1732", ModbusTable::InputRegister, 1732, 10, 1087},
    {"ir_1743", ModbusTable::InputRegister, 1743, 25, 1107},
    {"ir_1770", ModbusTable::InputRegister, 1770, 27, 1157},
};

TEST(Record, RequestTableMatchesTheControllersMap)
{
    ASSERT_EQ(requestCount, std::size(expectedRegions));
    for (std::size_t i = 0; i < requestCount; ++i) {
        const RegionDef& region = requestTable[i];
        const Region& expected = expectedRegions[i];
        EXPECT_STREQ(region.name, expected.name);
        EXPECT_EQ(region.table, expected.table) << expected.name;
        EXPECT_EQ(region.start, expected.start) << expected.name;
        EXPECT_EQ(region.count, expected.count) << expected.name;
        EXPECT_EQ(region.offset, expected.offset) << expected.name;
    }
}

TEST(Record, FieldsStandAtTheirFixedOffsets)
{
    EXPECT_EQ(sizeof(qzd470_Data_t), 1218u);
    EXPECT_EQ(offsetof(qzd470_Data_t, dataId), 0u);
    EXPECT_EQ(offsetof(qzd470_Data_t, di_518), 40u);
    EXPECT_EQ(offsetof(qzd470_Data_t, ir_1725), 1081u);
    EXPECT_EQ(offsetof(qzd470_Data_t, ir_1770) + sizeof(qzd470_Data_t::ir_1770), 1211u);
    EXPECT_EQ(offsetof(qzd470_Data_t, updateTime), 1211u);
    EXPECT_EQ(offsetof(qzd470_Data_t, updateTime) + offsetof(ttime_t, second), 1217u);
}

TEST(Record, WordsAtOddOffsetsAreLittleEndianAndSigned)
{
    qzd470_Data_t record{};
    // Input register 1512 is element 2 of ir_1510: bytes 725 and 726.
    unsigned char* bytes = recordBytes(record);
    bytes[725] = 0x34;
    bytes[726] = 0x12;
    EXPECT_EQ(readRecordWord(record.ir_1510 + 2 * 2), 0x1234);
    bytes[1081] = 0xFF;
    bytes[1082] = 0xFF;
    EXPECT_EQ(readRecordWord(record.ir_1725), -1);

    record.updateTime.year = 2026;
    EXPECT_EQ(bytes[1211], 2026 & 0xFF);
    EXPECT_EQ(bytes[1212], 2026 >> 8);
}

}  // namespace
