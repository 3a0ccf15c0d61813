#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/modbus_table.h"
#include "driver/record_regions.h"
#include "framework/sdk/get_ttime.h"

// Bytes one element of a table takes in the record.
constexpr std::size_t elementWidth(ModbusTable table)
{
    return table == ModbusTable::DiscreteInput ? 1 : 2;
}

// The device's record of one polling round, uploaded, stored and restored
// byte for byte: no padding, no alignment. From hr_0 on every word stands at
// an odd offset, so words are read and written with memcpy only.
struct __attribute__((packed)) qzd470_Data_t {
    std::uint32_t dataId;
#define QZD470_FIELD(name, table, start, count) \
    std::uint8_t name[(count) * elementWidth(ModbusTable::table)];
    QZD470_REGIONS(QZD470_FIELD)
#undef QZD470_FIELD
    ttime_t updateTime;
};

// One read request of the round and the region of the record it fills.
struct RegionDef {
    const char* name;
    ModbusTable table;
    std::uint16_t start;   // first Modbus address
    std::uint16_t count;   // elements read
    std::uint16_t offset;  // record offset of the region
    std::uint16_t bytes;   // region size in the record
};

inline constexpr RegionDef requestTable[] = {
#define QZD470_REQUEST(name, table, start, count)                            \
    {#name, ModbusTable::table, start, count, offsetof(qzd470_Data_t, name), \
     sizeof(qzd470_Data_t::name)},
    QZD470_REGIONS(QZD470_REQUEST)
#undef QZD470_REQUEST
};

inline constexpr std::size_t requestCount = sizeof(requestTable) / sizeof(requestTable[0]);

constexpr bool regionsAreBackToBack()
{
    std::size_t offset = sizeof(std::uint32_t);
    for (const RegionDef& region : requestTable) {
        if (region.offset != offset || region.bytes != region.count * elementWidth(region.table))
            return false;
        offset += region.bytes;
    }
    return offset == offsetof(qzd470_Data_t, updateTime);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "record words are stored in the unit's little-endian order");
static_assert(requestCount == 38, "a round is 38 read requests");
static_assert(regionsAreBackToBack(), "regions follow dataId back to back in request order");
static_assert(offsetof(qzd470_Data_t, updateTime) == 1211, "updateTime follows the last region");
static_assert(sizeof(qzd470_Data_t) == 1218, "the record is uploaded as 1218 bytes");

// Little-endian 16-bit words of the record (the unit's own byte order),
// at any offset.
inline std::int16_t readRecordWord(const unsigned char* at)
{
    std::int16_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline const unsigned char* recordBytes(const qzd470_Data_t& record)
{
    return reinterpret_cast<const unsigned char*>(&record);
}

inline unsigned char* recordBytes(qzd470_Data_t& record)
{
    return reinterpret_cast<unsigned char*>(&record);
}

// Whether the region holds the element of table at address.
constexpr bool regionHolds(const RegionDef& region, ModbusTable table, unsigned address)
{
    return region.table == table && address >= region.start &&
           address < static_cast<unsigned>(region.start) + region.count;
}

// Size of the largest region: room enough to copy any one of them.
constexpr std::size_t largestRegionBytes()
{
    std::size_t largest = 0;
    for (const RegionDef& region : requestTable)
        largest = region.bytes > largest ? region.bytes : largest;
    return largest;
}
