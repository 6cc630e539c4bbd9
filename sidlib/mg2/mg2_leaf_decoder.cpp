/*
 * Fills subband tree leaves with dequantised coefficients read from the file. For each leaf, the
 * structure's record iterator yields records of the leaf's file subband. For each non-empty band
 * table of a record, a Huffman decoder and a dequantiser are built. The blocks of the table's grid
 * that meet the leaf are found, only their wanted part is decoded, and the result is dequantised
 * into the leaf's plane. MG2DecodedBlocks keeps, per (band, record, subband, block), where
 * decoding stopped and the last row delivered, so a later strip lower in the same block can
 * continue rather than restart.
 */
#include "mg2_leaf_decoder.h"

#include "mg2_dequantiser.h"
#include "mg2_level_structure.h"
#include "qm_exception.h"
#include "qm_processCallbacks.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Quillmark {
namespace {

// The step factor of a decode level: coefficients of a level-p decode are
// 1.5133282207855925^p (the square of the lifting's low-pass gain) smaller.
constexpr double kLevelStepBase = 1.5133282207855925;

// Throws only when callbacks are given and report an interrupt.
void stopWhenAsked(QM_ProcessCallbacks* callbacks) {
    if (callbacks && callbacks->isInterrupted())
        throw Interrupt();
}

// The blocks of count along one axis, blockSize long from start, that can
// meet the coefficients first..last; none when last < first.
struct BlockRange {
    int32_t first, last;
};

// For example, start 10, blockSize 4, count 5 covers 10..29. With first 15 and last 40, from is
// 5/4 = 1 and to is min(4, 30/4) = 4, so blocks 1..4.
BlockRange blocksMeeting(int64_t start, int64_t blockSize, int32_t count, int64_t first,
                         int64_t last) {
    if (last < start || count == 0)
        return {0, -1};
    // A first at or before start begins at block 0, which also avoids dividing a negative
    // distance.
    const int64_t from = first <= start ? 0 : (first - start) / blockSize;
    const int64_t to = std::min<int64_t>(count - 1, (last - start) / blockSize);
    // Clamping from to count gives an empty range (from > to) when first lies past the last block,
    // e.g. first 40 gives from 5 and to 4.
    return {int32_t(std::min<int64_t>(from, count)), int32_t(to)};
}

} // namespace

