#pragma once

#include "mg3_image_info.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quillmark {

class MG3Decoder;

// Rows of one tile's part of a scene, in order: strips are appended at the
// end and rows are taken from the front. The storage is made by the first
// append and freed by release.
class MG3RowBuffer {
public:
    MG3RowBuffer() = default;
    MG3RowBuffer(std::size_t rowBytes, std::int64_t capacityRows);

    // False (nothing appended) when the rows would not fit.
    bool append(const std::uint8_t* rows, std::int32_t count);
    std::int64_t available() const { return held_; }
    bool holdsRows() const { return held_ > 0; }
    // The first count held rows (count <= available()); they stay held
    // until dropTaken.
    const std::uint8_t* take(std::int32_t count);
    void dropTaken();
    void release();

    std::size_t rowBytes() const { return rowBytes_; }

private:
    std::size_t rowBytes_ = 0;
    std::int64_t capacity_ = 0;
    std::int64_t first_ = 0; // row index of the first held row in storage
    std::int64_t held_ = 0;
    std::int64_t taken_ = 0;
    std::vector<std::uint8_t> storage_;
};

// Reads the strips of one tile's part of a scene from the tile's decoder. A
// scene level beyond the coarsest level the decoder delivers is decoded at
// that level and decimated: of every 2^k rows and columns the first is kept.
class MG3TileStripReader {
public:
    // The decoder is not owned; tileLevels is the coarsest level it
    // delivers.
    void setDecoder(MG3Decoder* decoder, std::int32_t tileLevels);

    // 2010 when the decoder refuses the strip height; the decoder's
    // statuses.
    int begin(const MG3Rectangle& part, std::int32_t level, std::int32_t stripHeight,
              std::size_t pixelBytes);
    bool hasMoreStrips() const;
    // The next rows of the part (count may be 0 for a decimated tile),
    // valid until the next call. 2013 when the decoder delivers a strip that
    // is not of the part.
    int nextStrip(const std::uint8_t*& rows, std::int32_t& count);
    int end();

    // Levels the scene lies beyond the tile's coarsest level.
    std::int32_t surplus() const { return surplus_; }

private:
    MG3Decoder* decoder_ = nullptr;
    std::int32_t tileLevels_ = 0;
    std::int32_t surplus_ = 0;
    std::size_t pixelBytes_ = 0;
    std::int32_t outputWidth_ = 0;
    std::int32_t inputWidth_ = 0;
    std::int64_t inputRows_ = 0; // rows the decoder will deliver
    std::int64_t rowsRead_ = 0;  // rows the decoder has delivered
    std::vector<std::uint8_t> output_;
    bool begun_ = false;
};

} // namespace Quillmark
