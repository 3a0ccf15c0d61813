/*
 * Checks measuredValueTable against a separate description of the registers it has to publish.
 * regions() lists the polled blocks with their place in the data record and their rows; regionOf
 * and rowsPerRegister lead from the table's rows back to those blocks for the coverage and order
 * tests. The later tests pin keys, divisors and numbered series, and a digest covers the whole
 * table at once. A deliberate change to one row can therefore need matching changes in several of
 * these lists. The tests share constant data only, so they can run in any order.
 */
#include "snapshot/measured_value_table.h"

#include <gtest/gtest.h>

#include "support/table_digest.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Rows are numbered from 1, in write order.
const MeasuredValueDef& row(std::size_t n) { return measuredValueTable[n - 1]; }

using RegisterKey = std::pair<ModbusTable, std::uint16_t>;

// One polled block of the data record, with the rows it must produce.
struct Region {
    const char* name;
    ModbusTable table;
    std::uint16_t start;
    // Counted in elements, not bytes: a discrete input takes one byte of the record and a register
    // takes two. hr_0, with 5 registers at offset 151, thus ends before offset 161, where hr_58000
    // begins.
    std::uint16_t count;
    std::size_t recordOffset;  // first byte of the block in the data record
    // Row numbers count from 1 and both ends belong to the block, so di_3 has rows 2 to 9 for its
    // 8 inputs.
    std::size_t firstRow;
    std::size_t lastRow;
    std::vector<std::uint16_t> withoutRow;  // read with the block, published nowhere
};

constexpr ModbusTable DI = ModbusTable::DiscreteInput;
constexpr ModbusTable HR = ModbusTable::HoldingRegister;
constexpr ModbusTable IR = ModbusTable::InputRegister;

// Only the blocks that carry measured values; the alarm-only blocks between
// ir_790 and ir_1050 and after ir_1565 have no row here.
const std::vector<Region>& regions() {
    // The list is built once and stays in place, because regionOf returns pointers into it and the
    // coverage test compares them. The numbers of a line must agree: ir_500 reads 65 registers, 7
    // of them without a row, which leaves 58 rows, 160 to 217.
    static const std::vector<Region> r = {
        {"di_1", DI, 1, 1, 4, 1, 1, {}},
        {"di_3", DI, 3, 8, 5, 2, 9, {}},
        {"di_13", DI, 13, 17, 13, 10, 26, {}},
        {"di_31", DI, 31, 8, 30, 27, 34, {}},
        {"di_53", DI, 53, 2, 38, 35, 36, {}},
        {"di_518", DI, 518, 1, 40, 37, 37, {}},
        {"di_22500", DI, 22500, 10, 41, 38, 47, {}},
        {"di_22515", DI, 22515, 2, 51, 48, 49, {}},
        {"di_22591", DI, 22591, 51, 53, 50, 100, {}},
        {"di_23001", DI, 23001, 14, 104, 101, 114, {}},
        {"di_23056", DI, 23056, 33, 118, 115, 147, {}},
        {"hr_0", HR, 0, 5, 151, 148, 152, {}},
        {"hr_58000", HR, 58000, 7, 161, 153, 159, {}},
        {"ir_500", IR, 500, 65, 175, 160, 217, {529, 531, 533, 535, 537, 555, 557}},
        {"ir_566", IR, 566, 2, 305, 218, 219, {}},
        {"ir_569", IR, 569, 6, 309, 220, 225, {}},
        {"ir_576", IR, 576, 3, 321, 226, 227, {578}},
        {"ir_583", IR, 583, 3, 327, 228, 230, {}},
        {"ir_592", IR, 592, 64, 333, 231, 294, {}},
        {"ir_660", IR, 660, 24, 461, 295, 318, {}},
        {"ir_696", IR, 696, 14, 509, 319, 328, {703, 705, 707, 709}},
        {"ir_790", IR, 790, 34, 537, 329, 349,
         {791, 793, 795, 797, 799, 801, 803, 805, 807, 809, 811, 813, 815}},
        {"ir_1050", IR, 1050, 8, 687, 350, 351, {1050, 1053, 1054, 1055, 1056, 1057}},
        {"ir_1500", IR, 1500, 9, 703, 352, 360, {}},
        {"ir_1510", IR, 1510, 49, 721, 361, 409, {}},
        {"ir_1560", IR, 1560, 4, 819, 410, 413, {}},
        {"ir_1565", IR, 1565, 104, 827, 414, 561, {}},
    };
    return r;
}

