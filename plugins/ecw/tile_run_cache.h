#pragma once

#include <cstdint>
#include <memory>

namespace ecw {

// Largest strip read in one window; longer runs are read tile by tile.
inline constexpr uint64_t kMaxStripBytes = uint64_t(256) << 20;

// The row-of-tiles cache of a tiled reader. The first row is read tile by
// tile while the run of columns grows; each following row, once its first
// tile of the run is asked for, is read as one strip over the whole run
// and served from it. The strip is tagged with the row and columns it
// holds, and a tile is copied from it only inside that range, so no
// request order can be served stale pixels.
class TileRunCache {
public:
    enum class Step {
        ReadAlone, // read the tile by itself
        ReadStrip, // read the strip stripFirst()..stripLast() of the row, then copy
        Copy,      // copy the tile out of the strip held
    };

    // Decides how to serve tile (row, column) and records the request.
    Step next(int32_t row, int32_t column);
    // Back to no run; frees the strip.
    void reset();

    int32_t stripFirst() const { return first_; }
    int32_t stripLast() const { return last_; }

    // Frees the strip held, then allocates one of bytes for row, columns
    // stripFirst() to stripLast(); null (and no run) when it cannot be had.
    uint8_t* newStrip(int32_t row, uint64_t bytes);
    // The strip held and the columns it holds.
    struct Strip {
        const uint8_t* bytes;
        int32_t first, last;
    };
    // The strip when it holds tile (row, column), else one with null bytes.
    Strip stripFor(int32_t row, int32_t column) const;

    // Serves tile (row, column) as next() decides: readAlone() reads it by
    // itself; readStrip(first, last, strip, bytes) reads its row's columns
    // first to last into a new strip of bytes (stripTileBytes a tile),
    // after which copy(strip) copies the tile out; a strip above
    // kMaxStripBytes is not made and the tile is read alone. False, with
    // the run reset, when a read fails or a strip cannot be had.
    template <class ReadAlone, class ReadStrip, class Copy>
    bool serve(int32_t row, int32_t column, uint64_t stripTileBytes, ReadAlone readAlone,
               ReadStrip readStrip, Copy copy) {
        bool ok = false;
        switch (next(row, column)) {
        case Step::ReadAlone:
            ok = readAlone();
            break;
        case Step::ReadStrip: {
            const int32_t first = first_, last = last_;
            const uint64_t bytes = uint64_t(last - first + 1) * stripTileBytes;
            if (bytes > kMaxStripBytes) {
                ok = readAlone();
                break;
            }
            uint8_t* strip = newStrip(row, bytes);
            ok = strip && readStrip(first, last, strip, bytes);
            if (ok)
                copy(stripFor(row, column));
            break;
        }
        case Step::Copy:
            copy(stripFor(row, column));
            ok = true;
            break;
        }
        if (!ok)
            reset();
        return ok;
    }

private:
    void startRun(int32_t row, int32_t column);

    int32_t cacheRow_ = -1;
    int32_t first_ = 0, last_ = 0;
    int32_t cursor_ = 0; // last column served from the strip
    std::unique_ptr<uint8_t[]> strip_;
    int32_t stripRow_ = -1, stripFirst_ = 0, stripLast_ = -1;
};

} // namespace ecw
