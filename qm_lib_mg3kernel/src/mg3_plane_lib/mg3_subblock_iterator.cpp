/*
 * Three sub-block orders over an image's subbands. Ordering 1 follows the running numbers of
 * MG3SubblockIndex. Orderings 5 and 2 walk the subbands upwards or downwards, each subband's
 * blocks in row-major index order. A caller gets an iterator from makeSubblockIterator, then calls
 * attach with the image info, then reset, then advance as often as needed; reset answers
 * wrongState until an attach has succeeded. Each advance jumps straight to its target instead of
 * stepping block by block, and once past the end advance keeps answering kNoIndex.
 */
#include "mg3_subblock_iterator.h"

#include "mg3_image_info.h"
#include "mg3_plane_status.h"
#include "qm_exception.h"

namespace Quillmark {

bool MG3IndexedSubblockIterator::attach(const MG3ImageInfo& info) {
    // Dropping the old index first means a failed attach leaves reset answering wrongState,
    // instead of walking the previous image's numbering.
    index_.reset();
    if (info.codingMode() == 2 || info.codingMode() == 4)
        throw UnimplementedException("mg3_subblockIter", 55);
    if (info.codingMode() != 0 && info.codingMode() != 3)
        return false;
    if (checkPlaneGeometry(info) != MG3Status::ok)
        return false;
    return MG3SubblockIndex::build(info.blockSize(), info.levels(), info.height(), info.width(),
                                   index_) == MG3Status::ok;
}

int MG3IndexedSubblockIterator::reset() {
    if (!index_)
        return MG3Status::wrongState;
    number_ = 0;
    row_ = 0;
    column_ = 0;
    invalidate();
    if (index_->total() != 0) {
        unsigned subband = 0;
        // Number 0 exists whenever total is non-zero, so locate's answer needs no check. Its
        // subband, row and column become the row-major index row * blocksAcross + column.
        index_->locate(0, subband, row_, column_);
        place(subband, std::uint64_t{row_} * index_->blocksAcross(subband) + column_);
    }
    return MG3Status::ok;
}

std::uint32_t MG3IndexedSubblockIterator::advance(std::uint64_t count) {
    if (!valid())
        return index();
    const std::uint64_t total = index_->total();
    // Comparing against total - number_ instead of number_ + count keeps a huge count from
    // wrapping. For example, total 10, number 7 and count 3 gives 3 >= 3, so the walk ends.
    if (count >= total - number_) {
        number_ = total;
        invalidate();
        return index();
    }
    number_ += count;
    unsigned subband = this->subband();
    const std::uint64_t across = index_->blocksAcross(subband);
    // A block row of one subband holds contiguous numbers, so moving within it needs no lookup.
    // With 8 blocks across at column 5, a count of 2 gives column 7, while a count of 3 reaches 8
    // and goes to locate.
    if (column_ + count < across) {
        // Still in the same row of blocks: the numbers run on.
        column_ += static_cast<std::uint32_t>(count);
    } else {
        // The early return above leaves number_ below total, so locate finds it, possibly in
        // another subband.
        index_->locate(number_, subband, row_, column_);
    }
    place(subband, std::uint64_t{row_} * index_->blocksAcross(subband) + column_);
    return index();
}

bool MG3SubbandSubblockIterator::attach(const MG3ImageInfo& info) {
    // Cleared first, so a failed attach leaves reset answering wrongState.
    blocks_.clear();
    if (checkPlaneGeometry(info) != MG3Status::ok)
        return false;
    for (unsigned s = 0; s < info.subbandCount(); ++s)
        blocks_.push_back(std::uint64_t{info.subband(s).blocksHigh} * info.subband(s).blocksWide);
    return true;
}

unsigned MG3SubbandSubblockIterator::firstWithBlocks(long position) const {
    // The position is signed, so a downward walk stops at -1.
    const long step = upwards_ ? 1 : -1;
    for (; position >= 0 && position < static_cast<long>(blocks_.size()); position += step)
        if (blocks_[position] != 0)
            return static_cast<unsigned>(position);
    return kNoSubband;
}

int MG3SubbandSubblockIterator::reset() {
    if (blocks_.empty())
        return MG3Status::wrongState;
    current_ = 0;
    // Empty subbands are skipped. If every subband is empty, the iterator is invalid straight
    // after reset, yet reset still answers ok.
    const unsigned first = firstWithBlocks(upwards_ ? 0 : static_cast<long>(blocks_.size()) - 1);
    if (first == kNoSubband)
        invalidate();
    else
        place(first, 0);
    return MG3Status::ok;
}

std::uint32_t MG3SubbandSubblockIterator::advance(std::uint64_t count) {
    if (!valid())
        return index();
    unsigned subband = this->subband();
    // Whole subbands are passed over at once, so any count costs at most
    // one step per subband.
    while (count >= blocks_[subband] - current_) {
        count -= blocks_[subband] - current_;
        current_ = 0;
        subband = firstWithBlocks(static_cast<long>(subband) + (upwards_ ? 1 : -1));
        if (subband == kNoSubband) {
            invalidate();
            return index();
        }
    }
    current_ += count;
    place(subband, current_);
    return index();
}

// Any ordering other than 1, 2 or 5 yields null, which the caller must check.
std::unique_ptr<MG3SubblockIterator> makeSubblockIterator(int orderingType) {
    switch (orderingType) {
    case 1:
        return std::make_unique<MG3IndexedSubblockIterator>();
    case 2:
        return std::make_unique<MG3ReverseSubblockIterator>();
    case 5:
        return std::make_unique<MG3ForwardSubblockIterator>();
    default:
        return nullptr;
    }
}

} // namespace Quillmark
