#include "host/option_values.h"

#include <filesystem>

#include "host/bad_input.h"

long long integerOption(const std::string& text, const std::string& what, long long least,
                        long long most)
{
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (text.empty() || used != text.size() || value < least || value > most)
        throw BadInput(what + ": expected an integer " + std::to_string(least) + " to " +
                       std::to_string(most) + ", not \"" + text + "\"");
    return value;
}

int intOption(const std::string& text, const std::string& what, int least, int most)
{
    return static_cast<int>(integerOption(text, what, least, most));
}

std::string pathOption(const std::string& path)
{
    return std::filesystem::absolute(path).lexically_normal().string();
}
