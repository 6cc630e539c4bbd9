/*
 * Decodes one sub-block's bit-plane tokens into signed 32-bit coefficients for each band.
 * gatherTokens pulls each band's tokens from the plane store. run zeroes the outputs and calls
 * decodeSubblock, which walks the bands through decodePlanes and nextBand. It then reconstructs
 * each band and copies its region out when the output is not laid out as whole rows. band_, plane_
 * and mask_ carry the current position between these steps, flags_ holds the neighbour state of
 * the band under way, and values_ points each band at either the output or apart_.
 */
#include "mg3_subblock_decoder.h"

#include "mg3_mq_decoder.h"
#include "mg3_plane_store.h"
#include "mg3_status.h"

#include <algorithm>

namespace Quillmark {

namespace {

// Plane p owns bit 31 - p of a coefficient, so plane 31 is the least significant (mask 1) and
// plane 0 would land on the sign bit.
constexpr unsigned kTopPlane = 31;
constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr std::uint32_t kMagnitude = 0x7FFFFFFFu;
// Two flag words around the block keep the neighbour writes at ±1, ±stride and ±stride±1 inside
// flags_ for coefficients on the block's edge.
constexpr std::size_t kBorder = 2;

// Marks the coefficient at flag significant and tells its neighbours; the
// diagonal neighbours only when Diagonals (MQ-coded planes).
template <bool Diagonals>
inline void becomeSignificant(MG3SubblockDecoder::Flags* flag, std::ptrdiff_t stride,
                              std::uint32_t negative) {
    // The neighbours' positive-sign bits sit at 8 to 11, inside the byte (f >> 4) & 0xFF that the
    // decoders use to pick a sign context.
    const std::uint32_t positive = negative ^ 1u;
    flag[0] |= MG3Flag::kSignificant;
    flag[-1] |= MG3Flag::kRight | positive << 8;
    flag[1] |= MG3Flag::kLeft | positive << 9;
    flag[-stride] |= MG3Flag::kBelow | positive << 11;
    flag[stride] |= MG3Flag::kAbove | positive << 10;
    if constexpr (Diagonals) {
        flag[-stride - 1] |= MG3Flag::kBelowRight;
        flag[-stride + 1] |= MG3Flag::kBelowLeft;
        flag[stride - 1] |= MG3Flag::kAboveRight;
        flag[stride + 1] |= MG3Flag::kAboveLeft;
    }
}

// Bits of a raw plane, most significant first; zeros past the token.
class RawBits {
public:
    RawBits(const std::uint8_t* data, std::uint32_t length) : next_(data), end_(data + length) {}

