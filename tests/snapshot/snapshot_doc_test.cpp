// The snapshot as docs/snapshot.md tells it to integrators must be the one
// the device builds: every listed row against the measured-value and alarm
// tables, every count against the tables and a built snapshot, and the
// examples and the modes against what the device does.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>
#include <json/reader.h>

#include "alarms/alarm_signal_table.h"
#include "alarms/record_order.h"
#include "snapshot/measured_value_table.h"
#include "support/device_probe.h"
#include "support/markdown_table.h"
#include "support/record_writer.h"

namespace {

// The page is read once, on the first call, and the returned reference stays good until the
// program ends, so the tests share one copy of the text.
const std::string& page()
{
    static const std::string text = readDoc("snapshot.md");
    return text;
}

// An address outside the request rows gives an index that is not below requestCount. That case is
// answered with "none", which keeps the lookup from reading past requestTable.
const char* regionName(ModbusTable table, unsigned address)
{
    const std::size_t index = regionIndexOf(table, address);
    return index < requestCount ? requestTable[index].name : "none";
}

// Addresses as the page lists them: each once, in order, runs of
// consecutive ones as "first to last".
std::string addressList(const std::vector<unsigned>& addresses)
{
    // Only a repeat of the address just before it is dropped, so the list has to come in ascending
    // order: 5, 5, 6, 7, 9 becomes 5, 6, 7, 9 and then "5 to 7, 9". Nothing here sorts.
    std::vector<unsigned> distinct;
    for (unsigned address : addresses)
        if (distinct.empty() || distinct.back() != address)
            distinct.push_back(address);
    std::string list;
    for (std::size_t i = 0; i < distinct.size();) {
        std::size_t last = i;
        // Extends the run while the next address is exactly one higher. A run of two is written
        // with "to" as well, so 5, 6 gives "5 to 6".
        while (last + 1 < distinct.size() && distinct[last + 1] == distinct[last] + 1)
            ++last;
        list += (list.empty() ? "" : ", ") + std::to_string(distinct[i]);
        if (last > i)
            list += " to " + std::to_string(distinct[last]);
        i = last + 1;
    }
    return list;
}

// The tables by name, rows in table order.
struct Names {
    // Rows of the same name gather in one vector in table order. The tests rely on that order, as
    // back() must be the register of the name's last row.
    Names()
    {
        for (const MeasuredValueDef& row : measuredValueTable)
            measured[row.name].push_back(&row);
        for (const AlarmSignalDef& row : alarmSignalTable)
            alarmRegisters[row.name].push_back(row.inputRegister);
    }

    bool IsAlarm(const std::string& name) const { return alarmRegisters.count(name) != 0; }

    // The names in the order of their first row.
    template <class Row, std::size_t N>
    static std::vector<std::string> InOrder(const Row (&rows)[N])
    {
        std::vector<std::string> names;
        std::set<std::string> seen;
        for (const Row& row : rows)
            if (seen.insert(row.name).second)
                names.push_back(row.name);
        return names;
    }

    // Points into measuredValueTable itself, so the rows are not copies.
    std::map<std::string, std::vector<const MeasuredValueDef*>> measured;
    // Keeps one entry per alarm row, so a register appears twice when the table repeats the name
    // within it.
    std::map<std::string, std::vector<unsigned>> alarmRegisters;
};

// Counts different registers rather than rows: {1000, 1000} is false and {1000, 1001} is true.
bool onSeveralRegisters(const std::vector<unsigned>& registers)
{
    return std::set<unsigned>(registers.begin(), registers.end()).size() > 1;
}

// Sets a discrete input's byte or a register's word.
void setElement(qzd470_Data_t& record, ModbusTable table, unsigned address, std::uint16_t value)
{
    // A discrete input takes a single byte of the record, so writing a word there would spill into
    // its neighbour. Registers go through setWord with the same 16 bits taken as signed: 65535 is
    // stored as -1.
    if (table == ModbusTable::DiscreteInput)
        *elementAt(record, table, address) = static_cast<unsigned char>(value);
    else
        setWord(record, table, address, static_cast<std::int16_t>(value));
}

// A device in a mode, whose snapshot the tests rebuild from records of
// their own.
struct Rebuilder {
    // The mode is set straight on the device, without going through its settings.
    explicit Rebuilder(int mode = B_MODE_SIGNAL_MAP) { hosted.device.b_mode_ = mode; }

