/*
 * Checks the alarm signal table from several sides: how its rows tile the register regions, how
 * many rows each register has, which names repeat and where, the form of the names, a digest over
 * the rows, and some rows spelled out. The tests share the 1-based row() and two indexes, by name
 * and by register, which are rebuilt from the table on each call, so no state passes from one test
 * to another. The expected counts depend on one another, so a row added or removed shows up in
 * several tests.
 */
#include "alarms/alarm_signal_table.h"

#include <gtest/gtest.h>

#include "support/table_digest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Rows are numbered from 1, as in the report order.
const AlarmSignalDef& row(std::size_t number) { return alarmSignalTable[number - 1]; }

// The row numbers of a name come out ascending because n climbs, and the tests that compare whole
// lists rely on that. The std::string key compares the text, where a const char* key would compare
// pointers.
std::map<std::string, std::vector<std::size_t>> rowsByName() {
    std::map<std::string, std::vector<std::size_t>> result;
    for (std::size_t n = 1; n <= alarmSignalCount; ++n) result[row(n).name].push_back(n);
    return result;
}

// A register without rows has no entry here rather than a zero, so at() throws for it and count()
// gives 0.
std::map<std::uint16_t, std::size_t> rowCountByRegister() {
    std::map<std::uint16_t, std::size_t> result;
    for (const AlarmSignalDef& def : alarmSignalTable) ++result[def.inputRegister];
    return result;
}

// Both ends are included: 3 and 5 give 3, 4, 5.
std::vector<std::size_t> rowRange(std::size_t first, std::size_t last) {
    std::vector<std::size_t> result;
    for (std::size_t n = first; n <= last; ++n) result.push_back(n);
    return result;
}

// Steps from lead byte to lead byte, each lead telling how many trail bytes must follow. The first
// byte of "告" is 0xE5, so two trail bytes are checked and i moves on by 3.
bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t trail = 0;
        // A trail byte in the lead's place, 0x80 to 0xBF, fits no branch and fails. 0xC0 and 0xC1
        // are refused because they could only spell ASCII in two bytes, and leads above 0xF4
        // because they would pass the last Unicode code point.
        if (lead < 0x80) trail = 0;
        else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) trail = 1;
        else if ((lead & 0xF0) == 0xE0) trail = 2;
        else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) trail = 3;
        else return false;
        // Catches a text cut off inside a character before the loop reads past its end: a lead
        // that wants 2 trail bytes at i = 0 in a 2-byte text gives 2 >= 2 and fails.
        if (i + trail >= text.size()) return false;
        for (std::size_t k = 1; k <= trail; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += trail + 1;
    }
    return true;
}

// Registers and rows are both inclusive ranges. registersWithRows can be less than the span: 1050
// to 1057 are 8 registers, but 1051 and 1052 have no rows, which leaves 6.
struct Region {
    const char* name;
    std::uint16_t firstRegister;
    std::uint16_t lastRegister;
    std::size_t registersWithRows;
    std::size_t firstRow;
    std::size_t lastRow;
};

// The input-register regions of the record that carry alarm signals, in record order.
constexpr Region kRegions[] = {
    {"ir_1000", 1000, 1008, 9, 1, 105},      {"ir_1010", 1010, 1011, 2, 106, 117},
    {"ir_1013", 1013, 1024, 12, 118, 264},   {"ir_1026", 1026, 1028, 3, 265, 300},
    {"ir_1031", 1031, 1045, 15, 301, 493},   {"ir_1050", 1050, 1057, 6, 494, 550},
    {"ir_1700", 1700, 1722, 23, 551, 867},   {"ir_1725", 1725, 1725, 1, 868, 875},
    {"ir_1727", 1727, 1728, 2, 876, 899},    {"ir_1732", 1732, 1741, 10, 900, 1027},
    {"ir_1743", 1743, 1767, 25, 1028, 1411}, {"ir_1770", 1770, 1796, 27, 1412, 1861},
};

