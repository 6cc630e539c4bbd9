/*
 * Builds the chain of lifting stages for a rectangle and hands out its rows. The constructor
 * checks the level and the rectangle against the image's subband table. It then derives each
 * stage's columns, size and first row from the finest level down, and links the stages coarsest
 * first so each one reads the one before it. produceRows pulls each row from the finest stage, or
 * from subband 0 when there are no levels, and adds the row of the correction subband. Rows must
 * be asked for in order, starting at rect.y0.
 */
#include "mg3_line_synthesis.h"

#include "mg3_decode_base.h"
#include "mg3_status.h"

#include <algorithm>

namespace Quillmark {

// correction_ is the first subband of group levels + 1: subband 1 with no levels, and subband 5
// after one level.
MG3LineSynthesis::MG3LineSynthesis(DecodeBase& base, unsigned levels, std::uint32_t width,
                                   std::uint32_t height, std::uint16_t bands,
                                   const MG3Rectangle& rect, unsigned adjustedLevel,
                                   bool /*variant*/)
    : base_(base), bands_(bands), rect_(rect), correction_(4 * levels + 1), in_(bands),
      nextRow_(rect.y0) {
    const MG3ImageInfo& info = base.info();
    // Any failed check leaves status_ at notFound with no stages built, and produceRows then
    // returns that status.
    if (width <= 2 || height <= 2 || bands == 0 || bands != info.bands() ||
        levels > info.levels() || levels + adjustedLevel != info.levels() || rect.x0 < 0 ||
        rect.y0 < 0 || rect.x1 < rect.x0 || rect.y1 < rect.y0 ||
        static_cast<std::uint32_t>(rect.x1) >= width ||
        static_cast<std::uint32_t>(rect.y1) >= height) {
        status_ = MG3Status::notFound;
        return;
    }
    // The level's size follows from the subband table.
    const std::uint64_t levelWidth = levels == 0
                                         ? info.subband(0).width
                                         : std::uint64_t{info.subband(4 * levels - 3).width} +
                                               info.subband(4 * levels - 2).width;
    // The level's width adds subband 4 x levels - 3 to subband 4 x levels - 2, and its height adds
    // that same subband to subband 4 x levels - 1. The sums are taken in 64 bits so they cannot
    // overflow.
    const std::uint64_t levelHeight = levels == 0
                                          ? info.subband(0).height
                                          : std::uint64_t{info.subband(4 * levels - 3).height} +
                                                info.subband(4 * levels - 1).height;
    if (levelWidth != width || levelHeight != height) {
        status_ = MG3Status::notFound;
        return;
    }
    // The DecodeBase check comes after the size checks, so a size mismatch reports notFound even
    // for an image that cannot be decoded.
    if (status_ = base.check(); status_ != MG3Status::ok)
        return;

    // Geometry from the finest stage to the coarsest.
    std::vector<MG3StageGeometry> geometry(levels);
    MG3Span columns{rect.x0, rect.x1};
    std::int64_t w = width, h = height, firstRow = rect.y0;
    // Each pass steps to the next coarser level: its columns are the low-pass columns that the
    // current columns read, and its first row and size are halved, with the size rounded up. For
    // example, width 9, columns 4..5 and first row 5 give a coarser level of width 5, columns 2..3
    // and first row 2. Group k uses subbands 4k - 3 to 4k.
    for (unsigned k = levels; k >= 1; --k) {
        MG3StageGeometry& g = geometry[k - 1];
        g.width = w;
        g.height = h;
        g.columns = columns;
        g.firstRow = firstRow;
        g.correction = 4 * k - 3;
        g.highX = 4 * k - 2;
        g.highY = 4 * k - 1;
        g.highXY = 4 * k;
        columns = lowColumns(interleavedColumns(columns, w));
        firstRow /= 2;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    MG3RowSource* coarser = nullptr;
    // The stages are built coarsest first so each one is given its coarser stage, and the last one
    // in stages_ gives the output rows. The unique_ptrs keep each stage at a fixed address while
    // the vector grows, so the raw coarser pointers stay valid.
    for (unsigned k = 1; k <= levels; ++k) {
        stages_.push_back(std::make_unique<MG3LiftingStage>(base, bands, geometry[k - 1], coarser));
        coarser = stages_.back().get();
    }
}

MG3LineSynthesis::~MG3LineSynthesis() = default;

int MG3LineSynthesis::produceRows(std::int32_t first, std::int32_t last, std::int32_t* const* rows,
                                  std::size_t rowWidth) {
    if (status_ != MG3Status::ok)
        return status_;
    // A request must continue at nextRow_. Because nextRow_ advances row by row, a failure leaves
    // it at the row that failed.
    if (first != nextRow_ || last < first || last > rect_.y1)
        return MG3Status::notFound;
    const auto x0 = static_cast<std::uint32_t>(rect_.x0);
    const auto x1 = static_cast<std::uint32_t>(rect_.x1);
    const std::size_t count = std::size_t{x1} - x0 + 1;
    for (std::int64_t r = first; r <= last; ++r) {
        const std::size_t offset = static_cast<std::size_t>(r - first) * rowWidth;
        int status = stages_.empty()
                         ? base_.getRows(in_.data(), 0, static_cast<std::uint32_t>(r), x0, x1)
                         : stages_.back()->nextRow(in_.data());
        if (status != MG3Status::ok)
            return status;
        // The rows are copied out before the next getRows call, which reuses in_ and may replace
        // the rows it points to.
        for (std::uint16_t b = 0; b < bands_; ++b)
            std::copy_n(in_[b], count, rows[b] + offset);
        status = base_.getRows(in_.data(), correction_, static_cast<std::uint32_t>(r), x0, x1);
        if (status != MG3Status::ok)
            return status;
        // A correction subband beyond the image's subbands gives null rows, so nothing is added.
        // The sum wraps as a 32-bit value.
        if (in_[0] != nullptr)
            for (std::uint16_t b = 0; b < bands_; ++b) {
                std::int32_t* out = rows[b] + offset;
                for (std::size_t i = 0; i < count; ++i)
                    out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(out[i]) +
                                                       static_cast<std::uint32_t>(in_[b][i]));
            }
        nextRow_ = r + 1;
    }
    return MG3Status::ok;
}

} // namespace Quillmark
