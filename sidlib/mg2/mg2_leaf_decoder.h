#pragma once

// Filling the leaves of a subband tree from the file: for each leaf the
// records of its file subband that meet it, per band the Huffman decoder
// and the step of the band table, and the wanted part of every block that
// meets the leaf, dequantised (band 0 dithered) into the leaf's plane.
// Blocks resume where the previous strip of the same decode stopped.

#include "mg2_huffman_decoder.h"
#include "mg2_subband.h"
#include "qm_plainRectangle.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

namespace Quillmark {

class MG2LevelStructure;
class QM_ProcessCallbacks;

// The resume points of the blocks decoded so far in one decode, keyed by
// (band, record, leaf, block within its band table).
class MG2DecodedBlocks {
public:
    using Key = std::tuple<int32_t, int32_t, int32_t, int32_t>;
    struct Entry {
        MG2BlockState state;
        int32_t lastRow = -1; // last block row delivered
    };

    // Null when the block has not been decoded in this decode.
    Entry* find(const Key& key);
    void store(const Key& key, const Entry& entry) { entries_[key] = entry; }
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

    // What the decodes read, for checks: blocks started from their first
    // byte, of those the ones that had been started before in the same
    // decode (a request above the rows already delivered), and the coded
    // bytes consumed.
    struct Counts {
        uint64_t blocksStarted = 0;
        uint64_t blocksRestarted = 0;
        uint64_t bytesDecoded = 0;
    };
    const Counts& counts() const { return counts_; }
    void resetCounts() { counts_ = {}; }
    Counts& mutableCounts() { return counts_; }

private:
    std::map<Key, Entry> entries_;
    Counts counts_;
};

// The tree of rectangle (pixels of level) over the structure's image.
std::unique_ptr<Subband> newSubbandTree(const MG2LevelStructure& structure,
                                        const PlainRectangle& rectangle, int32_t level);

// Fills every leaf of tree in leaf order (Subband::leaves) for a decode at
// level. Throws Interrupt when the callbacks (if any) ask to stop, before
// and after each block and within long ones; the exceptions of the
// structure, the Huffman decoder, the block decoding and the dequantiser
// otherwise.
void decodeSubbandLeaves(Subband& tree, MG2LevelStructure& structure, int32_t level,
                         MG2DecodedBlocks& blocks, QM_ProcessCallbacks* callbacks);

// One leaf: allocates its planes (zero) and decodes the coefficients of
// its file subband; leaves above the file's subbands (magnified levels)
// stay zero.
void decodeSubbandLeaf(Subband& leaf, MG2LevelStructure& structure, int32_t level,
                       MG2DecodedBlocks& blocks, QM_ProcessCallbacks* callbacks);

} // namespace Quillmark
