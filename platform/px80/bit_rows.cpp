#include "bit_rows.h"

namespace {

// Left-aligned mask of n bits (n <= 64).
uint64_t leadingMask(unsigned n) {
    return n == 0 ? 0 : n >= 64 ? ~uint64_t{0} : ~uint64_t{0} << (64 - n);
}

// n (<= 64) bits from bit offset `bit`, left-aligned; reads only the bytes
// that hold them.
uint64_t fetch(const uint8_t* p, uint64_t bit, unsigned n) {
    const uint8_t* b = p + bit / 8;
    const unsigned shift = static_cast<unsigned>(bit % 8);
    const unsigned bytes = (shift + n + 7) / 8;
    uint64_t word = 0;
    const unsigned head = bytes < 8 ? bytes : 8;
    for (unsigned i = 0; i < head; ++i)
        word = word << 8 | b[i];
    word <<= 8 * (8 - head);
    word <<= shift;
    if (bytes > 8)
        word |= uint64_t{b[8]} >> (8 - shift);
    return word & leadingMask(n);
}

// Writes the left-aligned n (<= 64) bits of `value` at bit offset `bit`,
// keeping the other bits of the bytes it touches.
void store(uint8_t* p, uint64_t bit, unsigned n, uint64_t value) {
    uint8_t* b = p + bit / 8;
    const unsigned shift = static_cast<unsigned>(bit % 8);
    const unsigned bytes = (shift + n + 7) / 8;
    const uint64_t mask = leadingMask(n);
    // Bits as they lie from the first byte's top bit: a 72-bit window.
    const uint64_t hiValue = value >> shift, hiMask = mask >> shift;
    const uint64_t loValue = shift ? value << (64 - shift) : 0;
    const uint64_t loMask = shift ? mask << (64 - shift) : 0;
    for (unsigned i = 0; i < bytes && i < 8; ++i) {
        const unsigned s = 56 - 8 * i;
        const auto m = static_cast<uint8_t>(hiMask >> s);
        b[i] = static_cast<uint8_t>((b[i] & ~m) | (static_cast<uint8_t>(hiValue >> s) & m));
    }
    if (bytes > 8) {
        const auto m = static_cast<uint8_t>(loMask >> 56);
        b[8] = static_cast<uint8_t>((b[8] & ~m) | (static_cast<uint8_t>(loValue >> 56) & m));
    }
}

} // namespace

void combineBits(BitCombine op, bool invert, const uint8_t* src, uint64_t srcBit, uint8_t* dst,
                 uint64_t dstBit, uint64_t count) {
    while (count > 0) {
        const unsigned n = count < 64 ? static_cast<unsigned>(count) : 64;
        uint64_t bits = fetch(src, srcBit, n);
        if (invert)
            bits = ~bits & leadingMask(n);
        if (op != BitCombine::Copy) {
            const uint64_t old = fetch(dst, dstBit, n);
            bits = op == BitCombine::Or ? (old | bits) : (old & bits);
        }
        store(dst, dstBit, n, bits);
        srcBit += n;
        dstBit += n;
        count -= n;
    }
}

void fillBits(uint8_t* dst, uint64_t bit, uint64_t count, bool value) {
    while (count > 0) {
        const unsigned n = count < 64 ? static_cast<unsigned>(count) : 64;
        store(dst, bit, n, value ? ~uint64_t{0} : 0);
        bit += n;
        count -= n;
    }
}
