/*
 * Packs LZW codes into a byte stream bit by bit, appending a zero byte whenever a code crosses
 * into a new one.
 */
#include "lzw_code_packer.h"

namespace lzwtest {

std::vector<uint8_t> packCodes(const std::vector<Code>& codes, BitOrder order) {
    std::vector<uint8_t> out;
    size_t bit = 0;
    for (const Code& code : codes) {
        for (unsigned i = 0; i < code.width; ++i, ++bit) {
            if (bit / 8 >= out.size())
                out.push_back(0);
            // MSB first: the code's high bit goes to the byte's high bit.
            const unsigned valueBit = order == BitOrder::MsbFirst ? code.width - 1 - i : i;
            // Example: code 256 of width 9 packs as 80 00 MSB first and as 00 01 LSB first.
            const unsigned byteBit = order == BitOrder::MsbFirst ? 7 - bit % 8 : bit % 8;
            if ((code.value >> valueBit) & 1)
                out[bit / 8] |= static_cast<uint8_t>(1u << byteBit);
        }
    }
    return out;
}

std::vector<uint8_t> packCodes(const std::vector<unsigned>& values, unsigned width,
                               BitOrder order) {
    std::vector<Code> codes;
    for (unsigned v : values)
        codes.push_back({v, width});
    return packCodes(codes, order);
}

} // namespace lzwtest