    // A rebuild from the record, for a new round time.
    void Rebuild(const qzd470_Data_t& record)
    {
        // A new device's time is special, that is, not a date, and adding a second to it would
        // leave it so. The first rebuild therefore starts from a fixed time and each later one
        // moves on by a second, so that no two rebuilds of one device share a round time.
        boost::posix_time::ptime& time = hosted.device.dataTime_;
        time = time.is_special() ? boost::posix_time::time_from_string("2026-03-05 07:04:00")
                                 : time + boost::posix_time::seconds(1);
        hosted.device.record_ = record;
        hosted.device.GenJsonData();
    }

    // What code 801 (the text) or 803 (the value's address) gives.
    std::string Ask(int code)
    {
        // One mebibyte of room for the answer. The string is cut to the length reported in outRet
        // rather than at a terminator, which matters for code 803, where the answer is the raw
        // bytes of a pointer and may contain zeros.
        std::vector<char> out(1 << 20);
        int outRet = 0;
        capturedOutput([&] {
            EXPECT_EQ(hosted.device.DeviceIoControl(code, nullptr, 0, out.data(),
                                                    static_cast<int>(out.size()), outRet),
                      0);
        });
        return std::string(out.data(), static_cast<std::size_t>(outRet));
    }

    std::string Text() { return Ask(IOCTL_GET_JSON_TEXT); }

    // Refers to the device's live value, which a later rebuild changes. Whoever wants to compare
    // before and after must take a copy first.
    const Json::Value& Snapshot() const { return hosted.device.jsonData_; }

    HostedDevice hosted;
};

TEST(SnapshotDoc, MeasuredValueRowsAreTheTable)
{
    const std::vector<Row> rows =
        tableRows(page(), "| name | function | address | region | divisor |");
    // Must stop the test on a mismatch, since the loop indexes the page's rows by the table's
    // count.
    ASSERT_EQ(rows.size(), measuredValueCount) << "one row per measured value";
    for (std::size_t i = 0; i < measuredValueCount; ++i) {
        const MeasuredValueDef& value = measuredValueTable[i];
        const Row expected = {value.name, functionCell(value.table), std::to_string(value.address),
                              regionName(value.table, value.address),
                              std::to_string(value.divisor)};
        EXPECT_EQ(rows[i], expected) << "row " << i + 1;
    }
}

TEST(SnapshotDoc, AlarmRowsAreTheTableByRegister)
{
    std::vector<Row> expected;
    for (const AlarmSignalDef& alarm : alarmSignalTable) {
        const std::string reg = std::to_string(alarm.inputRegister);
        // Folds neighbouring alarms of one register into one row: A and B on 1000, then C on 1001,
        // give a row for 1000 with "A; B" and a row for 1001 with "C". The emptiness check has to
        // come first, as back() needs an element.
        if (expected.empty() || expected.back()[0] != reg)
            expected.push_back(
                {reg, regionName(ModbusTable::InputRegister, alarm.inputRegister), alarm.name});
        else
            expected.back()[2] += std::string("; ") + alarm.name;
    }
    const std::vector<Row> rows = tableRows(page(), "| input register | region | alarms |");
    ASSERT_EQ(rows.size(), expected.size()) << "one row per input register";
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], expected[i]) << "input register " << expected[i][0];
}

TEST(SnapshotDoc, SharedNamesAreTheTablesOwn)
{
    const Names names;
    std::vector<Row> both;
    for (const std::string& name : Names::InOrder(measuredValueTable)) {
        if (!names.IsAlarm(name))
            continue;
        const auto& rows = names.measured.at(name);
        std::vector<unsigned> addresses;
        for (const MeasuredValueDef* row : rows)
            addresses.push_back(row->address);
        // The function cell is taken from the name's first row and stands for all its addresses.
        both.push_back({name, functionCell(rows.front()->table), addressList(addresses),
                        addressList(names.alarmRegisters.at(name))});
    }
    EXPECT_EQ(tableRows(page(), "| name | function | addresses | alarm registers |"), both);

    std::vector<Row> several;
    for (const std::string& name : Names::InOrder(alarmSignalTable)) {
        const std::vector<unsigned>& registers = names.alarmRegisters.at(name);
        // The last column is the register of the name's last table row; the next test checks
        // against a built snapshot that the member does follow it.
        if (onSeveralRegisters(registers))
            several.push_back({name, addressList(registers), std::to_string(registers.back())});
    }
    EXPECT_EQ(tableRows(page(), "| name | input registers | the member follows |"), several);
}

