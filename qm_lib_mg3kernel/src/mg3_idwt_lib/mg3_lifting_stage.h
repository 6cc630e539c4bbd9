#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quillmark {

class DecodeBase;

// Nearest integer to v / 2 and v / 4, halves to the even neighbour.
inline std::int32_t halfToEven2(std::int32_t v) {
    return (v >> 1) + (v & (v >> 1) & 1);
}
inline std::int32_t halfToEven4(std::int32_t v) {
    return (v >> 2) + ((v >> 1) & (v | (v >> 2)) & 1);
}

// One-dimensional reversible 5/3 synthesis of positions lo..hi of a line of
// length n whose even positions hold low-pass and odd positions high-pass
// samples: x[0] is position lo. Positions outside the line are mirrored
// (x[-i] = x[i], x[n-1+i] = x[n-1-i]); a range border inside the line has
// no neighbour, so the one or two positions next to it stay unfinished.
void synthesizeLine(std::int32_t* x, std::int64_t lo, std::int64_t hi, std::int64_t n);

// Successive rows of one level over a fixed column range.
class MG3RowSource {
public:
    virtual ~MG3RowSource() = default;
    // rows[band] points at the next row, valid until the next call.
    virtual int nextRow(const std::int32_t** rows) = 0;
};

// Inclusive column or row range.
struct MG3Span {
    std::int64_t first = 0;
    std::int64_t last = -1;

    bool empty() const { return last < first; }
};

// What one level of the synthesis produces and reads: the level's size,
// the output columns, the first output row, and its four subbands.
struct MG3StageGeometry {
    std::int64_t width = 0;
    std::int64_t height = 0;
    MG3Span columns;
    std::int64_t firstRow = 0;
    unsigned correction = 0; // added to the approximation
    unsigned highX = 0;      // high-pass in x, low-pass in y
    unsigned highY = 0;      // low-pass in x, high-pass in y
    unsigned highXY = 0;
};

// The interleaved columns (low-pass at even, high-pass at odd positions)
// that output columns need, clipped to the level.
MG3Span interleavedColumns(const MG3Span& columns, std::int64_t width);
// The low-pass and the high-pass columns within interleaved columns.
MG3Span lowColumns(const MG3Span& interleaved);
MG3Span highColumns(const MG3Span& interleaved);

// One level of the inverse wavelet, row by row from its first output row:
// vertical synthesis over the low-y rows (approximation and high-x) and the
// high-y rows, then horizontal synthesis of each output row. It holds a few
// rows of its column range per band and copies every subband row at once,
// so the block rows behind them may be replaced.
class MG3LiftingStage final : public MG3RowSource {
public:
    // coarser gives the approximation rows; null reads subband 0.
    MG3LiftingStage(DecodeBase& base, std::uint16_t bands, const MG3StageGeometry& geometry,
                    MG3RowSource* coarser);

    int nextRow(const std::int32_t** rows) override;

private:
    std::int32_t* slot(unsigned index, std::uint16_t band) {
        return &rows_[(std::size_t{band} * kSlots + index) * length_];
    }
    int evenRow(std::int64_t n, unsigned& slotIndex);
    int highRow(std::int64_t m, unsigned& slotIndex);
    int loadLow(std::int64_t n, unsigned slotIndex);
    int loadHigh(std::int64_t m, unsigned slotIndex);
    int scatter(unsigned subband, std::int64_t row, const MG3Span& span, std::int64_t parity,
                unsigned slotIndex, bool add);

    // Slots per band: three high-y rows, two vertically finished even rows,
    // the output row.
    static constexpr unsigned kHigh = 0, kEven = 3, kOut = 5, kSlots = 6;

    DecodeBase& base_;
    std::uint16_t bands_;
    MG3StageGeometry g_;
    MG3RowSource* coarser_;
    MG3Span range_; // interleaved columns held
    MG3Span low_, high_;
    std::size_t length_;
    std::vector<std::int32_t> rows_;
    std::vector<const std::int32_t*> in_;
    std::int64_t nextOut_;
    std::int64_t nextLow_;
    std::int64_t loadedHigh_;
    std::int64_t evenHeld_[2] = {-1, -1};
};

} // namespace Quillmark
