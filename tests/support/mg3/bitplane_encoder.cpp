/*
 * Encodes coefficient bit-planes in the order a single raster scan per plane decodes them, and
 * predicts the value a reader rebuilds from a truncated set of planes. encodeBand keeps one
 * BlockState over all planes, so significance, signs and neighbour counts found in one plane shape
 * the contexts of the next. Each plane is coded either through an MqEncoder that is restarted and
 * flushed per plane, or packed as plain bits by BitWriter. firstPlaneOf gives the first plane
 * worth coding, and reconstructed gives the rounded magnitude a reader returns.
 */
#include "bitplane_encoder.h"

#include "mq_encoder.h"
#include "plane_contexts.h"

#include <cstdlib>

namespace mg3test {

namespace {

// Packs bits most significant first; a fresh zero byte starts every eighth bit, so the last byte
// is padded with zero bits. For example, bits 1, 0, 1 give the single byte 0xA0.
class BitWriter {
public:
    void put(unsigned bit) {
        if (count_ == 0)
            bytes_.push_back(0);
        if (bit)
            bytes_.back() |= static_cast<std::uint8_t>(0x80u >> count_);
        count_ = (count_ + 1) % 8;
    }
    // Returns a copy, so the writer stays usable.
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
    // Indexed by plane number; planes below firstPlane stay nullopt.
    std::vector<std::optional<PlaneTokenSpec>> tokens(lastPlane + 1);
    BlockState state(width, height);
    MqEncoder mq;
    for (unsigned p = firstPlane; p <= lastPlane; ++p) {
        // Bit p of rawPlanes chooses plain bits for plane p.
        const bool raw = (rawPlanes >> p & 1u) != 0;
        // Plane 0 is bit 31; plane 24 reads bit 7, the 128s.
        const unsigned shift = 31 - p;
        BitWriter bits;
        // Each plane's token is a separate codeword, so the coder is restarted here and flushed
        // after the scan.
        mq.restart();
        // Sends every decision through one path; raw planes drop the context.
        auto code = [&](unsigned bit, unsigned context) {
            if (raw)
                bits.put(bit);
            else
                mq.encode(bit, context);
        };
        for (int y = region.y0; y <= region.y1; ++y)
            for (int x = region.x0; x <= region.x1; ++x) {
                // Coefficients and state are in full block coordinates; only the region is
                // visited.
                const std::int32_t value = coefficients[y * width + x];
                const std::uint32_t magnitude = static_cast<std::uint32_t>(std::abs(value));
                const unsigned bit = (magnitude >> shift) & 1u;
                Coefficient& c = state.at(x, y);
                // Neighbour counts are taken before this coefficient changes, so a change made now
                // affects only the coefficients scanned after it.
                const int h = state.horizontal(x, y), v = state.vertical(x, y),
                          d = state.diagonals(x, y);
                if (c.significant) {
                    // A coefficient that became significant in an earlier plane gets exactly one
                    // refinement bit; refined is set afterwards, so refinementContext still sees
                    // the state before this plane.
                    code(bit, refinementContext(c, h + v + d));
                    c.refined = true;
                    continue;
                }
                code(bit, zeroContext(h, v, d, subband));
                // An insignificant zero bit ends this coefficient's decisions for the plane.
                if (!bit)
                    continue;
                unsigned context = 0, flip = 0;
                signContext(state.horizontalSign(x, y), state.verticalSign(x, y), context, flip);
                const unsigned negative = value < 0 ? 1 : 0;
                // The stored sign bit is the sign XOR the predicted flip, under the sign context.
                code(negative ^ flip, context);
                c.significant = true;
                c.negative = negative != 0;
                // Set only on MQ-coded planes; raw planes leave it false.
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
    // OR-ing has the same top bit as the largest magnitude: 5 and 12 give 13, top bit 3, so plane
    // 28.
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
    // Keeps bits 31 down to 31 - lastPlane; with lastPlane 31 the mask is all ones and nothing is
    // dropped.
    const std::uint32_t keep = ~((std::uint32_t{1} << (31 - lastPlane)) - 1);
    std::uint32_t magnitude = static_cast<std::uint32_t>(std::abs(value)) & keep;
    if (magnitude != 0 && lastPlane < 31) {
        const std::uint32_t half = std::uint32_t{1} << (30 - lastPlane);
        // Adds about half of the dropped range, one less at even q. With lastPlane 29, 7 becomes
        // 4, then 5 at even q and 6 at odd q.
        magnitude += (q & 1) ? half : half - 1;
    }
    const auto m = static_cast<std::int32_t>(magnitude);
    // A magnitude truncated to zero returns 0 whatever the sign.
    return value < 0 && magnitude != 0 ? -m : m;
}

} // namespace mg3test