// What the shared-name tables say of the members: a name of both kinds
// holds the alarm's text, and a name on several registers follows the last.
TEST(SnapshotDoc, SharedNamesHoldWhatThePageSays)
{
    const Names names;
    Rebuilder device;
    for (const bool alarmActive : {false, true}) {
        qzd470_Data_t record{};
        for (const auto& [name, rows] : names.measured) {
            if (!names.IsAlarm(name))
                continue;
            // Gives the measured values something other than zero, so both kinds of row have a say
            // in the member and the check below shows which one it ends up holding.
            for (const MeasuredValueDef* row : rows)
                setElement(record, row->table, row->address, 1);
            // Written after the name's measured values, so that the alarm state stands should the
            // two share a register.
            for (unsigned reg : names.alarmRegisters.at(name))
                setInputRegister(record, reg, alarmActive ? 1 : 0);
        }
        device.Rebuild(record);
        for (const auto& [name, rows] : names.measured)
            if (names.IsAlarm(name)) {
                EXPECT_EQ(device.Snapshot()[name], alarmActive ? "告警" : "正常") << name;
                EXPECT_EQ(device.Snapshot()["AlertArray"][name], alarmActive) << name;
            }
    }

    for (const auto& [name, registers] : names.alarmRegisters) {
        if (!onSeveralRegisters(registers))
            continue;
        for (const bool lastActive : {false, true}) {
            qzd470_Data_t record{};
            // Puts the last register in one state and the others in the opposite one. With
            // registers 1000 and 1001, lastActive true writes 0 and 1, and false writes 1 and 0,
            // so a member that followed an earlier register would fail in both passes.
            for (unsigned reg : registers)
                setInputRegister(record, reg, (reg == registers.back()) == lastActive ? 1 : 0);
            device.Rebuild(record);
            EXPECT_EQ(device.Snapshot()[name], lastActive ? "告警" : "正常") << name;
            EXPECT_EQ(device.Snapshot()["AlertArray"][name], lastActive) << name;
        }
    }
}

TEST(SnapshotDoc, CountsAreTheTablesAndTheSnapshots)
{
    const Names names;
    std::set<std::string> all;
    long bothKinds = 0;
    long measuredOnSeveralRows = 0;
    for (const auto& [name, rows] : names.measured) {
        all.insert(name);
        // The comparison adds 0 or 1, which makes the sum a count of names.
        bothKinds += names.IsAlarm(name);
        measuredOnSeveralRows += rows.size() > 1;
    }
    long alarmsOnSeveralRegisters = 0;
    long alarmsRepeatedInOneRegister = 0;
    for (const auto& [name, registers] : names.alarmRegisters) {
        all.insert(name);
        alarmsOnSeveralRegisters += onSeveralRegisters(registers);
        // Excludes what the line above counts: {1000, 1000} is counted here, {1000, 1000, 1001}
        // only there, and a single row in neither.
        alarmsRepeatedInOneRegister += registers.size() > 1 && !onSeveralRegisters(registers);
    }

    Rebuilder device;
    // A zeroed record is enough, because the counts concern which members exist and of what kind,
    // not their values.
    device.Rebuild(qzd470_Data_t{});
    const Json::Value& snapshot = device.Snapshot();
    long numbers = 0;
    long alarmTexts = 0;
    std::set<std::string> members;
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        members.insert(it.name());
        numbers += it->isNumeric();
        // Either text counts, so the tally does not depend on which alarms are active.
        alarmTexts += *it == "告警" || *it == "正常";
    }
    // Comparing the sets catches a swapped name, which equal sizes alone would let through.
    std::set<std::string> namesAndTwo = all;
    namesAndTwo.insert({"AlertArray", "更新时间"});
    EXPECT_EQ(members, namesAndTwo) << "the members are the names, AlertArray and 更新时间";

    // The keys must match the first column of the page's table word for word. The maps are
    // compared whole, so a count that the page omits, adds or words differently fails as well as a
    // wrong number.
    const std::map<std::string, long> expected = {
        {"rows of measured values", static_cast<long>(measuredValueCount)},
        {"names of measured values", static_cast<long>(names.measured.size())},
        {"names of measured values on several rows", measuredOnSeveralRows},
        {"rows of alarms", static_cast<long>(alarmSignalCount)},
        {"names of alarms", static_cast<long>(names.alarmRegisters.size())},
        {"names of alarms on several registers", alarmsOnSeveralRegisters},
        {"names of alarms repeated within one register only", alarmsRepeatedInOneRegister},
        {"names of both a measured value and an alarm", bothKinds},
        {"names in all", static_cast<long>(all.size())},
        {"members of the snapshot", static_cast<long>(snapshot.size())},
        {"members that hold a number", numbers},
        {"members that hold an alarm's text", alarmTexts},
        {"members of AlertArray", static_cast<long>(snapshot["AlertArray"].size())},
    };
    std::map<std::string, long> stated;
    for (const Row& row : tableRows(page(), "| names and members | count |")) {
        ASSERT_EQ(row.size(), 2u);
        // A cell that does not begin with a number makes stol throw, which fails the test.
        stated[row[0]] = std::stol(row[1]);
    }
    EXPECT_EQ(stated, expected);
}