// Registers that publish one word under several names.
const std::map<RegisterKey, std::size_t>& multiRowRegisters() {
    // These four registers account for the row count of ir_1565: the other 100 of its 104
    // registers have one row each, and 16 + 16 + 8 + 8 rows come on top, which makes 148, rows 414
    // to 561.
    static const std::map<RegisterKey, std::size_t> m = {
        {{IR, 1649}, 16}, {{IR, 1650}, 16}, {{IR, 1651}, 8}, {{IR, 1652}, 8}};
    return m;
}

// Searches for the block that holds the row's register and returns null when there is none. The
// blocks do not overlap, so the first match is the only one.
const Region* regionOf(const MeasuredValueDef& def) {
    for (const Region& r : regions()) {
        // The table has to match as well as the address, since address 1, for one, is both a
        // discrete input in di_1 and a holding register in hr_0.
        if (def.table == r.table && def.address >= r.start && def.address < r.start + r.count)
            return &r;
    }
    return nullptr;
}

// A register that no row names gets no entry at all, so a reader of this map has to take a missing
// key as zero.
std::map<RegisterKey, std::size_t> rowsPerRegister() {
    std::map<RegisterKey, std::size_t> n;
    for (const MeasuredValueDef& def : measuredValueTable) ++n[{def.table, def.address}];
    return n;
}

const char* const kManualRef = "见 设计参考手册";

TEST(MeasuredValueTable, RegionsCoverTheirRowRangesAndEveryElementAsListed) {
    // This check is fatal because the rows up to 561 are indexed below, and row() does not check
    // its argument.
    ASSERT_EQ(measuredValueCount, 561u);
    const auto perRegister = rowsPerRegister();

    std::size_t nextRow = 1;
    for (const Region& r : regions()) {
        SCOPED_TRACE(r.name);
        // Row ranges follow each other without gap or overlap.
        EXPECT_EQ(r.firstRow, nextRow);
        nextRow = r.lastRow + 1;

        for (std::size_t n = r.firstRow; n <= r.lastRow; ++n) {
            SCOPED_TRACE("row " + std::to_string(n));
            // Compares addresses, so the row must belong to this very entry of the list. A row
            // moved into a neighbouring block's range fails here even if the total is right.
            EXPECT_EQ(regionOf(row(n)), &r);
        }

        const std::set<std::uint16_t> without(r.withoutRow.begin(), r.withoutRow.end());
        // The counter is wider than an address, so a block that ended at 65535 could not make it
        // wrap around and loop forever.
        for (std::uint32_t a = r.start; a < std::uint32_t{r.start} + r.count; ++a) {
            const RegisterKey key{r.table, static_cast<std::uint16_t>(a)};
            // One row per register is the rule, and the lists give the exceptions: in the input
            // registers, 501 expects 1 row, 529 expects 0 and 1649 expects 16.
            std::size_t expected = 1;
            if (without.count(key.second)) expected = 0;
            else if (multiRowRegisters().count(key)) expected = multiRowRegisters().at(key);
            const auto it = perRegister.find(key);
            EXPECT_EQ(it == perRegister.end() ? 0u : it->second, expected) << "address " << a;
        }
    }
    // The last block has to end at the table's last row, or rows after it would go unchecked.
    EXPECT_EQ(nextRow, measuredValueCount + 1);

    // The three groups of the table.
    EXPECT_EQ(row(147).table, DI);
    EXPECT_EQ(row(148).table, HR);
    // Rows 349 and 350 stand on either side of a block boundary: 823 is the last register of
    // ir_790, and 1051 is the first one published from ir_1050, where 1050 has no row.
    EXPECT_EQ(row(349).address, 823);
    EXPECT_EQ(row(350).address, 1051);
}

TEST(MeasuredValueTable, RowsStandInRecordOrder) {
    // Record order is ascending byte offset in the data record; rows of one
    // register therefore sit next to each other.
    std::size_t previous = 0;
    for (std::size_t n = 1; n <= measuredValueCount; ++n) {
        SCOPED_TRACE("row " + std::to_string(n));
        const Region* r = regionOf(row(n));
        // Fatal, since the block is dereferenced next.
        ASSERT_NE(r, nullptr) << row(n).name;
        const std::size_t width = r->table == DI ? 1 : 2;
        // Row 350, for example, reads address 1051 in the block that starts at 1050 and lies at
        // offset 687, so its offset is 687 + 1 * 2 = 689.
        const std::size_t offset = r->recordOffset + (row(n).address - r->start) * width;
        // Equal offsets are allowed because the rows of registers 1649 to 1652 share one word
        // each.
        EXPECT_GE(offset, previous);
        previous = offset;
    }
}

