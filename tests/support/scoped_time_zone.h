#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

// The unit keeps its data in its local time. In UTC, where the tests may
// well run, local and universal time agree and a mix-up of the two shows
// nowhere; so a test that touches these times runs in a zone eight hours
// east of UTC, without daylight saving. A rule rather than a zone name:
// it needs no zone files, on the build machine or in the emulator.
inline constexpr char eastOfUtcZone[] = "CST-8";
inline constexpr long eastOfUtcHours = 8;

// The local time of that zone now, worked out from universal time.
inline boost::posix_time::ptime eastOfUtcTime()
{
    return boost::posix_time::second_clock::universal_time() +
           boost::posix_time::hours(eastOfUtcHours);
}

// The process's time zone for the life of this object, the previous one
// restored afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone = eastOfUtcZone)
    {
        if (const char* previous = std::getenv("TZ"))
            previous_ = previous;
        Set(zone);
    }

    ~ScopedTimeZone() { Set(previous_ ? previous_->c_str() : nullptr); }

    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    // The C library reads TZ again only when told to.
    static void Set(const char* zone)
    {
        if (zone != nullptr)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        tzset();
    }

    std::optional<std::string> previous_;
};
