#include "bitplane_encoder.h"

#include "mq_encoder.h"

#include <cstdlib>

namespace mg3test {

namespace {

// Per coefficient state of the scan, kept as plain facts about neighbours.
struct Coefficient {
    bool significant = false;
    bool negative = false;
    bool refined = false;
    bool seenDiagonally = false; // became significant in an MQ-coded plane
};

class BlockState {
public:
    BlockState(int width, int height) : width_(width), height_(height), cells_(width * height) {}

    Coefficient& at(int x, int y) { return cells_[y * width_ + x]; }
    const Coefficient* neighbour(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return nullptr;
        return &cells_[y * width_ + x];
    }
    int significant(int x, int y) const {
        const Coefficient* c = neighbour(x, y);
        return c != nullptr && c->significant ? 1 : 0;
    }
    int diagonal(int x, int y) const {
        const Coefficient* c = neighbour(x, y);
        return c != nullptr && c->significant && c->seenDiagonally ? 1 : 0;
    }
    // +1 significant positive, -1 significant negative, 0 otherwise.
    int signOf(int x, int y) const {
        const Coefficient* c = neighbour(x, y);
        if (c == nullptr || !c->significant)
            return 0;
        return c->negative ? -1 : 1;
    }

private:
    int width_, height_;
    std::vector<Coefficient> cells_;
};

// Zero-coding contexts of JPEG 2000 Part 1, Table D.1.
unsigned zeroContext(int h, int v, int d, unsigned subband) {
    const unsigned position = subband == 0 ? 0 : (subband - 1) % 4;
    if (position == 1) { // high-pass in x: H and V exchanged
        const int t = h;
        h = v;
        v = t;
    }
    if (position == 3) {
        const int hv = h + v;
        if (d >= 3)
            return 8;
        if (d == 2)
            return hv >= 1 ? 7 : 6;
        if (d == 1)
            return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
        return hv >= 2 ? 2 : static_cast<unsigned>(hv);
    }
    if (h == 2)
        return 8;
    if (h == 1)
        return v >= 1 ? 7 : d >= 1 ? 6 : 5;
    if (v == 2)
        return 4;
    if (v == 1)
        return 3;
    return d >= 2 ? 2 : static_cast<unsigned>(d);
}

// Sign contexts of Table D.3: the context and the bit the sign is XORed with.
void signContext(int h, int v, unsigned& context, unsigned& flip) {
    h = h > 1 ? 1 : h < -1 ? -1 : h;
    v = v > 1 ? 1 : v < -1 ? -1 : v;
    static const unsigned contexts[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
    static const unsigned flips[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 0}};
    context = contexts[h + 1][v + 1];
    flip = flips[h + 1][v + 1];
}

class BitWriter {
public:
    void put(unsigned bit) {
        if (count_ == 0)
            bytes_.push_back(0);
        if (bit)
            bytes_.back() |= static_cast<std::uint8_t>(0x80u >> count_);
        count_ = (count_ + 1) % 8;
    }
    std::vector<std::uint8_t> bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    unsigned count_ = 0;
};

} // namespace

std::vector<std::optional<PlaneTokenSpec>> encodeBand(const std::vector<std::int32_t>& coefficients,
                                                      int width, int height, unsigned subband,
                                                      const CodedRegion& region,
                                                      unsigned firstPlane, unsigned lastPlane,
                                                      std::uint32_t rawPlanes) {
    std::vector<std::optional<PlaneTokenSpec>> tokens(lastPlane + 1);
    BlockState state(width, height);
    MqEncoder mq;
    for (unsigned p = firstPlane; p <= lastPlane; ++p) {
        const bool raw = (rawPlanes >> p & 1u) != 0;
        const unsigned shift = 31 - p;
        BitWriter bits;
        mq.restart();
        auto code = [&](unsigned bit, unsigned context) {
            if (raw)
                bits.put(bit);
            else
                mq.encode(bit, context);
        };
        for (int y = region.y0; y <= region.y1; ++y)
            for (int x = region.x0; x <= region.x1; ++x) {
                const std::int32_t value = coefficients[y * width + x];
                const std::uint32_t magnitude = static_cast<std::uint32_t>(std::abs(value));
                const unsigned bit = (magnitude >> shift) & 1u;
                Coefficient& c = state.at(x, y);
                const int h = state.significant(x - 1, y) + state.significant(x + 1, y);
                const int v = state.significant(x, y - 1) + state.significant(x, y + 1);
                const int d = state.diagonal(x - 1, y - 1) + state.diagonal(x + 1, y - 1) +
                              state.diagonal(x - 1, y + 1) + state.diagonal(x + 1, y + 1);
                if (c.significant) {
                    code(bit, c.refined ? 16 : (h + v + d > 0 ? 15 : 14));
                    c.refined = true;
                    continue;
                }
                code(bit, zeroContext(h, v, d, subband));
                if (!bit)
                    continue;
                unsigned context = 0, flip = 0;
                signContext(state.signOf(x - 1, y) + state.signOf(x + 1, y),
                            state.signOf(x, y - 1) + state.signOf(x, y + 1), context, flip);
                const unsigned negative = value < 0 ? 1 : 0;
                code(negative ^ flip, context);
                c.significant = true;
                c.negative = negative != 0;
                c.seenDiagonally = !raw;
            }
        PlaneTokenSpec token;
        token.raw = raw;
        token.data = raw ? bits.bytes() : mq.flush();
        tokens[p] = token;
    }
    return tokens;
}

unsigned firstPlaneOf(const std::vector<std::int32_t>& coefficients) {
    std::uint32_t largest = 0;
    for (std::int32_t v : coefficients)
        largest |= static_cast<std::uint32_t>(std::abs(v));
    if (largest == 0)
        return 0;
    unsigned top = 31;
    while (!(largest >> top & 1u))
        --top;
    return 31 - top;
}

std::int32_t reconstructed(std::int32_t value, unsigned lastPlane, std::uint64_t q) {
    const std::uint32_t keep = ~((std::uint32_t{1} << (31 - lastPlane)) - 1);
    std::uint32_t magnitude = static_cast<std::uint32_t>(std::abs(value)) & keep;
    if (magnitude != 0 && lastPlane < 31) {
        const std::uint32_t half = std::uint32_t{1} << (30 - lastPlane);
        magnitude += (q & 1) ? half : half - 1;
    }
    const auto m = static_cast<std::int32_t>(magnitude);
    return value < 0 && magnitude != 0 ? -m : m;
}

} // namespace mg3test
