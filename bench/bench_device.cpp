/*
 * Supplies what the benchmarks run on: a configured device, a fixed set of controller replies, and
 * the bare JSON writes of one snapshot rebuild. The replies are fetched from the simulated
 * controller once, at construction, so a round costs only their delivery to the device. Delivering
 * them fills the record and ends the round, which builds the snapshot in the device. FloorWrites
 * reads its values from such a built document, so a round has to run before one is made.
 */
#include "bench/bench_device.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "alarms/alarm_signal_table.h"
#include "alarms/record_order.h"
#include "host/delivery.h"
#include "host/sim_controller.h"
#include "snapshot/measured_value_table.h"

namespace {

ModbusFunction readFunction(ModbusTable table)
{
    switch (table) {
    case ModbusTable::DiscreteInput:
        return ModbusFunction::ReadDiscreteInputs;
    case ModbusTable::HoldingRegister:
        return ModbusFunction::ReadHoldingRegisters;
    case ModbusTable::InputRegister:
        break;
    }
    return ModbusFunction::ReadInputRegisters;
}

// Pads to four digits: 7 gives "0007". The min keeps the unsigned subtraction from wrapping, so
// 12345 stays whole.
std::string numbered(const char* prefix, std::size_t number)
{
    std::string digits = std::to_string(number);
    return prefix + std::string(4 - std::min<std::size_t>(4, digits.size()), '0') + digits;
}

}  // namespace

RoundReplies::RoundReplies()
{
    SimulatedController controller;
    // Table order matters: process_payload picks the region to store by its polling state, not by
    // the request that was answered.
    for (const RegionDef& region : requestTable) {
        const ModbusRequest request{readFunction(region.table), region.start, region.count, {}};
        replies_.emplace_back(request, controller.Transact(request));
    }
}

void RoundReplies::Deliver(BenchDevice& device) const
{
    // Sets the polling state back to the first region, where the first stored reply belongs.
    device.RefreshStatus();
    for (const auto& [request, reply] : replies_)
        deliverReply(device, request, reply);
}

BenchRound::BenchRound() : device_(std::make_unique<BenchDevice>())
{
    configureSignals(*device_);
}

void BenchRound::ForgetLastRebuild()
{
    // A default ptime is not_a_date_time, which equals no real round time.
    device_->jsonTime_ = boost::posix_time::ptime();
}

void configureSignals(BenchDevice& device)
{
    std::set<std::string> alarmNames;
    for (const AlarmSignalDef& row : alarmSignalTable) {
        // A repeated name fails the insert and keeps its first id. The size already includes the
        // new name, so ids start at 0001.
        if (alarmNames.insert(row.name).second)
            device.alarmSignalIdMap_[row.name] = numbered("sig-al-", alarmNames.size());
    }
    for (const MeasuredValueDef& row : measuredValueTable) {
        if (device.aiSignalMap_.size() == aiSignalCount)
            break;
        // Since C++17 the right side is evaluated first, so size() does not yet count the new
        // entry and the + 1 makes the first id 0001.
        if (alarmNames.count(row.name) == 0 && device.aiSignalMap_.count(row.name) == 0)
            device.aiSignalMap_[row.name] = {numbered("sig-ai-", device.aiSignalMap_.size() + 1),
                                             row.name};
    }
}

void clearAlarmRegisters(qzd470_Data_t& record)
{
    for (const AlarmSignalDef& row : alarmSignalTable) {
        // The index is in range because a static_assert in alarms/run_check_threshold.cpp puts
        // every alarm row in a region.
        const RegionDef& region =
            requestTable[regionIndexOf(ModbusTable::InputRegister, row.inputRegister)];
        // Two bytes per register: the register at start + 3 lies 6 bytes into the region.
        const std::size_t offset = region.offset + 2 * (row.inputRegister - region.start);
        std::memset(recordBytes(record) + offset, 0, 2);
    }
}

FloorWrites::FloorWrites(const Json::Value& built) : time_(built["更新时间"].asString())
{
    // Record order: by region, then by address; no element carries rows
    // of both tables.
    struct Placed {
        std::size_t region;
        unsigned address;
        Write write;
    };
    std::vector<Placed> placed;
    for (const MeasuredValueDef& row : measuredValueTable) {
        const Json::Value& member = built[row.name];
        // A member that is missing or not a number is replayed as 0.0.
        const double number = member.isNumeric() ? member.asDouble() : 0.0;
        placed.push_back({regionIndexOf(row.table, row.address), row.address,
                          {Kind::Number, row.name, number, nullptr, false}});
    }
    const Json::Value& flags = built["AlertArray"];
    for (const AlarmSignalDef& row : alarmSignalTable) {
        // The document holds one state per name, so rows sharing a name all replay the same state.
        const bool active = flags[row.name].asBool();
        const std::size_t region = regionIndexOf(ModbusTable::InputRegister, row.inputRegister);
        const char* text = active ? "告警" : "正常";
        placed.push_back({region, row.inputRegister, {Kind::AlarmText, row.name, 0, text, false}});
        placed.push_back({region, row.inputRegister, {Kind::AlarmFlag, row.name, 0, text, active}});
    }
    // Stable, so that rows of one address keep their table order and each alarm's text is still
    // written before its flag.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.region != b.region ? a.region < b.region : a.address < b.address;
    });
    for (const Placed& entry : placed)
        writes_.push_back(entry.write);
}

void FloorWrites::WriteInto(Json::Value& document) const
{
    // Looked up once for all flags; jsoncpp keeps members in a map, so adding others leaves this
    // reference valid.
    Json::Value& flags = document["AlertArray"];
    for (const Write& write : writes_) {
        switch (write.kind) {
        case Kind::Number:
            document[write.key] = write.number;
            break;
        case Kind::AlarmText:
            document[write.key] = write.text;
            break;
        case Kind::AlarmFlag:
            flags[write.key] = write.flag;
            break;
        }
    }
    document["更新时间"] = time_;
}
