#include "reference_lzw_encoder.h"

#include <map>
#include <utility>

namespace lzwtest {

std::vector<Code> referenceLzwCodes(const std::vector<uint8_t>& data,
                                    const ReferenceLzwOptions& options) {
    // The decoder defines one string per code after the first, so a code of
    // width w is read while the decoder's next code stays below 2^w - 1
    // (early change) or 2^w; the encoder's next code runs one ahead.
    const unsigned lag = options.earlyChange ? 1 : 0;
    std::vector<Code> codes;
    std::map<std::pair<int, uint8_t>, unsigned> table;
    unsigned next = 258;
    unsigned width = 9;
    auto emit = [&](unsigned value) { codes.push_back({value, width}); };
    auto widthFor = [&](unsigned nextCode) {
        unsigned w = 9;
        while (w < 12 && nextCode > (1u << w) - lag)
            ++w;
        return w;
    };

    int current = -1;
    for (uint8_t byte : data) {
        if (current < 0) {
            emit(256);
            current = byte;
            continue;
        }
        auto found = table.find({current, byte});
        if (found != table.end()) {
            current = static_cast<int>(found->second);
            continue;
        }
        emit(static_cast<unsigned>(current));
        table[{current, byte}] = next++;
        current = byte;
        if (next == 4094) {
            emit(256);
            table.clear();
            next = 258;
        }
        width = widthFor(next);
    }
    if (current >= 0) {
        emit(static_cast<unsigned>(current));
        width = widthFor(next + 1);
    }
    emit(257);
    return codes;
}

std::vector<uint8_t> referenceLzwEncode(const std::vector<uint8_t>& data,
                                        const ReferenceLzwOptions& options) {
    return packCodes(referenceLzwCodes(data, options), options.order);
}

} // namespace lzwtest
