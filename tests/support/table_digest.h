#pragma once

#include <cstdint>

// A digest of a constant table's rows (64-bit FNV-1a), fed byte by byte
// with every number in a fixed byte order, so that it comes out the same on
// every build: whatever the pointer size, the byte order or whether char is
// signed. Each text ends with a NUL, so that a byte moved from one row to
// the next changes it too.
class TableDigest {
public:
    void Byte(std::uint8_t byte) { value_ = (value_ ^ byte) * 0x100000001B3u; }

    void Word(std::uint16_t word)
    {
        Byte(static_cast<std::uint8_t>(word & 0xFFu));
        Byte(static_cast<std::uint8_t>(word >> 8));
    }

    void Text(const char* text)
    {
        for (; *text != '\0'; ++text)
            Byte(static_cast<std::uint8_t>(*text));
        Byte(0);
    }

    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325u;
};
