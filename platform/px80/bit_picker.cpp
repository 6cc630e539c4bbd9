#include "bit_picker.h"

#include <array>

namespace {

// gathered[mask][value]: the bits of value where mask has ones, first
// (most significant) first, packed into the low bits.
using GatherTable = std::array<std::array<uint8_t, 256>, 256>;

const GatherTable& gathered() {
    static const GatherTable table = [] {
        GatherTable t{};
        for (unsigned mask = 0; mask < 256; ++mask)
            for (unsigned value = 0; value < 256; ++value) {
                unsigned out = 0;
                for (unsigned bit = 0x80; bit != 0; bit >>= 1)
                    if (mask & bit)
                        out = out << 1 | ((value & bit) ? 1u : 0u);
                t[mask][value] = uint8_t(out);
            }
        return t;
    }();
    return table;
}

} // namespace

BitPicker::BitPicker(const std::vector<int32_t>& columns) {
    steps_.reserve(columns.size());
    unsigned last = 0; // the last bit taken into the current step
    for (const int32_t column : columns) {
        const auto byte = uint32_t(column) / 8;
        const unsigned bit = 0x80u >> (uint32_t(column) % 8);
        // A step takes its byte's bits left to right, each once.
        if (steps_.empty() || steps_.back().byte != byte || bit >= last)
            steps_.push_back({byte, 0, 0});
        steps_.back().mask = uint8_t(steps_.back().mask | bit);
        ++steps_.back().count;
        last = bit;
    }
}

void BitPicker::pick(const uint8_t* src, uint8_t* dst) const {
    const GatherTable& table = gathered();
    uint32_t pending = 0; // the last `held` bits are not written yet
    unsigned held = 0;
    for (const Step& step : steps_) {
        pending = pending << step.count | table[step.mask][src[step.byte]];
        held += step.count;
        if (held >= 8) {
            held -= 8;
            *dst++ = uint8_t(pending >> held);
        }
    }
    if (held > 0)
        *dst = uint8_t(pending << (8 - held));
}