// Sets what a record cell of the examples names: "input register 501 =
// 400", "discrete input 3 = 1", "time 2026-03-05 07:04:09", separated by
// ", ". False for anything else.
bool applyCell(const std::string& cell, qzd470_Data_t& record)
{
    static const std::map<std::string, ModbusTable> kinds = {
        {"discrete input", ModbusTable::DiscreteInput},
        {"holding register", ModbusTable::HoldingRegister},
        {"input register", ModbusTable::InputRegister}};
    if (cell.rfind("time ", 0) == 0) {
        record.updateTime = get_ttime(boost::posix_time::time_from_string(cell.substr(5)));
        return true;
    }
    for (const auto& [kind, table] : kinds) {
        if (cell.rfind(kind + " ", 0) != 0)
            continue;
        // For "input register 501 = 400" the stream holds " 501 = 400"; extraction skips the
        // blanks and yields 501, '=' and 400.
        std::istringstream rest(cell.substr(kind.size()));
        unsigned address = 0;
        char equals = 0;
        unsigned value = 0;
        // The stream must be at its end after the value, so "400x" and even a trailing blank are
        // refused. The limit keeps the cast to 16 bits below from cutting a value short.
        if (!(rest >> address >> equals >> value) || equals != '=' || !rest.eof() ||
            value > 0xFFFF)
            return false;
        setElement(record, table, address, static_cast<std::uint16_t>(value));
        return true;
    }
    return false;
}

// Whether the text holds the member, written "name":value, whole.
bool holdsMember(const std::string& text, const std::string& member)
{
    // A hit counts only between the separators of an object. Looking for "a":1 in {"a":12} finds a
    // place, but a 2 follows it, so the search goes on from the next character.
    for (std::size_t at = text.find(member); at != std::string::npos;
         at = text.find(member, at + 1)) {
        const std::size_t end = at + member.size();
        if (at > 0 && (text[at - 1] == '{' || text[at - 1] == ',') && end < text.size() &&
            (text[end] == ',' || text[end] == '}'))
            return true;
    }
    return false;
}

TEST(SnapshotDoc, ExamplesAreWhatTheTextHolds)
{
    const std::vector<Row> rows =
        tableRows(page(), "| record | member | in the text | in `AlertArray` |");
    // Without this, a table with no rows would pass with nothing checked.
    ASSERT_FALSE(rows.empty());
    Rebuilder device;
    for (const Row& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        qzd470_Data_t record{};
        std::istringstream cells(row[0]);
        // The cell list is split at commas, and std::ws removes the blank after each one, because
        // applyCell expects the kind of element at the very start.
        for (std::string cell; std::getline(cells >> std::ws, cell, ',');)
            ASSERT_TRUE(applyCell(cell, record)) << "cannot read " << cell;
        device.Rebuild(record);
        const std::string text = device.Text();
        EXPECT_TRUE(holdsMember(text, row[2])) << row[0] << ": no " << row[2];

        // The member is wrapped in braces to parse it as an object of its own. Names with escapes
        // are decoded by this, so they can be compared with the plain name in the second column.
        Json::Value fragment;
        ASSERT_TRUE(Json::Reader().parse("{" + row[2] + "}", fragment)) << row[2];
        EXPECT_EQ(fragment.getMemberNames(), std::vector<std::string>{row[1]}) << row[2];
        const Json::Value& alerts = device.Snapshot()["AlertArray"];
        // An empty cell on the page means that the name has no flag in AlertArray, which differs
        // from a flag that is false. The membership test comes first to keep the two apart.
        const std::string flag =
            !alerts.isMember(row[1]) ? "" : alerts[row[1]].asBool() ? "true" : "false";
        EXPECT_EQ(flag, row[3]) << row[1];
    }
}

