#pragma once

#include <cstddef>
#include <cstdint>

// Operations on packed one-bit rows, most significant bit first, at any
// bit offset. They work on 64 bits at a time.
enum class BitCombine { Copy, Or, And };

// dst bits [dstBit, dstBit + count) = dst op (src bits [srcBit, ...),
// inverted first when `invert`). Bits of dst outside the range are kept.
void combineBits(BitCombine op, bool invert, const uint8_t* src, uint64_t srcBit, uint8_t* dst,
                 uint64_t dstBit, uint64_t count);

inline void copyBits(const uint8_t* src, uint64_t srcBit, uint8_t* dst, uint64_t dstBit,
                     uint64_t count) {
    combineBits(BitCombine::Copy, false, src, srcBit, dst, dstBit, count);
}

// Sets bits [bit, bit + count) of dst to `value`.
void fillBits(uint8_t* dst, uint64_t bit, uint64_t count, bool value);
