/*
 * Tracks a band and plane inside the sub-block that an iterator points at. Moving on carries
 * surplus planes into bands and surplus bands into whole sub-blocks.
 */
#include "mg3_subblock_cursor.h"

namespace Quillmark {

int MG3SubblockCursor::reset() {
    band_ = 0;
    plane_ = 0;
    return iterator_->reset();
}

void MG3SubblockCursor::advance(std::uint64_t tokens) {
    // tokens < 2^54, so the sums below cannot overflow.
    const std::uint64_t plane = plane_ + tokens;
    // Example with 3 planes and 2 bands, at band 1 plane 2: advancing 4 gives plane 6, so plane 0
    // and band 3, which becomes band 1 plus one sub-block.
    const std::uint64_t band = band_ + plane / planes_;
    plane_ = static_cast<std::uint8_t>(plane % planes_);
    band_ = static_cast<std::uint16_t>(band % bands_);
    if (const std::uint64_t subblocks = band / bands_; subblocks != 0)
        iterator_->advance(subblocks);
}

} // namespace Quillmark
