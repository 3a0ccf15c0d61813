#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_input.h"

// A buffer of exactly the length claimed for it, as the caller's contract
// says, so that ASan sees any access beyond it. A negative claim is kept
// and gets no room at all; a claim beyond `largest` is taken modulo
// largest + 1, since no buffer that large is made.
struct ClaimedBuffer {
    ClaimedBuffer(std::int32_t claim, int largest)
        : length(claim < 0 ? claim : claim % (largest + 1)),
          bytes(new std::uint8_t[length > 0 ? length : 0])
    {
    }

    // Fills the buffer from the input.
    void Fill(FuzzInput& input)
    {
        if (length <= 0)
            return;
        const std::vector<std::uint8_t> content = input.Bytes(static_cast<std::size_t>(length));
        std::memcpy(bytes.get(), content.data(), content.size());
    }

    int length;
    std::unique_ptr<std::uint8_t[]> bytes;
};
