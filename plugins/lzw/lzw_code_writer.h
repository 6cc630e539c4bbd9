#pragma once

#include "lzw_bytes.h"

#include <cstddef>
#include <cstdint>

namespace pxlzw {

// Packs codes most-significant bit first into a bounded buffer. Bits that do
// not yet make a whole byte stay in `bits`, so they carry over into the next
// buffer. Never writes at or beyond `usable`.
struct CodeWriter {
    uint8_t* out = nullptr;
    size_t usable = 0;
    size_t pos = 0;
    uint32_t bits = 0; // low `count` bits are pending; higher bits are stale
    unsigned count = 0;

    // False when the buffer is full.
    bool put(unsigned code, unsigned width) {
        bits = (bits << width) | code;
        count += width; // at most 7 + 12
        if (usable - pos >= 4) {
            store32BigEndian(out + pos, bits << (32 - count));
            pos += count >> 3;
            count &= 7;
            return true;
        }
        while (count >= 8) {
            if (pos >= usable)
                return false;
            out[pos++] = static_cast<uint8_t>(bits >> (count - 8));
            count -= 8;
        }
        return true;
    }

    // Writes the last, partly filled byte, padded with zero bits.
    bool flush() {
        if (count == 0)
            return true;
        if (pos >= usable)
            return false;
        out[pos++] = static_cast<uint8_t>(bits << (8 - count));
        count = 0;
        return true;
    }
};

} // namespace pxlzw