TEST(MeasuredValueTable, OnlyTheManualReferenceKeyRepeats) {
    std::map<std::string, std::vector<std::size_t>> rowsByKey;
    for (std::size_t n = 1; n <= measuredValueCount; ++n) {
        // Building a std::string from a null pointer is undefined, so a null name has to stop the
        // test here.
        ASSERT_NE(row(n).name, nullptr);
        const std::string key = row(n).name;
        EXPECT_FALSE(key.empty()) << "row " << n;
        EXPECT_NE(key, "AlertArray");
        // The snapshot keeps the time of the round under this key, so a measured value must not
        // use it too.
        EXPECT_NE(key, "更新时间");
        rowsByKey[key].push_back(n);
    }
    // 53 rows share the manual reference and the other 508 have a key of their own, which makes
    // 509 distinct keys for 561 rows.
    EXPECT_EQ(rowsByKey.size(), 509u);

    for (const auto& entry : rowsByKey) {
        if (entry.first != kManualRef) {
            EXPECT_EQ(entry.second.size(), 1u) << entry.first;
        }
    }

    // The repeated key belongs to 49 registers from 593 to 641 and 4 from 696 to 699. The row
    // numbers were collected in ascending order, so the comparison also pins the order of these
    // rows.
    std::vector<std::uint16_t> expected;
    for (std::uint16_t a = 593; a <= 641; ++a) expected.push_back(a);
    for (std::uint16_t a = 696; a <= 699; ++a) expected.push_back(a);
    std::vector<std::uint16_t> actual;
    for (std::size_t n : rowsByKey[kManualRef]) {
        EXPECT_EQ(row(n).table, IR);
        actual.push_back(row(n).address);
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.size(), 53u);
}

TEST(MeasuredValueTable, OnlyTheListedGeneratorAndBusValuesAreScaled) {
    const std::map<std::uint16_t, std::uint16_t> scaled = {
        {507, 100}, {508, 100}, {509, 100},  // generator frequency
        {510, 10},  {511, 10},  {512, 10},   // generator voltage angles
        {538, 100},                          // generator PF
        {545, 100}, {546, 100}, {547, 100},  // bus frequency
        {548, 10},  {549, 10},  {550, 10},   // bus voltage angles
        {551, 10},  {552, 10},  {553, 10},   // bus to generator angles
        {567, 10},                           // DC voltage
        {573, 100},                          // power factor
    };
    std::size_t scaledRows = 0;
    for (std::size_t n = 1; n <= measuredValueCount; ++n) {
        const MeasuredValueDef& def = row(n);
        const auto it = scaled.find(def.address);
        // The list is keyed by address alone, so the table is tested too: a discrete input or
        // holding register with a listed number would still need divisor 1.
        const std::uint16_t expected = (def.table == IR && it != scaled.end()) ? it->second : 1;
        EXPECT_EQ(def.divisor, expected) << "row " << n << " " << def.name;
        if (def.divisor != 1) ++scaledRows;
    }
    // The loop walks the rows and would not notice a listed address that has no row. The count
    // does: 18 entries with one row each must give 18 scaled rows.
    EXPECT_EQ(scaledRows, 18u);
}

TEST(MeasuredValueTable, DiscreteInputKeysSharedWithAlarmNames) {
    // These keys are written again as alarm texts later in a rebuild; the
    // alarm side must keep exactly these spellings.
    struct Shared { std::size_t row; std::uint16_t address; const char* key; };
    // Row and address are both given, so a key that moved to another input is caught. Row 12 is
    // address 15, for instance, because di_13 starts with row 10 at address 13.
    const Shared shared[] = {
        {1, 1, "市电位置反馈ON"},
        {4, 5, "市电(主网)故障"},
        {5, 6, "检修模式（Block mode）"},
        {6, 7, "手动模式（Man）"},
        {8, 9, "自动模式（Auto）"},
        {9, 10, "测试模式（Test）"},
        {12, 15, "调峰（Peak shaving）"},
        {16, 19, "功率管理（Power management）"},
        {26, 29, "电池测试激活"},
        {37, 518, "GB位置反馈ON"},
        {101, 23001, "继电器 16"},
        {102, 23002, "继电器 18"},
        {103, 23003, "继电器 20"},
        {104, 23004, "继电器 23"},
        {105, 23005, "继电器 26"},
        {106, 23006, "继电器 27"},
        {107, 23007, "继电器 28"},
        {108, 23008, "继电器 30"},
        {109, 23009, "继电器 32"},
        {110, 23010, "继电器 34"},
        {111, 23011, "继电器 36"},
        {112, 23012, "继电器 39"},
        {113, 23013, "继电器 41"},
        {114, 23014, "继电器 43"},
    };
    for (const Shared& s : shared) {
        EXPECT_STREQ(row(s.row).name, s.key);
        EXPECT_EQ(row(s.row).table, DI) << s.key;
        EXPECT_EQ(row(s.row).address, s.address) << s.key;
    }
    // The 25th shared key, on input registers only.
    for (std::size_t n = 1; n <= measuredValueCount; ++n) {
        // This key stands in 53 rows, so its table is checked wherever it occurs instead of at one
        // listed row.
        if (std::string(row(n).name) == kManualRef) {
            EXPECT_EQ(row(n).table, IR) << "row " << n;
        }
    }
}

