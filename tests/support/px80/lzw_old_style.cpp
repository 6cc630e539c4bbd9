/*
 * Encodes bytes as LZW. A table maps each string seen to a code, the longest known string is
 * emitted when the next byte would leave the table, and codes are packed low bit first at a width
 * that grows with the table.
 */
#include "lzw_old_style.h"

#include <map>
#include <string>

namespace {

class LsbBitWriter {
public:
    void put(unsigned code, int width) {
        // Bit i of the code goes to bit bit_ % 8 of the last byte, with a zero byte added at each
        // byte boundary: put(256, 9) gives 0x00 0x01.
        for (int i = 0; i < width; ++i, ++bit_) {
            if (bit_ % 8 == 0)
                bytes_.push_back(0);
            if ((code >> i) & 1)
                bytes_.back() |= uint8_t(1u << (bit_ % 8));
        }
    }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    size_t bit_ = 0;
};

} // namespace

std::vector<uint8_t> encodeOldStyleLzw(const uint8_t* data, size_t size) {
    constexpr unsigned kClear = 256, kEnd = 257, kFirst = 258;
    LsbBitWriter out;
    std::map<std::string, unsigned> table;
    unsigned next = kFirst;
    int width = 9;
    auto reset = [&] {
        table.clear();
        for (unsigned i = 0; i < 256; ++i)
            table[std::string(1, char(i))] = i;
        next = kFirst;
        width = 9;
    };
    reset();
    out.put(kClear, width);
    std::string w;
    for (size_t i = 0; i < size; ++i) {
        const std::string wc = w + char(data[i]);
        if (table.count(wc)) {
            w = wc;
            continue;
        }
        out.put(table[w], width);
        table[wc] = next++;
        // The entry just made is 2^width: later codes need one more bit.
        if (next - 1 == (1u << width) && width < 12)
            ++width;
        // Near the 12-bit limit of 4095 codes the table starts over, and CLEAR is written at the
        // width then in use.
        if (next >= 4093) {
            out.put(kClear, width);
            reset();
        }
        w = std::string(1, char(data[i]));
    }
    if (!w.empty()) {
        out.put(table[w], width);
        ++next;
        if (next - 1 == (1u << width) && width < 12)
            ++width;
    }
    out.put(kEnd, width);
    return out.take();
}
