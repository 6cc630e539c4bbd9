/*
 * DecodeBase turns coded sub-blocks into subband coefficients. getRows serves rows of a subband
 * from a per-subband cache. It fills that cache with decodeRect when the block row fits a window,
 * or with windowRows over a held, decoded block row, and then applies the level shift to subband 0
 * and the colour transform. decodedSubblock finds a sub-block in the small or large keep, or
 * gathers its tokens and decodes it within the memory budget. check_ records at construction
 * whether the image can be decoded, and getRows and decodeRect do no work while it is not ok.
 */
#include "mg3_decode_base.h"

#include "mg3_memory_budget.h"
#include "mg3_plane_status.h"
#include "mg3_plane_store.h"
#include "mg3_state_base.h"
#include "mg3_status.h"
#include "mg3_subblock_decoder.h"
#include "mg3_subblock_geometry.h"

#include <algorithm>
#include <new>

namespace Quillmark {

MG3BlockRowCache::MG3BlockRowCache(unsigned subbandCount, std::uint16_t bands)
    : rows_(subbandCount), coded_(subbandCount) {
    // Each subband's row gets one sample vector per band, and each vector stays empty until first
    // filled.
    for (MG3BlockRow& row : rows_)
        row.samples.resize(bands);
}

std::uint64_t DecodeBase::workingBytes(const MG3SubblockGeometry& g, std::uint16_t bands) {
    // Counts the coefficients of every band plus a flag grid four columns and four rows larger
    // than the block. For example, a 64 x 64 block with 3 bands needs 64 x 64 x 3 x 4 = 49152
    // bytes plus 68 x 68 flags.
    const std::uint64_t area = std::uint64_t{g.blockWidth} * g.blockHeight;
    const std::uint64_t flags =
        (std::uint64_t{g.blockWidth} + 4) * (std::uint64_t{g.blockHeight} + 4);
    return area * bands * sizeof(std::int32_t) + flags * sizeof(MG3SubblockDecoder::Flags);
}

DecodeBase::DecodeBase(const MG3ImageInfo& info, MG3PlaneStore& store, MG3ProgressAdapter* progress,
                       MG3InterruptAdapter* interrupt)
    : info_(info), store_(store), progress_(progress), interrupt_(interrupt), bands_(info.bands()),
      colour_(info) {
    // The dispatcher code is looked up only when a transform will run; otherwise it keeps its
    // default.
    if (colour_.needsTransform)
        dispatcherCode_ = mapColorTransformType(colour_.code);
    // colour_.shift is 0 or minus a power of two, so shift_ is 0 or a positive power of two that
    // is added to subband 0.
    shift_ = -colour_.shift;
    const std::int32_t type = info.transformType();
    // Unknown types are refused, as are colour-transforming types with fewer than three bands; in
    // every other case the plane geometry check decides.
    if (!isKnownTransformType(type) || (transformsColour(type) && bands_ < 3))
        check_ = MG3Status::unsupportedValue;
    else
        check_ = checkPlaneGeometry(info);
}

DecodeBase::~DecodeBase() = default;

int DecodeBase::getRows(const std::int32_t** rows, unsigned subband, std::uint32_t row,
                        std::uint32_t first, std::uint32_t last) {
    // A subband past the last one gives null rows and success, even before check_ is tested.
    if (subband >= info_.subbandCount()) {
        std::fill(rows, rows + bands_, nullptr);
        return MG3Status::ok;
    }
    if (check_ != MG3Status::ok)
        return check_;
    const MG3Subband& geometry = info_.subband(subband);
    if (row >= geometry.height || last >= geometry.width || first > last)
        return MG3Status::notFound;
    if (!cache_)
        cache_ = std::make_unique<MG3BlockRowCache>(info_.subbandCount(), bands_);
    MG3BlockRow& held = cache_->row(subband);
    const std::size_t width = std::size_t{last} - first + 1;
    if (!held.holds(row, first, last)) {
        const std::uint32_t blockSize = info_.blockSize();
        // For example, with block size 64 and row 150, the block row runs from 128 to 191, cut to
        // height - 1 in the last block row.
        const std::uint32_t blockTop = row - row % blockSize;
        const std::uint32_t blockBottom =
            std::min<std::uint64_t>(std::uint64_t{blockTop} + blockSize - 1, geometry.height - 1);
        // A block row no taller than a window is held whole; a taller one a
        // window at a time, from the row asked for down (rows are asked in
        // increasing order, so a band read alone takes one window or two).
        const std::uint32_t window = MG3BlockRow::windowRows(bands_);
        const bool whole = blockBottom - blockTop < window;
        const std::uint32_t y0 = whole ? blockTop : row;
        const std::uint32_t y1 =
            whole ? blockBottom : std::min<std::uint32_t>(y0 + (window - 1), blockBottom);
        // Nothing is held until the whole window is decoded.
        held.x0 = first;
        held.x1 = last;
        // With y0 above y1 the held range is empty, so a failed decode leaves no rows to be
        // served.
        held.y0 = 1;
        held.y1 = 0;
        const std::size_t count = width * (y1 - y0 + 1);
        std::vector<std::int32_t*> planes(bands_);
        for (std::uint16_t b = 0; b < bands_; ++b) {
            if (held.samples[b].size() < count)
                held.samples[b].resize(count);
            planes[b] = held.samples[b].data();
        }
        const MG3Rectangle rect{static_cast<std::int32_t>(first), static_cast<std::int32_t>(y0),
                                static_cast<std::int32_t>(last), static_cast<std::int32_t>(y1)};
        const int status = whole ? decodeRect(planes.data(), subband, rect)
                                 : windowRows(planes.data(), subband, first, last, y0, y1);
        if (status != MG3Status::ok)
            return status;
        // The shift and the transform run once per decoded window, so rows served again from the
        // cache are not changed twice.
        if (subband == 0 && shift_ != 0)
            addLevelShift(shift_, colour_.skipChroma, planes.data(), bands_, 1, count);
        if (colour_.needsTransform)
            applyColorTransform(dispatcherCode_, planes.data(), bands_, 1, count);
        held.y0 = y0;
        held.y1 = y1;
    }
    // Rows of the window lie width samples apart, with column first at index 0.
    const std::size_t offset = (row - held.y0) * width;
    for (std::uint16_t b = 0; b < bands_; ++b)
        rows[b] = held.samples[b].data() + offset;
    return MG3Status::ok;
}

int DecodeBase::decodedSubblock(unsigned subband, std::uint32_t index, const MG3SubblockGeometry& g,
                                bool keep, MG3DecodedSubblock& samples) {
    // A kept sub-block is reused without decoding. A null result with ok means the sub-block has
    // no coded tokens and reads as zeros.
    samples = small_.find(subband, index);
    if (!samples)
        samples = large_.find(subband, index);
    if (samples)
        return MG3Status::ok;
    MG3SubblockDecoder decoder(g, bands_);
    if (const int status = decoder.gatherTokens(store_, tokens_); status != MG3Status::ok)
        return status;
    const bool coded =
        std::any_of(tokens_.begin(), tokens_.end(), [](const MG3PlaneTokenList& list) {
            return list.firstPresent() != MG3PlaneTokenList::kNone;
        });
    if (!coded)
        return MG3Status::ok;
    // A coded sub-block is decoded whole, however little of it is needed:
    // one that a damaged header makes huge is refused before any of it is
    // allocated.
    // The sub-blocks held for the other subbands' block rows count too.
    const std::uint64_t budget = MG3MemoryBudget::bytes();
    const std::uint64_t working = workingBytes(g, bands_);
    // Written as a subtraction so that no sum can overflow. For example, with a budget of 100,
    // working 10 and held 95, 95 > 90 and the decode is refused.
    if (working > budget || heldBlockRowBytes() > budget - working)
        return MG3Status::noMemory;
    const std::size_t area = std::size_t{g.blockWidth} * g.blockHeight;
    std::shared_ptr<std::vector<std::int32_t>> decoded;
    // Allocation failures while decoding are returned as noMemory rather than passed on as
    // exceptions.
    try {
        decoded = std::make_shared<std::vector<std::int32_t>>(area * bands_);
        std::vector<std::int32_t*> outputs(bands_);
        for (std::uint16_t b = 0; b < bands_; ++b)
            outputs[b] = decoded->data() + area * b;
        decoder.run(tokens_, outputs.data(), 1, g.blockWidth);
    } catch (const std::bad_alloc&) {
        return MG3Status::noMemory;
    }
    samples = decoded;
    if (!keep)
        return MG3Status::ok;
    // Sub-blocks above the small limit go to the large keep, which is bounded by a share of the
    // budget; the rest go to the small keep, which has a fixed limit.
    if (decoded->size() * sizeof(std::int32_t) > kSmallSubblockBytes)
        large_.keep(subband, index, samples, budget / kLargeSubblockShare);
    else
        small_.keep(subband, index, samples, kKeptSubblockBytes);
    return MG3Status::ok;
}

std::uint64_t DecodeBase::heldBlockRowBytes() const {
    std::uint64_t held = 0;
    if (cache_)
        for (unsigned s = 0; s < info_.subbandCount(); ++s)
            for (const MG3CodedBlockRow::Part& part : cache_->coded(s).parts)
                held += part.samples->size() * sizeof(std::int32_t);
    return held;
}

int DecodeBase::decodeRect(std::int32_t* const* rows, unsigned subband, const MG3Rectangle& rect) {
    if (check_ != MG3Status::ok)
        return check_;
    if (subband >= info_.subbandCount())
        return MG3Status::notFound;
    const MG3Subband& geometry = info_.subband(subband);
    // The inclusive rectangle must lie wholly inside the subband.
    if (rect.x0 < 0 || rect.y0 < 0 || rect.x1 < rect.x0 || rect.y1 < rect.y0 ||
        static_cast<std::uint32_t>(rect.x1) >= geometry.width ||
        static_cast<std::uint32_t>(rect.y1) >= geometry.height)
        return MG3Status::notFound;
    const std::int64_t blockSize = info_.blockSize();
    const std::int64_t stride = std::int64_t{rect.x1} - rect.x0 + 1;
    // Rectangles across the whole subband keep no sub-blocks: a pass over
    // whole rows meets each sub-block once.
    const bool keep = !(rect.x0 == 0 && stride == std::int64_t{geometry.width});
    // Walks the blocks the rectangle touches, one block row at a time. For example, with block
    // size 64, x from 100 to 200 covers block columns 1 to 3.
    for (std::int64_t br = rect.y0 / blockSize; br <= rect.y1 / blockSize; ++br) {
        for (std::int64_t bc = rect.x0 / blockSize; bc <= rect.x1 / blockSize; ++bc) {
            const std::uint32_t index = info_.blockIndex(subband, static_cast<std::uint32_t>(br),
                                                         static_cast<std::uint32_t>(bc));
            // The image info holds no reserved coding words: nothing to refuse.
            const MG3SubblockGeometry g = makeSubblockGeometry(info_, subband, index);
            const std::int64_t bx0 = bc * blockSize, by0 = br * blockSize;
            // The intersection of the block, sized by g, with the rectangle, in subband
            // coordinates.
            const std::int64_t x0 = std::max<std::int64_t>(bx0, rect.x0);
            const std::int64_t x1 = std::min<std::int64_t>(bx0 + g.blockWidth - 1, rect.x1);
            const std::int64_t y0 = std::max<std::int64_t>(by0, rect.y0);
            const std::int64_t y1 = std::min<std::int64_t>(by0 + g.blockHeight - 1, rect.y1);
            const std::size_t area = std::size_t{g.blockWidth} * g.blockHeight;
            MG3DecodedSubblock samples;
            if (const int status = decodedSubblock(subband, index, g, keep, samples);
                status != MG3Status::ok)
                return status;
            for (std::uint16_t b = 0; b < bands_; ++b)
                for (std::int64_t y = y0; y <= y1; ++y) {
                    // The output is packed: rows are stride samples apart and start at rect.y0 and
                    // rect.x0.
                    std::int32_t* out = rows[b] + (y - rect.y0) * stride + (x0 - rect.x0);
                    if (!samples) {
                        // Zeros: only the part inside the rectangle is written,
                        // however large the header says a sub-block is.
                        std::fill_n(out, x1 - x0 + 1, 0);
                    } else {
                        std::copy_n(samples->data() + area * b + (y - by0) * g.blockWidth +
                                        (x0 - bx0),
                                    x1 - x0 + 1, out);
                    }
                }
            // Interrupts are checked once per sub-block, so a cancelled decode stops between
            // blocks.
            if (interrupt_ != nullptr)
                if (const int status = interrupt_->check(); status != MG3Status::ok)
                    return status;
        }
    }
    return MG3Status::ok;
}

int DecodeBase::holdCodedBlockRow(MG3CodedBlockRow& held, unsigned subband, std::uint32_t blockRow,
                                  std::uint32_t first, std::uint32_t last) {
    // With the same block row and columns, the parts already held are reused.
    if (held.blockRow == blockRow && held.first == first && held.last == last)
        return MG3Status::ok;
    // Marked as holding no block row first, so an error part way through leaves nothing a later
    // request will reuse.
    held.blockRow = ~std::uint32_t{0};
    held.parts.clear();
    const std::uint32_t blockSize = info_.blockSize();
    for (std::uint32_t bc = first / blockSize; bc <= last / blockSize; ++bc) {
        const std::uint32_t index = info_.blockIndex(subband, blockRow, bc);
        const MG3SubblockGeometry g = makeSubblockGeometry(info_, subband, index);
        MG3CodedBlockRow::Part part;
        // Kept, whatever the columns: bands read in any order come back to
        // block rows this tall.
        if (const int status = decodedSubblock(subband, index, g, true, part.samples);
            status != MG3Status::ok)
            return status;
        // An uncoded sub-block adds no part, and its area keeps the zeros that windowRows writes
        // first.
        if (part.samples) {
            part.x0 = bc * blockSize;
            part.width = g.blockWidth;
            part.y0 = blockRow * blockSize;
            part.height = g.blockHeight;
            held.parts.push_back(std::move(part));
        }
        if (interrupt_ != nullptr)
            if (const int status = interrupt_->check(); status != MG3Status::ok)
                return status;
    }
    held.blockRow = blockRow;
    held.first = first;
    held.last = last;
    return MG3Status::ok;
}

int DecodeBase::windowRows(std::int32_t* const* rows, unsigned subband, std::uint32_t first,
                           std::uint32_t last, std::uint32_t y0, std::uint32_t y1) {
    MG3CodedBlockRow& held = cache_->coded(subband);
    // y0 and y1 lie in one block row, because getRows clamps the window to that block row.
    const std::uint32_t blockRow = y0 / info_.blockSize();
    if (const int status = holdCodedBlockRow(held, subband, blockRow, first, last);
        status != MG3Status::ok)
        return status;
    const std::size_t stride = std::size_t{last} - first + 1;
    const std::size_t count = stride * (y1 - y0 + 1);
    // Zeroed first, so columns without a part read as zero.
    for (std::uint16_t b = 0; b < bands_; ++b)
        std::fill_n(rows[b], count, 0);
    for (const MG3CodedBlockRow::Part& part : held.parts) {
        // The columns asked for of the block's rows y0..y1.
        const std::uint32_t x0 = std::max(part.x0, first);
        const std::uint32_t x1 = std::min(part.x0 + (part.width - 1), last);
        const std::size_t area = std::size_t{part.width} * part.height;
        for (std::uint16_t b = 0; b < bands_; ++b)
            for (std::uint32_t y = y0; y <= y1; ++y)
                std::copy_n(part.samples->data() + area * b +
                                std::size_t{y - part.y0} * part.width + (x0 - part.x0),
                            x1 - x0 + 1, rows[b] + (y - y0) * stride + (x0 - first));
    }
    return MG3Status::ok;
}

} // namespace Quillmark
