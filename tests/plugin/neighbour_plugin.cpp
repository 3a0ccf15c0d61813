// Another driver's plug-in, which the host may load into its process before
// this one, as drivers built on the same generic device are: its tables,
// helpers and classes bear the names of this plug-in's and hold other
// contents. It is built without care for what it exports, with default
// visibility, so that its tables are unique symbols of the whole process.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "alarms/alarm_signal_def.h"
#include "plugin/get_providers.h"
#include "plugin/neighbour_plugin.h"
#include "snapshot/measured_value_def.h"

namespace {

// Longer than this plug-in's tables: a plug-in bound to them by mistake
// reads the neighbour's rows, not past their end.
constexpr std::size_t rowCount = 4096;

template <class Row>
constexpr std::array<Row, rowCount> rowsOf(const Row& row)
{
    std::array<Row, rowCount> rows{};
    for (Row& each : rows)
        each = row;
    return rows;
}

}  // namespace

// The neighbour's own regions, laid out as this plug-in's request rows.
struct RegionDef {
    const char* name;
    ModbusTable table;
    std::uint16_t start;
    std::uint16_t count;
    std::uint16_t offset;
    std::uint16_t bytes;
};

inline constexpr auto alarmSignalTable = rowsOf(AlarmSignalDef{NEIGHBOUR_NAME_MARK "告警", 1000});
inline constexpr auto measuredValueTable =
    rowsOf(MeasuredValueDef{NEIGHBOUR_NAME_MARK "测量值", ModbusTable::DiscreteInput, 1, 1});
inline constexpr auto requestTable =
    rowsOf(RegionDef{NEIGHBOUR_NAME_MARK "请求", ModbusTable::InputRegister, 30000, 1, 4, 2});

// The neighbour's code walks its tables, which keeps them in the library.
std::vector<const void*> neighbourTables()
{
    return {alarmSignalTable.data(), measuredValueTable.data(), requestTable.data()};
}

std::string floatText(float)
{
    return NEIGHBOUR_NAME_MARK "数";
}

void selectMode(const Json::Value&, std::uint32_t, int& mode)
{
    mode = 0;
}

class qzd470Provider : public XRBSPDeviceProvider {
public:
    XRBSPDevice* create() const override { return nullptr; }
};

std::vector<std::shared_ptr<Provider>> get_providers()
{
    return {std::make_shared<qzd470Provider>()};
}