TEST(SnapshotDoc, TextIsOneLineOfAscii)
{
    Rebuilder device;
    qzd470_Data_t record{};
    // Sets every byte of the record, so each register reads as -1 and each discrete input as 255.
    std::memset(recordBytes(record), 0xff, sizeof record);
    device.Rebuild(record);
    const std::string text = device.Text();
    // Needed for the next check: with an empty text, find gives npos and size() - 1 wraps to the
    // same number, so the two would agree.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line, ended by a newline";
    // The cast avoids depending on whether char is signed; a set top bit marks a byte of a
    // multi-byte UTF-8 character.
    for (char c : text)
        ASSERT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << "beyond ASCII";
}

// Each row of the page's table of modes as a scenario on a new device in
// that mode, told by what became of the snapshot: "rebuilt", "as it was"
// or, before any round, the text code 801 gives.
class ModeScenario {
public:
    explicit ModeScenario(int mode) : mode_(mode) {}

    std::string BeforeAnyRound()
    {
        Rebuilder device(mode_);
        std::string text = device.Text();
        // The text ends in a newline that a table cell cannot show, so the null case is given
        // without it. Any other text is returned whole and appears in the failure message.
        return text == "null\n" ? "null" : text;
    }

    std::string RoundOrCacheRestore()
    {
        Rebuilder round(mode_);
        const std::string afterRound = Outcome(round, [&] { EndRound(round); });
        Rebuilder cache(mode_);
        const std::string afterCache = Outcome(cache, [&] {
            // The changed record is a copy handed over as cache bytes; the device's own record
            // stays as it was until LoadFromCache runs.
            const qzd470_Data_t restored = Changed(cache);
            capturedOutput([&] {
                EXPECT_TRUE(cache.hosted.device.LoadFromCache(recordBytes(restored),
                                                              sizeof restored));
            });
        });
        // The page has one row for both events, so a disagreement is returned as a text that
        // matches none of its cells.
        return afterRound == afterCache ? afterRound : "a round and a cache restore differ";
    }

    std::string Asked()
    {
        std::string outcomes;
        for (const int code : {IOCTL_GET_JSON_TEXT, IOCTL_GET_JSON_VALUE}) {
            Rebuilder device(mode_);
            // Completes a round first, then changes the record without completing another, so that
            // only the request itself can bring the change into the snapshot.
            EndRound(device);
            const std::string outcome = Outcome(device, [&] {
                Change(device);
                device.Ask(code);
            });
            // An outcome is not an empty string, so empty means that this is the first code.
            if (outcomes.empty())
                outcomes = outcome;
            else if (outcome != outcomes)
                return "codes 801 and 803 differ";
        }
        return outcomes;
    }

    std::string RoundFails()
    {
        Rebuilder device(mode_);
        EndRound(device);
        return Outcome(device, [&] {
            // The record is changed before the failure, or a rebuild from the same data could pass
            // for no rebuild.
            Change(device);
            capturedOutput([&] { device.hosted.device.on_error(); });
        });
    }

    // Two rounds in one second of the clock: tried again on a new device
    // when the second ends between them.
    std::string RoundInTheSameSecond()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            Rebuilder device(mode_);
            EndRound(device);
            // Asks once after the first round, so that a mode which builds on request has its
            // snapshot for this second before the copy is taken.
            device.Text();
            const boost::posix_time::ptime first = device.hosted.device.dataTime_;
            const Json::Value before = device.Snapshot();
            EndRound(device);
            // The second ended between the rounds, so this attempt says nothing about the case.
            // The loop is bounded so that it gives up with a text of its own instead of running
            // on.
            if (device.hosted.device.dataTime_ != first)
                continue;
            // The second request is the step under test: the record has changed since the copy,
            // yet the round time has not.
            device.Text();
            return device.Snapshot() == before ? "as it was" : "rebuilt";
        }
        return "no two rounds in one second";
    }

