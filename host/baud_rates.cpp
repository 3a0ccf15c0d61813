/*
 * Searches and prints the same baudRates table, so the check and the message listing the speeds
 * cannot disagree.
 */
#include "host/baud_rates.h"

#include <algorithm>
#include <iterator>

bool isBaudRate(long long bitsPerSecond)
{
    return std::find(std::begin(baudRates), std::end(baudRates), bitsPerSecond) !=
           std::end(baudRates);
}

std::string baudRateList()
{
    std::string list;
    for (const int rate : baudRates)
        list += (list.empty() ? "" : ", ") + std::to_string(rate);
    return list;
}
