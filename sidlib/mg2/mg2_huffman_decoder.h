#pragma once

// Huffman-coded coefficient blocks of generation-2 files: the code tree of
// one band table, the resume point of a partly decoded block, and the
// decoding of the wanted part of a block into quantised integers.
//
// A block is 0xFF 0xA3 followed by the coded symbol stream. Bits are read
// most significant first; after a data byte 0xFF the stuffed 0x00 is
// skipped, and a 0xFF followed by anything else (a marker, or the end of
// the bytes) reads as endless one-bits.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Quillmark {

class QM_ProcessCallbacks;

// Where a partly decoded block stopped.
struct MG2BlockState {
    int32_t offset = 0;   // next unread byte, counted from the block's first byte
    uint8_t byte = 0;     // the byte being read
    int32_t bit = 0;      // next bit within it, 0 = most significant
    int64_t position = 0; // row-major index of the next coefficient in the block
};

// The code tree of one band table: node 0 is the root; a branch entry below
// 256 is the next node, 256 + s a leaf for symbol s, 666 no branch.
class MG2HuffmanDecoder {
public:
    static constexpr int16_t noBranch = 666;
    static constexpr int16_t leafBase = 256;
    static constexpr int32_t maxNodes = 256;

    // Canonical codes from the numbers of codes of each length 1 to 16 and
    // the symbol values in code order. Throws DataFormatException (0x100000c)
    // for more than 256 codes, fewer symbol values than codes, codes that do
    // not fit their length (Kraft sum above 1) or a tree of more than 256
    // nodes.
    MG2HuffmanDecoder(const std::array<uint8_t, 16>& counts, const uint8_t* symbols,
                      std::size_t symbolCount);

    int16_t zeroBranch(int32_t node) const { return zero_[std::size_t(node)]; }
    int16_t oneBranch(int32_t node) const { return one_[std::size_t(node)]; }
    int32_t nodeCount() const { return nodeCount_; }

private:
    std::array<int16_t, maxNodes> zero_;
    std::array<int16_t, maxNodes> one_;
    int32_t nodeCount_ = 1;
};

// The part of a block to decode: the block's size and the wanted columns and
// rows within it (block coordinates, inclusive).
struct MG2BlockPart {
    int32_t blockWidth = 0;
    int32_t blockHeight = 0;
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;

    int32_t width() const { return x1 - x0 + 1; }
    int32_t height() const { return y1 - y0 + 1; }
};

// Decodes the wanted part of a block into output (width x height integers,
// row-major), which the call zero-fills first. Starts at resume when given,
// else at the block's start. Answers false when the block holds no data
// (its first data byte is 0xFF followed by a non-zero byte): the output
// stays zero and there is nothing to resume. Otherwise state receives where
// decoding stopped, the first coefficient after the wanted part or later.
//
// Throws DataFormatException: 0x100000a when the block does not start with
// 0xFF 0xA3; 0x100000c for a bit sequence that is no code, and when the
// bytes run out on symbol 0 or on no code at all (which would repeat
// forever). Zero runs never carry the position past the block's end. Asks
// callbacks (when given) every 65536 symbols whether to stop and throws
// Interrupt if so.
bool decodeBlockPart(const MG2HuffmanDecoder& decoder, const uint8_t* data, std::size_t size,
                     const MG2BlockPart& part, const MG2BlockState* resume, int32_t* output,
                     MG2BlockState& state, QM_ProcessCallbacks* callbacks = nullptr);

} // namespace Quillmark
