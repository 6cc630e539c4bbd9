/*
 * Decodes one band's bit-planes the plain way, to check the reader against. referenceDecodeBand
 * picks the run of planes, then scans the region in raster order once per plane, reading bits from
 * a ReferenceMqDecoder or a RawReader according to the token. It updates BlockState significance
 * and signs and ORs each plane's bit into the magnitudes, and finally adds a rounding offset below
 * the last plane. The MQ decoder is re-initialised for each MQ token, but its context states run
 * on from plane to plane.
 */
#include "reference_plane_decoder.h"

#include "mq_encoder.h"
#include "plane_contexts.h"

namespace mg3test {

namespace {

// The MQ decoder, one bit of renormalisation at a time, with the contexts'
// states carried from plane to plane of the band.
class ReferenceMqDecoder {
public:
    static constexpr unsigned kContexts = 19;

    // Contexts start in the same states as the encoder's, each with more probable symbol 0.
    ReferenceMqDecoder() {
        for (unsigned cx = 0; cx < kContexts; ++cx) {
            index_[cx] = initialContextState(cx);
            mps_[cx] = 0;
        }
    }

    // Copies the token because byteAt extends it with fill bytes. The 7-bit shift leaves ct_ at 1
    // or 0, depending on whether bytein met a 0xFF.
    void initdec(const std::vector<std::uint8_t>& data) {
        bytes_ = data;
        bp_ = 0;
        c_ = std::uint32_t{byteAt(0)} << 16;
        bytein();
        c_ <<= 7;
        ct_ -= 7;
        a_ = 0x8000;
    }