// Entries live in a std::map, so the pointer stays valid while later stores add or overwrite
// entries.
MG2DecodedBlocks::Entry* MG2DecodedBlocks::find(const Key& key) {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

std::unique_ptr<Subband> newSubbandTree(const MG2LevelStructure& structure,
                                        const PlainRectangle& rectangle, int32_t level) {
    return Subband::newTree(structure.width(), structure.height(), structure.bands(),
                            structure.levels(), rectangle, level);
}

void decodeSubbandLeaves(Subband& tree, MG2LevelStructure& structure, int32_t level,
                         MG2DecodedBlocks& blocks, QM_ProcessCallbacks* callbacks) {
    for (Subband* leaf : tree.leaves())
        decodeSubbandLeaf(*leaf, structure, level, blocks, callbacks);
}

void decodeSubbandLeaf(Subband& leaf, MG2LevelStructure& structure, int32_t level,
                       MG2DecodedBlocks& blocks, QM_ProcessCallbacks* callbacks) {
    if (!leaf.hasRectangle())
        return;
    // Planes are allocated before the subband check, so magnified leaves still get their zero
    // planes.
    leaf.allocatePlanes();
    const int32_t subband = leaf.leafIndex();
    if (subband >= structure.subbandCount())
        return; // a magnified level: the file has nothing there
    if (leaf.bandCount() != structure.bands())
        throw InvalidArgumentException("leaf band count");
    const MG2SubbandHeader& header = structure.subbandHeader(subband);
    const SupportRectangle wanted(SupportPoint(leaf.x0(), leaf.y0(), 0),
                                  SupportPoint(leaf.x1(), leaf.y1(), 0));
    // Level 0 gives 1; level 2 gives 1 / 1.5133^2, about 0.437.
    const float levelFactor = float(1.0 / std::pow(kLevelStepBase, double(level)));

    // Reused across blocks and resized for each block part.
    std::vector<int32_t> quantised;
    // The plain structure yields every record whatever the rectangle; for records that miss the
    // leaf, blocksMeeting and the clipping below yield no blocks.
    CountedPointer<MG2RecordIterator> records = structure.createRecordIterator(subband, wanted);
    // Without caching, the structure refills one shared tables object on each call, so tables is
    // only valid until the next call.
    while (const MG2RecordTables* tables = records->next()) {
        const SupportRectangle& r = tables->rectangle();
        for (int32_t band = 0; band < tables->bandCount(); ++band) {
            const MG2BandTable& table = tables->band(band);
            if (table.isEmpty())
                continue;
            const std::span<const uint8_t> symbols = table.symbolValues();
            const MG2HuffmanDecoder decoder(table.codeCounts(), symbols.data(), symbols.size());
            // The step shrinks with the decode level and is divided by the leaf's gain.
            const float step = table.baseStep() * levelFactor / leaf.gain();
            const MG2Dequantiser dequantiser(structure.ditherFlag() && band == 0, step,
                                             uint8_t(header.ditherOffsetX()),
                                             uint8_t(header.ditherOffsetY()));
            const int64_t blockWidth = table.blockSize().width();
            const int64_t blockHeight = table.blockSize().height();
            // Record rectangle and leaf share the subband plane's coordinates.
            const BlockRange rows =
                blocksMeeting(r.y0(), blockHeight, table.blockRows(), leaf.y0(), leaf.y1());
            const BlockRange columns =
                blocksMeeting(r.x0(), blockWidth, table.blockColumns(), leaf.x0(), leaf.x1());
            for (int32_t row = rows.first; row <= rows.last; ++row) {
                const int64_t by0 = r.y0() + row * blockHeight;
                // The last block row or column may be short. For example, a record 10 high with
                // blocks 4 high has rows 0..2, and the last covers only 2 rows.
                const int64_t by1 = std::min<int64_t>(by0 + blockHeight - 1, r.y1());
                const int64_t wy0 = std::max<int64_t>(by0, leaf.y0());
                const int64_t wy1 = std::min<int64_t>(by1, leaf.y1());
                if (wy0 > wy1)
                    continue;
                for (int32_t column = columns.first; column <= columns.last; ++column) {
                    const int64_t bx0 = r.x0() + column * blockWidth;
                    const int64_t bx1 = std::min<int64_t>(bx0 + blockWidth - 1, r.x1());
                    const int64_t wx0 = std::max<int64_t>(bx0, leaf.x0());
                    const int64_t wx1 = std::min<int64_t>(bx1, leaf.x1());
                    if (wx0 > wx1)
                        continue;
                    // Blocks are numbered row-major within the band table.
                    const int32_t block = row * table.blockColumns() + column;
                    stopWhenAsked(callbacks);
                    const std::span<const uint8_t> data = structure.blockData(table, block);
                    stopWhenAsked(callbacks);

                    // The block's size and the wanted rectangle, relative to the block's top-left
                    // corner.
                    const MG2BlockPart part{int32_t(bx1 - bx0 + 1), int32_t(by1 - by0 + 1),
                                            int32_t(wx0 - bx0),     int32_t(wy0 - by0),
                                            int32_t(wx1 - bx0),     int32_t(wy1 - by0)};
                    const MG2DecodedBlocks::Key key{band, tables->recordIndex(), subband, block};
                    MG2DecodedBlocks::Entry* entry = blocks.find(key);
                    MG2DecodedBlocks::Counts& counts = blocks.mutableCounts();
                    const MG2BlockState* resume = nullptr;
                    // Resuming works only forward: an earlier pass must have stopped at rows
                    // strictly above the first row wanted now. Otherwise decoding restarts from
                    // the block's first byte.
                    if (entry && entry->lastRow < part.y0) {
                        resume = &entry->state;
                    } else {
                        ++counts.blocksStarted;
                        if (entry)
                            ++counts.blocksRestarted;
                    }
                    quantised.resize(std::size_t(part.width()) * std::size_t(part.height()));
                    MG2BlockState state;
                    // On false the plane keeps its zeros from allocation, and no entry is stored.
                    if (!decodeBlockPart(decoder, data.data(), data.size(), part, resume,
                                         quantised.data(), state, callbacks))
                        continue; // no data: zeros, nothing to resume
                    // A resumed decode counts only the bytes read beyond the resume offset.
                    counts.bytesDecoded += uint64_t(state.offset - (resume ? resume->offset : 0));
                    // Records lastRow as the part's last row, so the next strip resumes only if it
                    // starts below it.
                    blocks.store(key, {state, part.y1});

                    // Points at the first wanted coefficient within the leaf's plane for this
                    // band.
                    float* out =
                        leaf.plane(band) + (wy0 - leaf.y0()) * leaf.rowStride() + (wx0 - leaf.x0());
                    dequantiser.apply(quantised.data(), part.width(), part.height(), 1, wx0, wy0,
                                      out, leaf.rowStride(), leaf.planeStride());
                }
            }
        }
    }
}

} // namespace Quillmark
