#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// One call of the plug-in into a host service, with its arguments in the
// order of the C++ signature, so that tests and traces see exactly what the
// device asked of the host.
struct HostBytes {
    std::vector<std::uint8_t> data;
};

using HostWords = std::vector<std::int64_t>;

// monostate stands for an argument that has no value to show (an output buffer).
using HostArg = std::variant<std::monostate, std::int64_t, double, bool, std::string, HostBytes,
                             HostWords>;

struct HostCall {
    std::string name;
    std::vector<HostArg> args;
};

inline HostArg hostNumber(std::int64_t value) { return HostArg(std::in_place_type<std::int64_t>, value); }
inline HostArg hostReal(double value) { return HostArg(std::in_place_type<double>, value); }
inline HostArg hostFlag(bool value) { return HostArg(std::in_place_type<bool>, value); }
inline HostArg hostText(std::string value) { return HostArg(std::in_place_type<std::string>, std::move(value)); }
inline HostArg hostNone() { return HostArg(); }

inline HostArg hostBytes(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return HostArg(std::in_place_type<HostBytes>, HostBytes{{bytes, bytes + length}});
}