TEST(AlarmSignalTable, RegionsTileTheTableInRecordOrder) {
    // This has to stop the test on failure, since the loops below index the table up to row 1861.
    ASSERT_EQ(alarmSignalCount, 1861u);
    std::size_t nextRow = 1;
    for (const Region& region : kRegions) {
        SCOPED_TRACE(region.name);
        // Each region must start right after the one before it, as 106 follows 105, so no row is
        // left out or counted twice. The check after the loop closes the chain at 1862.
        EXPECT_EQ(region.firstRow, nextRow);
        std::set<std::uint16_t> registers;
        for (std::size_t n = region.firstRow; n <= region.lastRow; ++n) {
            const std::uint16_t reg = row(n).inputRegister;
            EXPECT_GE(reg, region.firstRegister) << "row " << n;
            EXPECT_LE(reg, region.lastRegister) << "row " << n;
            registers.insert(reg);
        }
        EXPECT_EQ(registers.size(), region.registersWithRows);
        nextRow = region.lastRow + 1;
    }
    EXPECT_EQ(nextRow, alarmSignalCount + 1);
}

TEST(AlarmSignalTable, RegistersAscendAndSkip1051And1052) {
    // Equal neighbours are allowed, since a register may have many rows. The loop starts at 2
    // because it looks back one row.
    for (std::size_t n = 2; n <= alarmSignalCount; ++n)
        EXPECT_LE(row(n - 1).inputRegister, row(n).inputRegister) << "row " << n;

    const auto counts = rowCountByRegister();
    // The same 135 is the sum of registersWithRows over kRegions.
    EXPECT_EQ(counts.size(), 135u);
    EXPECT_EQ(counts.count(1051), 0u);
    EXPECT_EQ(counts.count(1052), 0u);
    // On a map count() tells presence, not the number of rows: 1053 holds rows 499 and 512 among
    // others and still gives 1.
    EXPECT_EQ(counts.count(1050), 1u);
    EXPECT_EQ(counts.count(1053), 1u);
}

TEST(AlarmSignalTable, RowsPerRegisterDistribution) {
    const auto counts = rowCountByRegister();

    // Maps a number of rows to how many registers have that many. The expected pairs add up to the
    // whole table: their second numbers sum to 135 registers, and the products, such as 16 * 64 =
    // 1024 and 17 * 26 = 442, to 1861 rows.
    std::map<std::size_t, std::size_t> registersBySize;
    std::vector<std::uint16_t> registersWith17;
    for (const auto& [reg, n] : counts) {
        ++registersBySize[n];
        // The map is walked in ascending register order, so this list needs no sorting before it
        // is compared with 1771 to 1796.
        if (n == 17) registersWith17.push_back(reg);
    }
    const std::map<std::size_t, std::size_t> expected = {
        {1, 1},  {2, 1},  {3, 4},  {4, 3},  {5, 5},  {6, 1},   {7, 1},   {8, 12}, {9, 1},
        {10, 2}, {11, 1}, {12, 2}, {13, 4}, {14, 2}, {15, 4}, {16, 64}, {17, 26}, {30, 1},
    };
    EXPECT_EQ(registersBySize, expected);

    std::vector<std::uint16_t> expected17;
    for (std::uint16_t reg = 1771; reg <= 1796; ++reg) expected17.push_back(reg);
    EXPECT_EQ(registersWith17, expected17);
    EXPECT_EQ(counts.at(1034), 30u);
}

TEST(AlarmSignalTable, RowCountsOfIndividualRegisters) {
    struct Case { std::uint16_t reg; std::size_t rows; };
    const Case cases[] = {
        {1000, 15}, {1008, 1},  {1034, 30}, {1700, 12}, {1701, 16}, {1704, 5},  {1706, 5},
        {1708, 5},  {1710, 10}, {1722, 8},  {1725, 8},  {1728, 8},  {1734, 8},  {1737, 8},
        {1738, 8},  {1741, 8},  {1743, 16}, {1745, 8},  {1748, 8},  {1767, 16}, {1770, 8},
    };
    const auto counts = rowCountByRegister();
    for (const Case& c : cases) EXPECT_EQ(counts.at(c.reg), c.rows) << "register " << c.reg;
}

