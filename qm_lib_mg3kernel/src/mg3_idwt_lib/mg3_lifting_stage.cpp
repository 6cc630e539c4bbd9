/*
 * Runs one level of the reversible 5/3 inverse wavelet, one row at a time. Each output row begins
 * with low-y rows and high-y rows. The low-y rows come from the coarser stage or subband 0, with
 * the correction and high-x subbands added, and the high-y rows come from DecodeBase. These rows
 * are scattered into interleaved slots and finished vertically. Each output row is then finished
 * horizontally by synthesizeLine. Low-pass rows must be asked for in increasing order, each once;
 * two even slots and a ring of three high slots keep the rows still needed. The column range is
 * widened by interleavedColumns so that the positions left unfinished beside its borders fall
 * outside the output columns.
 */
#include "mg3_lifting_stage.h"

#include "mg3_decode_base.h"
#include "mg3_status.h"

#include <algorithm>

namespace Quillmark {

namespace {

// Sums and differences wrap as 32-bit values: damaged coefficients give
// wrong samples, never undefined arithmetic.
inline std::int32_t plus(std::int32_t a, std::int32_t b) {
    // Unsigned addition wraps modulo 2^32, so a sum such as 0x7fffffff + 1 becomes INT32_MIN
    // instead of overflowing.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t minus(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

} // namespace

void synthesizeLine(std::int32_t* x, std::int64_t lo, std::int64_t hi, std::int64_t n) {
    // A line of fewer than two positions, or a range of one position, leaves nothing to lift.
    if (n < 2 || hi <= lo)
        return;
    // Maps a line position to its index in x, since x holds only positions lo..hi.
    auto at = [&](std::int64_t p) -> std::int32_t& { return x[p - lo]; };
    // Update: even positions from their odd neighbours.
    if (lo == 0)
        at(0) = minus(at(0), halfToEven4(plus(at(1), at(1))));
    // Gives the first even position after lo: lo 3 gives 4, lo 4 gives 6. An even lo above 0 has
    // no left neighbour in x, so it is left as it is; the loop also needs p + 1 inside the range.
    const std::int64_t evenFirst = (lo + 1) + ((lo + 1) & 1);
    for (std::int64_t p = evenFirst; p + 1 <= hi; p += 2)
        at(p) = minus(at(p), halfToEven4(plus(at(p - 1), at(p + 1))));
    // An even last position of the line mirrors its left neighbour, so both terms are position n -
    // 2.
    if (hi == n - 1 && (hi & 1) == 0 && hi - 1 >= lo)
        at(hi) = minus(at(hi), halfToEven4(plus(at(hi - 1), at(hi - 1))));
    // Predict: odd positions from their updated even neighbours.
    const std::int64_t oddFirst = (lo + 1) | 1;
    // Odd positions after lo are predicted from the even neighbours updated above. With the range
    // 3..7 of n = 9, position 5 is finished from 4 and 6, and positions 4 and 6 were updated from
    // 3, 5 and 7. Positions 3 and 7 lack a neighbour and stay unfinished.
    for (std::int64_t p = oddFirst; p + 1 <= hi; p += 2)
        at(p) = plus(at(p), halfToEven2(plus(at(p - 1), at(p + 1))));
    // An odd last position of the line has position n - 2 as both of its neighbours.
    if (hi == n - 1 && (hi & 1) == 1 && hi - 1 >= lo)
        at(hi) = plus(at(hi), halfToEven2(plus(at(hi - 1), at(hi - 1))));
}

MG3Span interleavedColumns(const MG3Span& columns, std::int64_t width) {
    // Widens the output columns by one position on each side, rounded out to odd borders, so every
    // output position has both neighbours for both lifting steps. Columns 4..5 and columns 5..5
    // both give 3..7, and the clipping keeps the span inside 0..width - 1.
    const std::int64_t h = columns.first - (columns.first & 1) - 1;
    const std::int64_t g = columns.last + 1 + (columns.last & 1);
    return {std::max<std::int64_t>(h, 0), std::min<std::int64_t>(g, width - 1)};
}

// Low-pass sample k sits at position 2k, so the range 3..7 gives low columns 2..3 (positions 4 and
// 6).
MG3Span lowColumns(const MG3Span& interleaved) {
    return {(interleaved.first + 1) / 2, interleaved.last / 2};
}

// High-pass sample k sits at position 2k + 1, so the range 3..7 gives high columns 1..3 (positions
// 3, 5 and 7).
MG3Span highColumns(const MG3Span& interleaved) {
    if (interleaved.last < 1)
        return {}; // a level one column wide has no high-pass column
    return {interleaved.first / 2, (interleaved.last - 1) / 2};
}

// loadedHigh_ starts one before the first high-y row that the first output row reads. For example,
// output row 5 reads even row 2, which needs high rows 1 and 2, so loadedHigh_ starts at 0. rows_
// holds kSlots rows of length_ samples per band.
MG3LiftingStage::MG3LiftingStage(DecodeBase& base, std::uint16_t bands,
                                 const MG3StageGeometry& geometry, MG3RowSource* coarser)
    : base_(base), bands_(bands), g_(geometry), coarser_(coarser),
      range_(interleavedColumns(geometry.columns, geometry.width)), low_(lowColumns(range_)),
      high_(highColumns(range_)), length_(static_cast<std::size_t>(range_.last - range_.first + 1)),
      rows_(length_ * kSlots * bands), in_(bands), nextOut_(geometry.firstRow),
      nextLow_(geometry.firstRow / 2),
      loadedHigh_(std::max<std::int64_t>(geometry.firstRow / 2 - 1, 0) - 1) {}

// Writes columns span of one subband row to every second slot index, starting at 2 x span.first +
// parity; add sums into the slot instead of overwriting it. The rows from getRows are used at
// once, before a later getRows call can replace them.
int MG3LiftingStage::scatter(unsigned subband, std::int64_t row, const MG3Span& span,
                             std::int64_t parity, unsigned slotIndex, bool add) {
    if (span.empty())
        return MG3Status::ok;
    if (const int status = base_.getRows(in_.data(), subband, static_cast<std::uint32_t>(row),
                                         static_cast<std::uint32_t>(span.first),
                                         static_cast<std::uint32_t>(span.last));
        status != MG3Status::ok)
        return status;
    if (in_[0] == nullptr)
        return MG3Status::ok; // a subband the image does not have
    // For example, low span 2..3 in range 3..7 starts at index 1 (position 4), and high span 1..3
    // with parity 1 starts at index 0 (position 3).
    const std::int64_t start = 2 * span.first + parity - range_.first;
    const std::int64_t count = span.last - span.first + 1;
    for (std::uint16_t b = 0; b < bands_; ++b) {
        std::int32_t* out = slot(slotIndex, b) + start;
        const std::int32_t* in = in_[b];
        if (add)
            for (std::int64_t i = 0; i < count; ++i)
                out[2 * i] = plus(out[2 * i], in[i]);
        else
            for (std::int64_t i = 0; i < count; ++i)
                out[2 * i] = in[i];
    }
    return MG3Status::ok;
}

// Fills low-y row n: the even positions get the approximation plus the correction subband, and the
// odd positions get the high-x subband. Rows must come strictly in order and each only once; any
// other n returns unexpected.
int MG3LiftingStage::loadLow(std::int64_t n, unsigned slotIndex) {
    if (n != nextLow_)
        return MG3Status::unexpected;
    ++nextLow_;
    if (coarser_ != nullptr) {
        if (const int status = coarser_->nextRow(in_.data()); status != MG3Status::ok)
            return status;
        // As MG3LineSynthesis builds the stages, the coarser stage's columns equal low_, so each
        // of its rows has exactly count samples.
        const std::int64_t start = 2 * low_.first - range_.first;
        const std::int64_t count = low_.last - low_.first + 1;
        for (std::uint16_t b = 0; b < bands_; ++b) {
            std::int32_t* out = slot(slotIndex, b) + start;
            for (std::int64_t i = 0; i < count; ++i)
                out[2 * i] = in_[b][i];
        }
    } else if (const int status = scatter(0, n, low_, 0, slotIndex, false);
               status != MG3Status::ok) {
        return status;
    }
    if (const int status = scatter(g_.correction, n, low_, 0, slotIndex, true);
        status != MG3Status::ok)
        return status;
    return scatter(g_.highX, n, high_, 1, slotIndex, false);
}

// Fills high-y row m: low-x-high-y samples go to the even positions and high-xy samples to the odd
// positions.
int MG3LiftingStage::loadHigh(std::int64_t m, unsigned slotIndex) {
    if (const int status = scatter(g_.highY, m, low_, 0, slotIndex, false); status != MG3Status::ok)
        return status;
    return scatter(g_.highXY, m, high_, 1, slotIndex, false);
}

// High-y rows sit in a ring of three slots chosen by m % 3, which hold rows loadedHigh_ -
// 2..loadedHigh_. An older row has been overwritten and returns unexpected; newer rows are loaded
// in order up to m.
int MG3LiftingStage::highRow(std::int64_t m, unsigned& slotIndex) {
    if (m < loadedHigh_ - 2)
        return MG3Status::unexpected;
    while (loadedHigh_ < m) {
        ++loadedHigh_;
        if (const int status = loadHigh(loadedHigh_, kHigh + loadedHigh_ % 3);
            status != MG3Status::ok)
            return status;
    }
    slotIndex = kHigh + static_cast<unsigned>(m % 3);
    return MG3Status::ok;
}

// Even row n goes to slot n % 2, so rows n and n + 1 are held together, as an odd output row needs
// both. evenHeld_ lets a row used by two output rows be loaded and lifted only once.
int MG3LiftingStage::evenRow(std::int64_t n, unsigned& slotIndex) {
    slotIndex = kEven + static_cast<unsigned>(n % 2);
    if (evenHeld_[n % 2] == n)
        return MG3Status::ok;
    // The slot is cleared before loading so that a failed load leaves no slot marked as holding a
    // half-built row.
    evenHeld_[n % 2] = -1;
    if (const int status = loadLow(n, slotIndex); status != MG3Status::ok)
        return status;
    // A level one row high has only its low-pass row, so there is nothing to lift vertically.
    if (g_.height > 1) {
        // x[2n] -= rhe((x[2n-1] + x[2n+1]) / 4), mirrored at the top and bottom.
        unsigned above = 0, below = 0;
        // The neighbours of row 2n are high rows n - 1 and n. At n = 0 the mirror makes position
        // -1 equal position 1, which is high row 0.
        if (const int status = highRow(n == 0 ? 0 : n - 1, above); status != MG3Status::ok)
            return status;
        if (2 * n + 1 < g_.height) {
            if (const int status = highRow(n, below); status != MG3Status::ok)
                return status;
        } else {
            // When 2n is the last row, position 2n + 1 mirrors to 2n - 1, which is high row n - 1.
            below = above;
        }
        for (std::uint16_t b = 0; b < bands_; ++b) {
            std::int32_t* e = slot(slotIndex, b);
            const std::int32_t* u = slot(above, b);
            const std::int32_t* d = slot(below, b);
            for (std::size_t i = 0; i < length_; ++i)
                e[i] = minus(e[i], halfToEven4(plus(u[i], d[i])));
        }
    }
    evenHeld_[n % 2] = n;
    return MG3Status::ok;
}

// Output row r is even row r / 2 when r is even. When r is odd, it is high row r / 2 predicted
// from even rows r / 2 and r / 2 + 1. The row is built in slot kOut, so the even slots keep their
// vertical values for the next output row, and it is then lifted horizontally in place.
int MG3LiftingStage::nextRow(const std::int32_t** rows) {
    const std::int64_t r = nextOut_;
    if (r >= g_.height)
        return MG3Status::notFound;
    const std::int64_t n = r / 2;
    unsigned even = 0;
    if (const int status = evenRow(n, even); status != MG3Status::ok)
        return status;
    if ((r & 1) == 0) {
        for (std::uint16_t b = 0; b < bands_; ++b)
            std::copy_n(slot(even, b), length_, slot(kOut, b));
    } else {
        // x[2n+1] += rhe((x[2n] + x[2n+2]) / 2), mirrored at the bottom.
        unsigned high = 0, next = even;
        if (const int status = highRow(n, high); status != MG3Status::ok)
            return status;
        // When 2n + 1 is the last row, position 2n + 2 mirrors to 2n, so next stays even row n.
        if (2 * n + 2 < g_.height)
            if (const int status = evenRow(n + 1, next); status != MG3Status::ok)
                return status;
        for (std::uint16_t b = 0; b < bands_; ++b) {
            std::int32_t* out = slot(kOut, b);
            const std::int32_t* h = slot(high, b);
            const std::int32_t* e0 = slot(even, b);
            const std::int32_t* e1 = slot(next, b);
            for (std::size_t i = 0; i < length_; ++i)
                out[i] = plus(h[i], halfToEven2(plus(e0[i], e1[i])));
        }
    }
    // Only the output columns are handed on; the widened borders of range_ are left unfinished by
    // synthesizeLine.
    const std::int64_t offset = g_.columns.first - range_.first;
    for (std::uint16_t b = 0; b < bands_; ++b) {
        synthesizeLine(slot(kOut, b), range_.first, range_.last, g_.width);
        rows[b] = slot(kOut, b) + offset;
    }
    ++nextOut_;
    return MG3Status::ok;
}

} // namespace Quillmark
