#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A fuzz input read front to back as the values a target asks for. Past
// its end every number reads as zero and every byte string as zeros, so any
// input, however short, is one complete run.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}

    bool Empty() const { return left_ == 0; }

    std::uint8_t Byte() { return Number<std::uint8_t>(); }
    std::uint16_t Word() { return Number<std::uint16_t>(); }
    std::int32_t Int() { return Number<std::int32_t>(); }
    float Float() { return Number<float>(); }

    // Exactly count bytes.
    std::vector<std::uint8_t> Bytes(std::size_t count)
    {
        std::vector<std::uint8_t> bytes(count);
        Copy(bytes.data(), count);
        return bytes;
    }

    // A text of at most maxLength bytes, its length given by the input.
    std::string Text(std::size_t maxLength)
    {
        std::string text(Byte() % (maxLength + 1), '\0');
        Copy(text.data(), text.size());
        return text;
    }

    // All that is left.
    std::string Rest()
    {
        std::string rest(reinterpret_cast<const char*>(data_), left_);
        left_ = 0;
        return rest;
    }

private:
    template <class T>
    T Number()
    {
        T value{};
        Copy(&value, sizeof value);
        return value;
    }

    void Copy(void* to, std::size_t count)
    {
        if (count == 0)
            return;  // to may be null then
        const std::size_t taken = count < left_ ? count : left_;
        std::memcpy(to, data_, taken);
        std::memset(static_cast<unsigned char*>(to) + taken, 0, count - taken);
        data_ += taken;
        left_ -= taken;
    }

    const std::uint8_t* data_;
    std::size_t left_;
};
