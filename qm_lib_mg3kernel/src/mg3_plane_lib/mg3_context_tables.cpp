/*
 * Builds, at compile time, the tables that turn a coefficient's neighbour bits into MQ contexts.
 * There are three significance tables, one per orientation, indexed by the low eight flag bits,
 * and one sign table indexed by flag bits 4 to 11. orientationOfSubband picks the significance
 * table for a subband. The accessors return pointers into static arrays that stay valid for the
 * whole program.
 */
#include "mg3_context_tables.h"

#include <array>

namespace Quillmark {

namespace {

using Table = std::array<std::uint8_t, 256>;

constexpr unsigned bit(unsigned value, unsigned n) {
    return (value >> n) & 1u;
}

// H, V and D: significant horizontal, vertical and diagonal neighbours.
constexpr std::uint8_t lowHighContext(unsigned h, unsigned v, unsigned d) {
    // Example: two significant horizontal neighbours give 8 whatever else is set; one horizontal,
    // no vertical and one diagonal give 6.
    if (h == 2)
        return 8;
    if (h == 1)
        return v >= 1 ? 7 : (d >= 1 ? 6 : 5);
    if (v == 2)
        return 4;
    if (v == 1)
        return 3;
    return d >= 2 ? 2 : static_cast<std::uint8_t>(d);
}

constexpr std::uint8_t highHighContext(unsigned h, unsigned v, unsigned d) {
    const unsigned hv = h + v;
    // Diagonals rank first here: d = 1 with h + v = 1 gives 4, and no significant neighbour at all
    // gives 0.
    if (d >= 3)
        return 8;
    if (d == 2)
        return hv >= 1 ? 7 : 6;
    if (d == 1)
        return hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
    return hv >= 2 ? 2 : static_cast<std::uint8_t>(hv);
}

constexpr Table makeSignificance(MG3Orientation orientation) {
    Table table{};
    for (unsigned f = 0; f < 256; ++f) {
        // The bits follow MG3Flag: 0-3 are the diagonals, 4-5 are right and left, and 6-7 are
        // above and below.
        const unsigned d = bit(f, 0) + bit(f, 1) + bit(f, 2) + bit(f, 3);
        const unsigned h = bit(f, 4) + bit(f, 5);
        const unsigned v = bit(f, 6) + bit(f, 7);
        switch (orientation) {
        case MG3Orientation::lowHigh:
            table[f] = lowHighContext(h, v, d);
            break;
        case MG3Orientation::highLow:
            // High-pass in x swaps the roles of the horizontal and vertical counts in the same
            // rules.
            table[f] = lowHighContext(v, h, d);
            break;
        case MG3Orientation::highHigh:
            table[f] = highHighContext(h, v, d);
            break;
        }
    }
    return table;
}

// +1 for a significant positive neighbour, -1 for a significant negative one.
constexpr int contribution(unsigned index, unsigned neighbour) {
    if (!bit(index, neighbour))
        return 0;
    return bit(index, neighbour + 4) ? 1 : -1;
}

constexpr int limit(int value) {
    return value > 1 ? 1 : (value < -1 ? -1 : value);
}

constexpr Table makeSign() {
    Table table{};
    for (unsigned i = 0; i < 256; ++i) {
        // Index bits 0-3: right, left, above, below significant; 4-7 positive.
        int h = limit(contribution(i, 0) + contribution(i, 1));
        int v = limit(contribution(i, 2) + contribution(i, 3));
        unsigned flip = 0;
        if (h < 0 || (h == 0 && v < 0)) {
            flip = 1;
            h = -h;
            v = -v;
        }
        // After the flip, h = 0 leaves v at 0 or 1 (contexts 9, 10), and h = 1 leaves v at -1, 0
        // or 1. With h = 1 the unsigned cast of -1 wraps and the sum comes to 11. Example: a
        // positive right neighbour and a negative upper one give context 11 unflipped. A lone
        // negative left neighbour flips to context 12 with bit 7 set.
        const unsigned context =
            h == 0 ? 9 + static_cast<unsigned>(v) : 12 + static_cast<unsigned>(v);
        table[i] = static_cast<std::uint8_t>(context | flip << 7);
    }
    return table;
}

constexpr Table kLowHigh = makeSignificance(MG3Orientation::lowHigh);
constexpr Table kHighLow = makeSignificance(MG3Orientation::highLow);
constexpr Table kHighHigh = makeSignificance(MG3Orientation::highHigh);
constexpr Table kSign = makeSign();

} // namespace

MG3Orientation orientationOfSubband(unsigned subband) {
    if (subband == 0)
        return MG3Orientation::lowHigh;
    // Example: subbands 1 and 3 give lowHigh, 2 gives highLow and 4 gives highHigh, and the
    // pattern repeats every four.
    switch ((subband - 1) % 4) {
    case 1:
        return MG3Orientation::highLow;
    case 3:
        return MG3Orientation::highHigh;
    default:
        return MG3Orientation::lowHigh;
    }
}

const std::uint8_t* significanceContexts(MG3Orientation orientation) {
    switch (orientation) {
    case MG3Orientation::highLow:
        return kHighLow.data();
    case MG3Orientation::highHigh:
        return kHighHigh.data();
    default:
        return kLowHigh.data();
    }
}

const std::uint8_t* signContexts() {
    return kSign.data();
}

} // namespace Quillmark
