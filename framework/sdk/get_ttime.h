#pragma once

#include <cstdint>

#include <boost/date_time/posix_time/ptime.hpp>

#include "framework/sdk/xrb_api.h"

// The host's seven-byte time stamp: the form in which records carry the time
// of their round. Packed, because it sits inside packed records.
struct __attribute__((packed)) XRB_API ttime_t {
    std::uint16_t year;
    std::uint8_t month;   // 1 to 12
    std::uint8_t day;     // 1 to 31
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
};
static_assert(sizeof(ttime_t) == 7, "the time stamp is seven bytes");

// Implemented by the host.
XRB_API ttime_t get_ttime(boost::posix_time::ptime time);