    // Refills a whole byte once the last one is used up; past the end of the data it feeds zero
    // bytes, so a short raw token decodes as zeros.
    std::uint32_t next() {
        if (count_ == 0) {
            current_ = next_ != end_ ? *next_++ : 0u;
            count_ = 8;
        }
        --count_;
        return (current_ >> count_) & 1u;
    }

private:
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uint32_t current_ = 0;
    unsigned count_ = 0;
};

} // namespace

// firstPlane_ starts at 31 and lastPlane_ at 0 so every band counts as empty (last < first) until
// tokens arrive; planeLimit_ is capped at the token list's capacity.
MG3SubblockDecoder::MG3SubblockDecoder(const MG3SubblockGeometry& geometry, std::uint16_t bandCount,
                                       std::vector<std::uint16_t> bandMap)
    : subband_(geometry.subband), subblock_(geometry.subblock), width_(geometry.blockWidth),
      height_(geometry.blockHeight), bands_(bandCount),
      planeLimit_(static_cast<std::uint8_t>(
          std::min<unsigned>(geometry.planeCount, MG3PlaneTokenList::kCapacity))),
      region_(geometry.region), bandMap_(std::move(bandMap)), firstPlane_(bandCount, kTopPlane),
      lastPlane_(bandCount, 0),
      significance_(significanceContexts(orientationOfSubband(geometry.subband))),
      flagStride_(geometry.blockWidth + 2 * kBorder) {
    // A band map of the wrong size is replaced by the identity map.
    if (bandMap_.size() != bands_) {
        bandMap_.resize(bands_);
        for (std::uint16_t b = 0; b < bands_; ++b)
            bandMap_[b] = b;
    }
    // An empty region is rewritten in the 1..0 form on both axes; it stays empty, so decodePlane
    // then skips every scan.
    if (region_.empty())
        region_ = {1, 0, 1, 0};
}

int MG3SubblockDecoder::gatherTokens(MG3PlaneStore& store,
                                     std::vector<MG3PlaneTokenList>& lists) const {
    lists.resize(bands_);
    for (std::uint16_t b = 0; b < bands_; ++b) {
        MG3PlaneTokenList& list = lists[b];
        list.clear();
        MG3PlaneAddress address{subblock_, b, subband_, 0};
        // The first pass finds the last present plane; an absent plane ends the search only after
        // a present one has been seen. Example: planes 0 and 1 absent, 2 and 3 present, 4 absent
        // gives last = 3.
        int last = -1;
        for (unsigned p = 0; p < planeLimit_; ++p) {
            address.plane = static_cast<std::uint8_t>(p);
            bool present = false;
            if (const int status = store.hasToken(address, present); status != MG3Status::ok)
                return status;
            if (present)
                last = static_cast<int>(p);
            else if (last >= 0)
                break;
        }
        // Every plane from 0 to last is fetched, including absent leading ones, so the list is
        // indexed by plane number.
        for (int p = 0; p <= last; ++p) {
            address.plane = static_cast<std::uint8_t>(p);
            MG3PlaneToken token;
            if (const int status = store.fetchToken(address, token); status != MG3Status::ok)
                return status;
            list.accept(static_cast<unsigned>(p), token);
        }
    }
    return MG3Status::ok;
}

void MG3SubblockDecoder::run(const std::vector<MG3PlaneTokenList>& lists,
                             std::int32_t* const* outputs, std::ptrdiff_t sampleStep,
                             std::ptrdiff_t rowStride) {
    // Blocks of whole rows are decoded where they go; others apart.
    const bool inPlace = sampleStep == 1 && rowStride == static_cast<std::ptrdiff_t>(width_);
    values_.assign(bands_, nullptr);
    for (unsigned b = 0; b < bands_; ++b) {
        std::int32_t* out = outputs[bandMap_[b]];
        if (inPlace) {
            std::fill_n(out, std::size_t{width_} * height_, 0);
            values_[b] = reinterpret_cast<std::uint32_t*>(out);
            continue;
        }
        for (std::uint32_t y = 0; y < height_; ++y)
            for (std::uint32_t x = 0; x < width_; ++x)
                out[y * rowStride + x * sampleStep] = 0;
    }
    decodeSubblock(lists);
    for (unsigned b = 0; b < bands_; ++b) {
        // values_ is null here for a band that never reached the decoder, and last < first for a
        // band with no decoded plane; both keep only the zeros written above.
        if (values_[b] == nullptr || lastPlane_[b] < firstPlane_[b])
            continue;
        reconstruct(b);
        if (inPlace)
            continue;
        const std::uint32_t* values = values_[b];
        std::int32_t* out = outputs[bandMap_[b]];
        // Only the decoded region is copied out; the rest of the block keeps its zeros.
        for (std::int32_t y = region_.y0; y <= region_.y1; ++y)
            for (std::int32_t x = region_.x0; x <= region_.x1; ++x)
                out[y * rowStride + x * sampleStep] =
                    static_cast<std::int32_t>(values[std::size_t{width_} * y + x]);
    }
}

// Each new band restarts at the lowest first plane over all bands, never below 1. Example:
// firstPlane_ {5, 3} gives plane_ 3 and mask 0x10000000.
void MG3SubblockDecoder::nextBand() {
    ++band_;
    unsigned lowest = kTopPlane;
    for (unsigned b = 0; b < bands_; ++b)
        lowest = std::min<unsigned>(lowest, firstPlane_[b]);
    plane_ = std::max(lowest, 1u); // plane 0 never carries data
    mask_ = kSignBit >> plane_;
}

// Bands whose lists have no present token keep the empty 31/0 pair.
void MG3SubblockDecoder::decodeSubblock(const std::vector<MG3PlaneTokenList>& lists) {
    for (unsigned b = 0; b < bands_ && b < lists.size(); ++b) {
        if (lists[b].firstPresent() != MG3PlaneTokenList::kNone) {
            firstPlane_[b] = lists[b].firstPresent();
            lastPlane_[b] = lists[b].lastAccepted();
        }
    }
    band_ = 0;
    // Only the first band starts at plane 1; nextBand sets the start for the others.
    plane_ = 1;
    mask_ = kSignBit >> plane_;
    const std::size_t blockArea = std::size_t{width_} * height_;
    for (; band_ < bands_ && band_ < lists.size(); nextBand()) {
        if (lastPlane_[band_] < firstPlane_[band_])
            continue;
        // values_ is sized here as well, in case run did not prepare it.
        if (values_.size() != bands_)
            values_.assign(bands_, nullptr);
        if (values_[band_] == nullptr) {
            // apart_ is allocated once, for all bands, on first need.
            if (apart_.empty())
                apart_.assign(blockArea * bands_, 0);
            values_[band_] = &apart_[blockArea * band_];
        }
        // Significance and neighbour flags are per band, so they are cleared before each band and
        // each band gets a fresh coder.
        flags_.assign(flagStride_ * (height_ + 2 * kBorder), 0);
        MG3MQDecoder decoder;
        decodePlanes(decoder, lists[band_]);
    }
}

void MG3SubblockDecoder::decodePlanes(MG3MQDecoder& decoder, const MG3PlaneTokenList& list) {
    const unsigned first = firstPlane_[band_];
    // Planes above 31 cannot be decoded, so last is capped there.
    const unsigned last = std::min<unsigned>(lastPlane_[band_], kTopPlane);
    int decoded = -1;
    for (; plane_ <= kTopPlane; ++plane_, mask_ >>= 1) {
        // Skipped planes still advance mask_ through the loop header, keeping mask_ at bit 31 -
        // plane_.
        if (plane_ < first || plane_ > last)
            continue;
        const MG3PlaneToken* token = list.token(plane_);
        // The first missing or undecodable token ends the band; later planes are not used.
        if (token == nullptr || !decodePlane(decoder, *token))
            break;
        decoded = static_cast<int>(plane_);
    }
    // Reconstruction rests on the planes actually decoded.
    if (decoded < 0) {
        firstPlane_[band_] = kTopPlane;
        lastPlane_[band_] = 0;
    } else {
        lastPlane_[band_] = static_cast<std::uint8_t>(decoded);
    }
}

bool MG3SubblockDecoder::decodePlane(MG3MQDecoder& decoder, const MG3PlaneToken& token) {
    if (!token.present())
        return false;
    // An empty region counts as decoded without reading the token.
    if (region_.empty())
        return true;
    if (token.raw()) {
        decodeRawPlane(token);
        return true;
    }
    decodeCodedPlane(decoder, token);
    return true;
}

void MG3SubblockDecoder::decodeCodedPlane(MG3MQDecoder& shared, const MG3PlaneToken& token) {
    // A local copy keeps the coder's registers out of memory that the flag
    // and coefficient stores could alias.
    MG3MQDecoder mq = shared;
    // Each plane restarts the coder on its own token bytes; the copy is written back at the end so
    // the caller's decoder holds the state after this plane.
    mq.start(token.data, token.length);
    const std::uint8_t* significance = significance_;
    const std::uint8_t* sign = signContexts();
    const std::uint32_t mask = mask_;
    const auto stride = static_cast<std::ptrdiff_t>(flagStride_);
    std::uint32_t* values = values_[band_];
    for (std::int32_t y = region_.y0; y <= region_.y1; ++y) {
        // The flag pointer is shifted past the border so that its neighbours stay addressable.
        Flags* flag = &flags_[(y + kBorder) * flagStride_ + region_.x0 + kBorder];
        std::uint32_t* value = values + std::size_t{width_} * y + region_.x0;
        for (std::int32_t x = region_.x0; x <= region_.x1; ++x, ++flag, ++value) {
            const std::uint32_t f = *flag;
            if (f & MG3Flag::kSignificant) {
                // An already refined coefficient uses the later context; otherwise any neighbour
                // bit in the low byte picks the neighbour context over the first one.
                const unsigned context = (f & MG3Flag::kRefined) ? kLaterRefinementContext
                                         : (f & 0xFF)            ? kNeighbourRefinementContext
                                                                 : kFirstRefinementContext;
                if (mq.decodeBit(context))
                    *value |= mask;
                *flag = f | MG3Flag::kRefined;
            } else if (mq.decodeBit(significance[f & 0xFF])) {
                // The sign entry's low five bits are the coder context and its top bit flips the
                // decoded bit.
                const std::uint8_t entry = sign[(f >> 4) & 0xFF];
                const std::uint32_t negative = mq.decodeBit(entry & 0x1F) ^ (entry >> 7);
                *value |= mask | negative << 31;
                becomeSignificant<true>(flag, stride, negative);
            }
        }
    }
    shared = mq;
}

// Same raster scan with bits read straight from the token. Refinement uses no context, the sign
// bit is only flipped by the table's top bit, and diagonal neighbours are not marked.
void MG3SubblockDecoder::decodeRawPlane(const MG3PlaneToken& token) {
    RawBits bits(token.data, token.length);
    const std::uint8_t* sign = signContexts();
    const std::uint32_t mask = mask_;
    const auto stride = static_cast<std::ptrdiff_t>(flagStride_);
    std::uint32_t* values = values_[band_];
    for (std::int32_t y = region_.y0; y <= region_.y1; ++y) {
        Flags* flag = &flags_[(y + kBorder) * flagStride_ + region_.x0 + kBorder];
        std::uint32_t* value = values + std::size_t{width_} * y + region_.x0;
        for (std::int32_t x = region_.x0; x <= region_.x1; ++x, ++flag, ++value) {
            const std::uint32_t f = *flag;
            if (f & MG3Flag::kSignificant) {
                if (bits.next())
                    *value |= mask;
                *flag = f | MG3Flag::kRefined;
            } else if (bits.next()) {
                const std::uint32_t negative = bits.next() ^ (sign[(f >> 4) & 0xFF] >> 7);
                *value |= mask | negative << 31;
                becomeSignificant<false>(flag, stride, negative);
            }
        }
    }
}

// Adds half the step of the first plane not decoded, moving each nonzero magnitude towards the
// middle of its interval. Example: last = 29 (mask 4) gives half = 2, so magnitude 4 becomes 6 at
// odd positions and 5 at even ones.
void MG3SubblockDecoder::reconstruct(unsigned band) {
    std::uint32_t* values = values_[band];
    const unsigned last = lastPlane_[band];
    // When plane 31 was decoded, nothing is left to round, so half stays 0.
    const std::uint32_t half = last < kTopPlane ? std::uint32_t{1} << (30 - last) : 0;
    for (std::int32_t y = region_.y0; y <= region_.y1; ++y)
        for (std::int32_t x = region_.x0; x <= region_.x1; ++x) {
            std::uint32_t& v = values[std::size_t{width_} * y + x];
            std::uint32_t magnitude = v & kMagnitude;
            if (magnitude != 0 && half != 0) {
                // Parity of the row-major position alternates between adding half and half - 1.
                const bool odd = ((std::uint64_t{width_} * y + x) & 1u) != 0;
                magnitude += odd ? half : half - 1;
            }
            // Negated through 64 bits so that magnitudes up to 0x7FFFFFFF convert to two's
            // complement without signed overflow.
            v = (v & kSignBit) ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(magnitude))
                               : magnitude;
        }
}

} // namespace Quillmark
