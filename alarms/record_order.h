#pragma once

#include "driver/record.h"

// Index of the region that holds the element, or requestCount when none.
constexpr std::size_t regionIndexOf(ModbusTable table, unsigned address)
{
    for (std::size_t i = 0; i < requestCount; ++i)
        if (regionHolds(requestTable[i], table, address))
            return i;
    return requestCount;
}

// Whether every row of a table lies in a region of the record and the rows
// follow the record: region by region, ascending address within a region.
// Walks that advance through the regions and the rows together rely on it.
template <class Row, std::size_t N, class TableOf, class AddressOf>
constexpr bool rowsFollowRecord(const Row (&rows)[N], TableOf tableOf, AddressOf addressOf)
{
    std::size_t lastRegion = 0;
    unsigned lastAddress = 0;
    for (const Row& row : rows) {
        const std::size_t region = regionIndexOf(tableOf(row), addressOf(row));
        if (region == requestCount || region < lastRegion ||
            (region == lastRegion && addressOf(row) < lastAddress))
            return false;
        lastRegion = region;
        lastAddress = addressOf(row);
    }
    return true;
}