    // Subtracts Qe from A first; the upper half of C then decides between the MPS and LPS paths,
    // each with the conditional exchange.
    unsigned decode(unsigned cx) {
        const QeEntry& e = qeEntry(index_[cx]);
        unsigned d;
        a_ -= e.qe;
        if ((c_ >> 16) < e.qe) {
            // LPS_EXCHANGE
            if (a_ < e.qe) {
                d = mps_[cx];
                index_[cx] = e.nmps;
            } else {
                d = 1 - mps_[cx];
                if (e.switchMps)
                    mps_[cx] = 1 - mps_[cx];
                index_[cx] = e.nlps;
            }
            a_ = e.qe;
            renormd();
            return d;
        }
        c_ -= e.qe << 16;
        // A still at least 0x8000 means an MPS with no state change and no renormalisation.
        if (a_ & 0x8000)
            return mps_[cx];
        // MPS_EXCHANGE
        if (a_ < e.qe) {
            d = 1 - mps_[cx];
            if (e.switchMps)
                mps_[cx] = 1 - mps_[cx];
            index_[cx] = e.nlps;
        } else {
            d = mps_[cx];
            index_[cx] = e.nmps;
        }
        renormd();
        return d;
    }

private:
    // The byte at position i of the token and of the fill after it.
    std::uint32_t byteAt(std::size_t i) {
        // Past the end the fill alternates: 0xFF after any other byte (or an empty token), 0x7F
        // after a 0xFF. Token {0x12} reads on as 0xFF, 0x7F, 0xFF…
        while (i >= bytes_.size())
            bytes_.push_back(!bytes_.empty() && bytes_.back() == 0xFF ? 0x7F : 0xFF);
        return bytes_[i];
    }
    void bytein() {
        // After 0xFF the next byte holds only 7 bits, the stuffed bit, so it is shifted by 9 and
        // ct_ is 7.
        if (byteAt(bp_) == 0xFF) {
            ++bp_;
            c_ += byteAt(bp_) << 9;
            ct_ = 7;
        } else {
            ++bp_;
            c_ += byteAt(bp_) << 8;
            ct_ = 8;
        }
    }
    void renormd() {
        // Doubles A and C until bit 15 of A is set, fetching a byte whenever ct_ runs out.
        do {
            if (ct_ == 0)
                bytein();
            a_ <<= 1;
            c_ <<= 1;
            --ct_;
        } while ((a_ & 0x8000) == 0);
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t bp_ = 0;
    std::uint32_t a_ = 0, c_ = 0;
    int ct_ = 0;
    unsigned index_[kContexts];
    unsigned mps_[kContexts];
};

class RawReader {
public:
    explicit RawReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    // Reads bits most significant first and returns 0 past the last byte.
    unsigned next() {
        const std::size_t byte = position_ / 8;
        const unsigned bit = byte < bytes_.size() ? (bytes_[byte] >> (7 - position_ % 8)) & 1u : 0;
        ++position_;
        return bit;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t position_ = 0;
};

} // namespace

std::vector<std::int32_t>
referenceDecodeBand(const std::vector<std::optional<PlaneTokenSpec>>& tokens, int width, int height,
                    unsigned subband, const CodedRegion& region) {
    // Plane p sets bit 31 - p of a magnitude, so plane 1 is bit 30.
    std::vector<std::uint32_t> magnitude(std::size_t(width) * height, 0);
    // Only the consecutive run from the first present token is decoded: tokens [none, A, A, none,
    // A] give planes 1 and 2. With no token present, first equals tokens.size() and the loop never
    // runs.
    unsigned first = 0;
    while (first < tokens.size() && !tokens[first])
        ++first;
    unsigned last = first;
    while (last + 1 < tokens.size() && tokens[last + 1])
        ++last;
    BlockState state(width, height);
    ReferenceMqDecoder mq;
    unsigned decodedTo = 0;
    // Plane 0 is skipped even when present.
    for (unsigned p = first < 1 ? 1 : first; p <= last && p < tokens.size(); ++p) {
        const PlaneTokenSpec& token = *tokens[p];
        const std::uint32_t bitOfPlane = std::uint32_t{1} << (31 - p);
        RawReader raw(token.data);
        if (!token.raw)
            mq.initdec(token.data);
        // A raw token reads bits in order and ignores the context.
        auto next = [&](unsigned context) { return token.raw ? raw.next() : mq.decode(context); };
        for (int y = region.y0; y <= region.y1; ++y)
            for (int x = region.x0; x <= region.x1; ++x) {
                Coefficient& c = state.at(x, y);
                const int h = state.horizontal(x, y), v = state.vertical(x, y),
                          d = state.diagonals(x, y);
                std::uint32_t& m = magnitude[std::size_t(y) * width + x];
                if (c.significant) {
                    // The refinement context uses the neighbour count before this plane's changes
                    // at this position.
                    if (next(refinementContext(c, h + v + d)))
                        m |= bitOfPlane;
                    // Set after the first refinement, so later planes use context 16.
                    c.refined = true;
                    continue;
                }
                // A 0 leaves the coefficient insignificant for this plane.
                if (!next(zeroContext(h, v, d, subband)))
                    continue;
                unsigned context = 0, flip = 0;
                signContext(state.horizontalSign(x, y), state.verticalSign(x, y), context, flip);
                m |= bitOfPlane;
                c.significant = true;
                // The sign is the decoded bit XOR flip.
                c.negative = (next(context) ^ flip) != 0;
                // Significance found in a raw plane is left out of later diagonal counts.
                c.seenDiagonally = !token.raw;
            }
        decodedTo = p;
    }
    std::vector<std::int32_t> out(magnitude.size(), 0);
    for (int y = region.y0; y <= region.y1; ++y)
        for (int x = region.x0; x <= region.x1; ++x) {
            const std::size_t q = std::size_t(y) * width + x;
            std::uint32_t m = magnitude[q];
            // Adds the midpoint below the last decoded plane, half - 1 at even indices and half at
            // odd. With decodedTo 28 and m = 8, half is 4, giving 11 or 12. Nothing is added when
            // no plane was decoded.
            if (m != 0 && decodedTo > 0 && decodedTo < 31) {
                const std::uint32_t half = std::uint32_t{1} << (30 - decodedTo);
                m += (q & 1) ? half : half - 1;
            }
            const auto value = static_cast<std::int32_t>(m);
            // The sign is applied to the reconstructed magnitude; outside the region the value
            // stays 0.
            out[q] = state.at(x, y).negative ? -value : value;
        }
    return out;
}

} // namespace mg3test