// A key matches only under its exact text, so every row is pinned, without
// a second copy of the table: the digest of each row's table, address,
// divisor and key bytes, in table order, taken from the table as verified.
// A blank or a comma more or less in any key changes it.
TEST(MeasuredValueTable, EveryRowKeepsItsRegisterDivisorAndExactKey) {
    // The order of the calls is part of the result, so the fields must go in as table, address,
    // divisor and key. Two rows that change places alter the value as well.
    TableDigest digest;
    for (const MeasuredValueDef& def : measuredValueTable) {
        digest.Byte(static_cast<std::uint8_t>(def.table));
        digest.Word(def.address);
        digest.Word(def.divisor);
        digest.Text(def.name);
    }
    // A mismatch tells that something changed but not which row. After an intended change the
    // value has to be taken anew, once the other tests have confirmed the table.
    EXPECT_EQ(digest.Value(), 0x17ACFC1466202DAEu);
}

TEST(MeasuredValueTable, KeysAtRowsKeepTheirExactSpelling) {
    struct Spot { std::size_t row; ModbusTable table; std::uint16_t address; const char* key; };
    // Unlike the digest, these samples show which key is wrong. Their uneven spelling is
    // deliberate input to the comparison: row 170 has blanks around the angle and row 171 has
    // none, and row 329 uses a half-width comma where row 330 uses a full-width one. Evening them
    // out breaks the match.
    const Spot spots[] = {
        {2, DI, 3, "运行"},
        {3, DI, 4, "发电机电压/频率OK"},
        {7, DI, 8, "半自动模式（Semi）"},
        {15, DI, 18, "负载轮换（机组-主网之间）(LTO)"},
        {25, DI, 28, "任一市电（主网）报警(市电（主网)单元）"},
        {35, DI, 53, "市电（主网）同步禁止"},
        {38, DI, 22500, "输入点状态位 77"},
        {50, DI, 22591, "开关量输入 48"},
        {60, DI, 22601, "扩展输入点状态位/CIO 116 no. 1.输入 17"},
        {61, DI, 22602, "扩展输入点状态位/CIO 116 no. 1.输入 19"},
        {69, DI, 22610, "CIO 116 no. 2.输入 10"},
        {115, DI, 23056, "扩展 输出继电器状态位/CIO 208 no. 1.输出9"},
        {131, DI, 23072, "CIO 208 no. 3.输出9"},
        {147, DI, 23088, "CIO 308 no. 3 可配置自检状态输出"},
        {148, HR, 0, "有功功率调节设定点--- 0...100%额定功率.在菜单7501激活"},
        {149, HR, 1,
         "功率因数设定点--- 60...100 表示为功率因数值/100.这值100意味着功率因数 = 1.00 在菜单7504激活"},
        {150, HR, 2,
         "无功功率设定点--- +/-100% 额定功率.一个负值意味着容性负载, 一个正值意味着感性负载.在菜单7505激活"},
        {152, HR, 4, "电压调节设定点--- +/-100% 对应于+/10.0%额定频率.在菜单7503激活"},
        {156, HR, 58003, "星期（1-7，Monday - Sunday）"},
        {157, HR, 58004, "时 (0-23)"},
        {162, IR, 502, "发电机电压 L2-L3"},
        {170, IR, 510, "发电机电压 相角 L1-L2"},
        {171, IR, 511, "发电机电压相角L2-L3"},
        {180, IR, 520, "发电机无功功率 L1"},
        {182, IR, 522, "发电机 无功功率 L3"},
        {184, IR, 524, "发电机视在功率，L1"},
        {189, IR, 530, "发电机 输出, 有功电能计数, 天"},
        {199, IR, 544, "总线 B 电压 L3-N"},
        {206, IR, 551, "U BB L1 - U DG L1 相角"},
        {207, IR, 552, "U BB L2 - U GEN L2 相角"},
        {210, IR, 556, "相对运行小时"},
        {217, IR, 564, "MB 合闸次数"},
        {219, IR, 567, "DC电压（模块端子1-2之间）"},
        {225, IR, 574, "功率因数 感性/容性 0 = 感性，1 = 容性"},
        {227, IR, 577, "运行小时负载曲线%（load profile）"},
        {231, IR, 592, "主网(市电) 功率, 多功能输入 46"},
        {281, IR, 642, "控制寄存器地址 0"},
        {295, IR, 660, "扩展模拟量 1/CIO 308 no. 1.输入点8 [可配置]"},
        {318, IR, 683, "CIO 308 no. 3.输入点29 [可配置]"},
        {323, IR, 700, "实际额定功率 (包含折损等.)"},
        {324, IR, 701, "主网(市电) 功率变送器（变送器被使用）"},
        {328, IR, 708, "风扇 D 运行小时"},
        {329, IR, 790, "发电机 输出无功电能计数, 月"},
        {330, IR, 792, "发电机 输出无功电能计数，周"},
        {341, IR, 814, "脉冲计数 02"},
        {349, IR, 823, "起动次数（双起动马达）"},
        {350, IR, 1051, "虚拟事件 1-16"},
        {351, IR, 1052, "虚拟事件 17-32"},
        {355, IR, 1503, "总计 机组set 功率"},
        {357, IR, 1505, "机组总数（in application）"},
        {358, IR, 1506, "电站类型(Plant type)"},
        {359, IR, 1507, "PM停机，有功设定点"},
        {409, IR, 1558, "机组优先级"},
        {410, IR, 1560, "功率, 主网(市电) 1A"},
        {414, IR, 1565, "无功功率 主网(市电) 1A"},
        {466, IR, 1617, "电站模式 (Plant mode) 主网(市电) 17"},
        {482, IR, 1633, "母排(Bus)功率 主网(市电) 17"},
        {561, IR, 1668, "额定功率 ID 32"},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE("row " + std::to_string(s.row));
        EXPECT_STREQ(row(s.row).name, s.key);
        EXPECT_EQ(row(s.row).table, s.table);
        EXPECT_EQ(row(s.row).address, s.address);
    }
}

