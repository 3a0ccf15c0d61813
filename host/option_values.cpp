/*
 * Turns the text of command-line options into checked numbers and absolute paths. The numeric
 * options share one parser that reports failure by its result, so that each caller can name the
 * values it accepts in its BadInput.
 */
#include "host/option_values.h"

#include <filesystem>

#include "host/bad_input.h"
#include "host/baud_rates.h"

namespace {

// A decimal integer, the whole text; false when it is not one.
bool readDecimal(const std::string& text, long long& value)
{
    std::size_t used = 0;
    try {
        value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        // No digits at all, or a number too large for long long.
        return false;
    }
    // stoll stops at the first character it cannot use: "12x" gives 12 with used at 2 of 3, and is
    // refused.
    return !text.empty() && used == text.size();
}

}  // namespace

long long integerOption(const std::string& text, const std::string& what, long long least,
                        long long most)
{
    long long value = 0;
    if (!readDecimal(text, value) || value < least || value > most)
        throw BadInput(what + ": expected an integer " + std::to_string(least) + " to " +
                       std::to_string(most) + ", not \"" + text + "\"");
    return value;
}

int intOption(const std::string& text, const std::string& what, int least, int most)
{
    // The cast loses nothing, since both bounds are ints.
    return static_cast<int>(integerOption(text, what, least, most));
}

int baudRateOption(const std::string& text, const std::string& what)
{
    long long value = 0;
    if (!readDecimal(text, value) || !isBaudRate(value))
        throw BadInput(what + ": expected one of " + baudRateList() + ", not \"" + text + "\"");
    return static_cast<int>(value);
}

std::string pathOption(const std::string& path)
{
    return std::filesystem::absolute(path).lexically_normal().string();
}