TEST(AlarmSignalTable, DistinctAndRepeatedNames) {
    const auto byName = rowsByName();
    // Follows from the numbers below: 1861 rows less the 230 repeated ones, plus 65 names for
    // those, is 1696.
    EXPECT_EQ(byName.size(), 1696u);

    std::size_t repeatedNames = 0;
    std::size_t repeatedRows = 0;
    std::size_t onTwoRows = 0;
    std::size_t onSeveralRegisters = 0;
    for (const auto& [name, rows] : byName) {
        if (rows.size() < 2) continue;
        ++repeatedNames;
        repeatedRows += rows.size();
        if (rows.size() == 2) ++onTwoRows;
        // Tells names repeated within one register from names that come back on another. Of the
        // 65, 26 repeat inside registers 1771 to 1796 and two inside register 1000, which leaves
        // 37.
        std::set<std::uint16_t> registers;
        for (std::size_t n : rows) registers.insert(row(n).inputRegister);
        if (registers.size() > 1) ++onSeveralRegisters;
    }
    EXPECT_EQ(repeatedNames, 65u);
    EXPECT_EQ(repeatedRows, 230u);
    // The other two repeated names are the placeholders of the next test, with 68 and 36 rows: 63
    // * 2 + 68 + 36 = 230.
    EXPECT_EQ(onTwoRows, 63u);
    EXPECT_EQ(onSeveralRegisters, 37u);
}

TEST(AlarmSignalTable, PlaceholderNamesFillWholeRegisters) {
    struct Case { const char* name; std::size_t firstRow, lastRow; std::uint16_t firstReg, lastReg; };
    const Case cases[] = {
        {"见 设计参考手册", 197, 264, 1020, 1024},
        {"请参见 H5/H7 手册", 265, 300, 1026, 1028},
    };
    const auto byName = rowsByName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(byName.count(c.name), 1u);
        // Comparing the whole list proves two things at once: the name fills each row of the
        // range, and it stands nowhere else.
        EXPECT_EQ(byName.at(c.name), rowRange(c.firstRow, c.lastRow));
        std::set<std::uint16_t> registers;
        for (std::size_t n = c.firstRow; n <= c.lastRow; ++n) registers.insert(row(n).inputRegister);
        // With the lowest and highest register checked below, this size rules out gaps: 5 distinct
        // registers from 1020 to 1024 must be all of them.
        EXPECT_EQ(registers.size(), static_cast<std::size_t>(c.lastReg - c.firstReg + 1));
        EXPECT_EQ(*registers.begin(), c.firstReg);
        EXPECT_EQ(*registers.rbegin(), c.lastReg);
    }
}