TEST(MeasuredValueTable, NumberedSeriesRunWithoutGapsOrRespacing) {
    // "有功功率ID n" has no blank before ID, the reactive and rated series do.
    struct Series {
        std::size_t firstRow;
        std::size_t count;
        const char* prefix;
        int firstNumber;
        const char* suffix;
        std::uint16_t firstAddress;
        bool sameRegister;  // all rows read one register
    };
    // A series is split where its registers are not consecutive: active power runs over IDs 1 to
    // 16 from 1526, 17 to 32 from 1569 and 33 to 40 from 1601. Row, number and address advance
    // together within a line, so the last one ends at row 561, ID 32 and address 1668.
    const Series series[] = {
        {361, 16, "额定功率 ID ", 1, "", 1510, false},
        {377, 16, "有功功率ID ", 1, "", 1526, false},
        {393, 16, "无功功率 ID ", 1, "", 1542, false},
        {418, 16, "有功功率ID ", 17, "", 1569, false},
        {434, 16, "无功功率 ID ", 17, "", 1585, false},
        {450, 8, "有功功率ID ", 33, "", 1601, false},
        {458, 8, "无功功率 ID ", 33, "", 1609, false},
        {498, 16, "主网(市电) 变送器-可配置，ID ", 17, "", 1649, true},
        {514, 16, "TB 变送器-可配置，ID ", 17, "", 1650, true},
        {530, 8, "BTB 变送器-可配置，ID ", 33, "", 1651, true},
        {538, 8, "ID ", 33, " BTB 被控制了", 1652, true},
        {546, 16, "额定功率 ID ", 17, "", 1653, false},
    };
    for (const Series& s : series) {
        for (std::size_t i = 0; i < s.count; ++i) {
            const std::size_t n = s.firstRow + i;
            SCOPED_TRACE("row " + std::to_string(n));
            // The number stands between prefix and suffix without added blanks, so those in the
            // key must come from the two texts. Row 540 becomes "ID 35 BTB 被控制了".
            const std::string key =
                s.prefix + std::to_string(s.firstNumber + static_cast<int>(i)) + s.suffix;
            EXPECT_EQ(std::string(row(n).name), key);
            EXPECT_EQ(row(n).table, IR);
            // Where one register serves the whole series the address stays put, so rows 498 to 513
            // all read 1649.
            EXPECT_EQ(row(n).address, s.sameRegister ? s.firstAddress : s.firstAddress + i);
        }
    }
}

}  // namespace
