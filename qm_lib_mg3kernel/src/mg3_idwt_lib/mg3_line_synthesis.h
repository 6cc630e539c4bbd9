#pragma once

#include "mg3_image_info.h"
#include "mg3_lifting_stage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

class DecodeBase;

// Drives the inverse wavelet for a rectangle of the image at a level: one
// lifting stage per level synthesized, each pulling the rows of the next
// coarser one as it needs them, so every subband is read row after row and
// the memory grows with the rectangle's width only. A reduced level gets
// the approximation correction of the next finer group added; without
// levels to synthesize the rows are those of subband 0 plus subband 1.
class MG3LineSynthesis {
public:
    // levels: groups to synthesize; width and height: the image at the
    // level; rect: inclusive, at the level. status() tells whether it is
    // usable: 2009 for a level of 2 pixels or less on a side, no bands, or a
    // rectangle that is empty or not inside the level; the DecodeBase's
    // check otherwise.
    MG3LineSynthesis(DecodeBase& base, unsigned levels, std::uint32_t width, std::uint32_t height,
                     std::uint16_t bands, const MG3Rectangle& rect, unsigned adjustedLevel,
                     bool variant);
    ~MG3LineSynthesis();

    int status() const { return status_; }

    // Rows first..last of the rectangle (level coordinates), which must
    // follow the rows produced before; rows[band] + (row - first) x rowWidth
    // receives the rectangle's columns.
    int produceRows(std::int32_t first, std::int32_t last, std::int32_t* const* rows,
                    std::size_t rowWidth);

private:
    int status_ = 0;
    DecodeBase& base_;
    std::uint16_t bands_;
    MG3Rectangle rect_;
    unsigned correction_;                                  // added to every output row
    std::vector<std::unique_ptr<MG3LiftingStage>> stages_; // coarsest first
    std::vector<const std::int32_t*> in_;
    std::int64_t nextRow_;
};

} // namespace Quillmark