// Every name that stands on exactly two rows, with both rows: no more, no fewer.
TEST(AlarmSignalTable, TwiceListedNamesStandOnTheirTwoRows) {
    struct Pair { std::string name; std::size_t first, second; };
    std::vector<Pair> pairs = {
        {"机组过电流 1", 3, 9},   {"机组过电流 2", 4, 10},
        {"断线报警46", 109, 120}, {"断线报警47", 110, 123}, {"断线报警48", 111, 126},
    };
    // ID 1 stands on rows 301 and 414, ID 16 on rows 316 and 429.
    for (std::size_t k = 1; k <= 16; ++k)
        pairs.push_back({"CAN 1 离线 ID " + std::to_string(k), 300 + k, 413 + k});
    for (std::size_t k = 1; k <= 16; ++k) {
        // The odd spelling for 2 is the table's own, on rows 318 and 455, and has to be matched as
        // it stands.
        const std::string name = k == 2 ? "CAN 2离线D 2" : "CAN 2离线ID " + std::to_string(k);
        // Rows 331 and 332 list 16 before 15; the repeat on rows 468 and 469 does not.
        const std::size_t first = k <= 14 ? 316 + k : (k == 15 ? 332 : 331);
        pairs.push_back({name, first, 453 + k});
    }
    // Each of the 17-row registers 1771 to 1796 closes with its opening name.
    for (std::size_t n = 1; n <= alarmSignalCount; ++n) {
        const std::uint16_t reg = row(n).inputRegister;
        // Finds the first row of each register from 1771 on. The test for n == 1 comes before
        // row(n - 1), which would otherwise index before the table.
        if (reg >= 1771 && (n == 1 || row(n - 1).inputRegister != reg)) {
            const std::string name = row(n).name;
            EXPECT_EQ(name.substr(name.size() - 5), "ID 33") << "row " << n;
            // With 17 rows to a register the last is 16 after the first: 1420 and 1436 for
            // register 1771, 1845 and 1861 for 1796, where the table ends.
            EXPECT_EQ(row(n + 16).inputRegister, reg);
            pairs.push_back({name, n, n + 16});
        }
    }
    // 5 names written out, 16 and 16 from the loops, and 26 from the registers.
    ASSERT_EQ(pairs.size(), 63u);

    const auto byName = rowsByName();
    std::set<std::string> listed;
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        listed.insert(p.name);
        ASSERT_EQ(byName.count(p.name), 1u);
        EXPECT_EQ(byName.at(p.name), (std::vector<std::size_t>{p.first, p.second}));
    }
    // The loop above proved that the listed names stand on their two rows; this one goes the other
    // way and finds a two-row name missing from the list.
    for (const auto& [name, rows] : byName) {
        if (rows.size() == 2) {
            EXPECT_EQ(listed.count(name), 1u) << name;
        }
    }
}

// The four blocks of rows keep their names to themselves: no name crosses a block.
TEST(AlarmSignalTable, NameBlocks) {
    // distinct counts the different names in the block, repeated those among them on more than one
    // row. The four distinct counts add up to 1696, the number of names in the whole table, as
    // they must when no name crosses a block.
    struct Block { std::size_t firstRow, lastRow, distinct, repeated; };
    const Block blocks[] = {
        {1, 550, 411, 39},
        {551, 1027, 477, 0},
        {1028, 1411, 384, 0},
        {1412, 1861, 424, 26},
    };
    const auto byName = rowsByName();
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.firstRow);
        std::map<std::string, std::size_t> inBlock;
        for (std::size_t n = b.firstRow; n <= b.lastRow; ++n) ++inBlock[row(n).name];
        EXPECT_EQ(inBlock.size(), b.distinct);
        std::size_t repeated = 0;
        for (const auto& [name, count] : inBlock) {
            if (count > 1) ++repeated;
            // byName counts the name over the whole table, so a larger number there means a row in
            // another block.
            EXPECT_EQ(byName.at(name).size(), count) << name << " also stands outside the block";
        }
        EXPECT_EQ(repeated, b.repeated);
    }

    std::size_t fullWidthComma = 0;
    // Counts rows, not commas: a name with two of them adds one.
    for (std::size_t n = 1028; n <= 1411; ++n)
        if (std::string(row(n).name).find("，") != std::string::npos) ++fullWidthComma;
    EXPECT_EQ(fullWidthComma, 160u);
}

TEST(AlarmSignalTable, NamesAreTrimmedUtf8Of5To55Bytes) {
    // Starts at the largest value so that the first name replaces it. Both lengths are in bytes,
    // and a Chinese character usually takes three.
    std::size_t shortest = SIZE_MAX;
    std::size_t longest = 0;
    for (std::size_t n = 1; n <= alarmSignalCount; ++n) {
        const std::string name = row(n).name;
        shortest = std::min(shortest, name.size());
        longest = std::max(longest, name.size());
        EXPECT_TRUE(isValidUtf8(name)) << "row " << n;
        const std::string fullWidthBlank = "\u3000";
        // The full-width blank is three bytes in UTF-8, hence the compare on the last three. The
        // size test before it keeps size() - 3 from wrapping round on a shorter name. rfind from
        // position 0 can match only at the start.
        const bool blankEdge = name.front() == ' ' || name.back() == ' ' || name.front() == '\t' ||
                               name.back() == '\t' || name.rfind(fullWidthBlank, 0) == 0 ||
                               (name.size() >= 3 && name.compare(name.size() - 3, 3, fullWidthBlank) == 0);
        EXPECT_FALSE(blankEdge) << "row " << n << ": \"" << name << "\"";
    }
    EXPECT_EQ(shortest, 5u);
    EXPECT_EQ(longest, 55u);
}

