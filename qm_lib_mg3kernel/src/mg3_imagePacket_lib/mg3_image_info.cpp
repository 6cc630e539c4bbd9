/*
 * Derives the subband geometry of an image description: the constructor completes the rectangle
 * and builds the subband table once, and block indices, positions and extents are then looked up
 * from that table. Sizes are halved with rounding up at each level, and block counts round up so
 * partial blocks are covered.
 */
#include "mg3_image_info.h"

#include "mg3_types.h"

namespace Quillmark {

namespace {

// Halves with rounding up: 5 gives 3, 4 gives 2.
std::uint32_t halfUp(std::uint32_t value) {
    return value / 2 + value % 2;
}

std::uint32_t blocksCovering(std::uint32_t extent, std::uint16_t blockSize) {
    // Blocks needed to cover extent, rounding up: extent 100 with size 32 needs 4; size 0 gives 0
    // blocks.
    return blockSize == 0 ? 0 : extent / blockSize + (extent % blockSize != 0 ? 1 : 0);
}

bool sameRectangle(const MG3Rectangle& a, const MG3Rectangle& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

} // namespace

MG3ImageInfo::MG3ImageInfo(const Fields& fields) : fields_(fields) {
    if (!fields_.hasRectangle)
        fields_.rectangle = {0, 0, static_cast<std::int32_t>(fields_.width - 1),
                             static_cast<std::int32_t>(fields_.height - 1)};
    buildSubbandTable();
}

void MG3ImageInfo::setPlanesetFormat(std::int32_t flags, std::int32_t kind) {
    fields_.planesetFlags = flags;
    fields_.planesetKind = kind;
}

unsigned MG3ImageInfo::valueBits() const {
    return Quillmark::valueBits(fields_.dataType);
}

unsigned MG3ImageInfo::bytesPerSample() const {
    return storageBytes(fields_.dataType);
}

void MG3ImageInfo::buildSubbandTable() {
    const unsigned levels = fields_.levels;
    subbands_.assign(4 * levels + 1, MG3Subband{});
    std::uint32_t w = fields_.width;
    std::uint32_t h = fields_.height;
    // Works from the finest level down: level n fills indices 4n-3 to 4n, then the size is halved
    // up for the next level. For width 5, height 3 and one level: [4] 2x1, [3] 3x1, [2] 2x2, [1]
    // 3x2, [0] 3x2. With zero levels the loop is skipped and [0] is the whole image.
    for (unsigned n = levels; n >= 1; --n) {
        const unsigned i = 4 * n;
        subbands_[i] = {w / 2, h / 2};
        subbands_[i - 1] = {halfUp(w), h / 2};
        subbands_[i - 2] = {w / 2, halfUp(h)};
        subbands_[i - 3] = {halfUp(w), halfUp(h)};
        w = halfUp(w);
        h = halfUp(h);
    }
    subbands_[0] = {w, h};
    totalBlocks_ = 0;
    for (MG3Subband& s : subbands_) {
        s.blocksHigh = blocksCovering(s.height, fields_.blockSize);
        s.blocksWide = blocksCovering(s.width, fields_.blockSize);
        // Summed in 64 bits so the header reader can reject totals above 32 bits.
        totalBlocks_ += std::uint64_t{s.blocksHigh} * s.blocksWide;
    }
}

std::uint32_t MG3ImageInfo::blockIndex(unsigned subband, std::uint32_t row,
                                       std::uint32_t column) const {
    // Row-major numbering within one subband, the inverse of blockPosition.
    return column + row * subbands_[subband].blocksWide;
}

void MG3ImageInfo::blockPosition(unsigned subband, std::uint32_t index, std::uint32_t& row,
                                 std::uint32_t& column) const {
    const std::uint32_t wide = subbands_[subband].blocksWide;
    // blocksWide must be non-zero, so the subband needs at least one block column.
    row = index / wide;
    column = index % wide;
}

void MG3ImageInfo::blockExtent(unsigned subband, std::uint32_t index, std::uint32_t& width,
                               std::uint32_t& height) const {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    blockPosition(subband, index, row, column);
    const MG3Subband& s = subbands_[subband];
    const std::uint32_t size = fields_.blockSize;
    // Only the last column and row are cut short: width 100 with size 32 gives column 3 a width of
    // 100 - 96 = 4.
    width = column + 1 == s.blocksWide ? s.width - column * size : size;
    height = row + 1 == s.blocksHigh ? s.height - row * size : size;
}

bool MG3ImageInfo::equals(const MG3ImageInfo& other) const {
    const Fields& a = fields_;
    const Fields& b = other.fields_;
    return a.imageNumber == b.imageNumber && a.levels == b.levels && a.width == b.width &&
           a.height == b.height && a.blockSize == b.blockSize && a.bands == b.bands &&
           a.planeCount == b.planeCount && a.dataType == b.dataType && a.sampleMin == b.sampleMin &&
           a.sampleMax == b.sampleMax && a.colourType == b.colourType &&
           a.auxiliaryByte == b.auxiliaryByte && a.transformType == b.transformType &&
           a.codingMode == b.codingMode && a.classByte == b.classByte && a.wrapFlag == b.wrapFlag &&
           a.hasRectangle == b.hasRectangle && sameRectangle(a.rectangle, b.rectangle) &&
           a.levelOffset == b.levelOffset && a.tokenValueWidth == b.tokenValueWidth &&
           a.wideTokens == b.wideTokens && a.planesetFlags == b.planesetFlags &&
           a.planesetKind == b.planesetKind;
}

} // namespace Quillmark
