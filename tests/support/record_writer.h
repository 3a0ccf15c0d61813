/*
 * Writes test values into a record by table and address, using the regions of requestTable to find
 * the bytes.
 */
#pragma once

#include <cstring>

#include <gtest/gtest.h>

#include "driver/record.h"

// Where the element of a table at an address lies in the record.
inline unsigned char* elementAt(qzd470_Data_t& record, ModbusTable table, unsigned address)
{
    for (const RegionDef& region : requestTable)
        if (regionHolds(region, table, address))
            return recordBytes(record) + region.offset +
                   (address - region.start) * elementWidth(table);
    ADD_FAILURE() << "no region holds address " << address;
    // Static, so that the pointer outlives the call, and two bytes long, so that setWord can still
    // write a whole word after the failure is recorded.
    static unsigned char nowhere[2];
    return nowhere;
}

inline void setWord(qzd470_Data_t& record, ModbusTable table, unsigned address, std::int16_t word)
{
    std::memcpy(elementAt(record, table, address), &word, sizeof word);
}

inline void setInputRegister(qzd470_Data_t& record, unsigned address, std::int16_t word)
{
    setWord(record, ModbusTable::InputRegister, address, word);
}