// A name matches only under its exact text, so every row is pinned, without
// a second copy of the table: the digest of each row's input register and
// name bytes, in table order, taken from the table as verified. A blank or a
// comma more or less in any name changes it.
TEST(AlarmSignalTable, EveryRowKeepsItsRegisterAndExactName) {
    TableDigest digest;
    for (const AlarmSignalDef& def : alarmSignalTable) {
        digest.Word(def.inputRegister);
        digest.Text(def.name);
    }
    // A mismatch tells that some row changed but not which one; an intended change to a register
    // or name needs a new value here.
    EXPECT_EQ(digest.Value(), 0x6DBA09FC294A0D23u);
}

TEST(AlarmSignalTable, NamesAtTheirRows) {
    struct Case { std::size_t row; std::uint16_t reg; const char* name; };
    // Several cases are near twins that differ by a blank: row 1454 has "负载组1" and row 1455 "负载组
    // 1". Others pin both ends of a register, as rows 1454 and 1470 do for 1773.
    const Case cases[] = {
        {1, 1000, "机组逆功 1"},
        {43, 1002, "机组过载5"},
        {72, 1004, "UT <1"},
        {105, 1008, "开关量报警输入点 90"},
        {127, 1013, "超速1"},
        {128, 1013, "超速 2"},
        {148, 1015, "配电盘出错分闸冷却停机（Stp. swbd. error）"},
        {318, 1032, "CAN 2离线D 2"},
        {455, 1043, "CAN 2离线D 2"},
        {348, 1034, "外部MODBUS通信出错 on AN ID 8"},
        {365, 1035, "外部MODBUS通信出错，CAN ID 16"},
        {499, 1053, "风扇 C故障"},
        {512, 1053, "Delta模拟量 6 - 故障2"},
        {550, 1057, "报警激活受控停机 (解列+ 冷却停机)"},
        {553, 1700, "主网(市电）之一位置反馈ON"},
        {625, 1705, "自动启动准备就绪，ID10"},
        {633, 1706, "主网(市电)不在半自动, 主网(市电)1A"},
        {636, 1706, "电主网(市电)不在半自动, 主网(市电) 2B"},
        {876, 1727, "外部MODBUS通信出错，CAN ID 17"},
        {1027, 1741, "BA 频率/电压存在，ID 40"},
        {1028, 1743, "冗余备份存在 ID1"},
        {1108, 1749, "烘干模式激活在 ID1"},
        {1380, 1766, "主网(市电)不在半自动 1"},
        {1411, 1767, "主网(市电)故障, ID 16"},
        {1412, 1770, "断路器 正在同步, 太阳能 ID 33"},
        {1420, 1771, "太阳能 运行 / LG断路器之一闭合，ID 33"},
        {1436, 1771, "太阳能 运行 / LG断路器之一闭合，ID 33"},
        {1454, 1773, "负载组1 位置 ON - ID 33"},
        {1455, 1773, "负载组 1 位置 ON - ID 34"},
        {1470, 1773, "负载组1 位置 ON - ID 33"},
        {1471, 1774, "负载组 2 位置 ON - ID 33"},
        {1760, 1791, "负载组 3 激活- ID 33"},
        {1766, 1791, "负载组 3 激活 - ID 39"},
        {1768, 1791, "负载组 3 激活 - ID 25"},
        {1845, 1796, "负载组 8 激活 - ID 33"},
        {1861, 1796, "负载组 8 激活 - ID 33"},
    };
    for (const Case& c : cases) {
        // Wrapped in std::string so that the bytes are compared, not two pointers.
        EXPECT_EQ(std::string(row(c.row).name), c.name) << "row " << c.row;
        EXPECT_EQ(row(c.row).inputRegister, c.reg) << "row " << c.row;
    }
}

}  // namespace