private:
    // The device's record with a measured value changed.
    static qzd470_Data_t Changed(const Rebuilder& device)
    {
        qzd470_Data_t record = device.hosted.device.record_;
        const std::int16_t word =
            readRecordWord(elementAt(record, ModbusTable::InputRegister, 501));
        // Adds one to the present word instead of setting a fixed value, so that every further
        // change differs from the last. The sum is computed as int and cast back, taking 32767 to
        // -32768.
        setInputRegister(record, 501, static_cast<std::int16_t>(word + 1));
        return record;
    }

    static void Change(Rebuilder& device) { device.hosted.device.record_ = Changed(device); }

    // A round that completes with a changed record.
    static void EndRound(Rebuilder& device)
    {
        Change(device);
        capturedOutput([&] { device.hosted.device.RoundDone(); });
    }

    static std::string Outcome(Rebuilder& device, const std::function<void()>& step)
    {
        // A copy, not a reference, since the step may alter the device's value in place. The
        // comparison is by content, so a step has to change the record for a rebuild to be seen.
        const Json::Value before = device.Snapshot();
        step();
        return device.Snapshot() == before ? "as it was" : "rebuilt";
    }

    int mode_;
};

TEST(SnapshotDoc, ModesRebuildAsThePageSays)
{
    using Scenario = std::string (ModeScenario::*)();
    // Keyed by the exact words of the page's first column. With the row count equal to the map's
    // size and each row looked up here, a reworded or additional row is noticed.
    const std::map<std::string, Scenario> scenarios = {
        {"before any round", &ModeScenario::BeforeAnyRound},
        {"a round completes, or a cache is restored", &ModeScenario::RoundOrCacheRestore},
        {"the snapshot is asked for (code 801 or 803)", &ModeScenario::Asked},
        {"a round fails", &ModeScenario::RoundFails},
        {"a round completes in the same second as the one before, and the snapshot is then "
         "asked for",
         &ModeScenario::RoundInTheSameSecond},
    };
    const std::vector<Row> rows = tableRows(page(), "| when | mode 1 | mode 3 | mode 5 |");
    ASSERT_EQ(rows.size(), scenarios.size());
    // In the order of the page's mode columns, as row[i + 1] is compared with modes[i].
    const int modes[] = {B_MODE_SIGNAL_MAP, B_MODE_THRESHOLD_IDS, B_MODE_THRESHOLD_GROUPS};
    for (const Row& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        const auto scenario = scenarios.find(row[0]);
        ASSERT_NE(scenario, scenarios.end()) << "no scenario for " << row[0];
        for (std::size_t i = 0; i < 3; ++i) {
            // The scenarios create their own devices, so nothing carries over from one cell to the
            // next.
            ModeScenario inMode(modes[i]);
            EXPECT_EQ((inMode.*scenario->second)(), row[i + 1])
                << row[0] << ", mode " << modes[i];
        }
    }
}

TEST(SnapshotDoc, ModeOneAddsTheSignalMapsOtherNames)
{
    HostedDevice hosted;
    // A name that neither table has, so the signal map is its only source.
    hosted.device.aiSignalMap_["不在表中"] = {"060100901", "不在表中"};
    capturedOutput([&] { hosted.device.RoundDone(); });
    // Has to come before the next line: operator[] on a value that is not const creates a missing
    // member as null, and the null check would then pass by itself.
    ASSERT_TRUE(hosted.device.jsonData_.isMember("不在表中"));
    EXPECT_TRUE(hosted.device.jsonData_["不在表中"].isNull());
    // Moves the round time on, as Rebuild does, so that the second build is for a new time and
    // shows that the name is still there afterwards.
    hosted.device.dataTime_ += boost::posix_time::seconds(1);
    hosted.device.GenJsonData();
    EXPECT_TRUE(hosted.device.jsonData_.isMember("不在表中"));
}

}  // namespace
