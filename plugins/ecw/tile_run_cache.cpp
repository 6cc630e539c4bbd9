/*
 * next() grows a run of adjacent columns in one row, then walks a cursor over the same columns in
 * the row below; newStrip() tags its strip with that run, and stripFor() hands it out only inside
 * the tag.
 */
#include "tile_run_cache.h"

#include <new>

namespace ecw {

void TileRunCache::startRun(int32_t row, int32_t column) {
    reset();
    cacheRow_ = row;
    first_ = last_ = cursor_ = column;
}

void TileRunCache::reset() {
    cacheRow_ = -1;
    first_ = last_ = cursor_ = 0;
    strip_.reset();
    stripRow_ = -1;
    stripFirst_ = 0;
    stripLast_ = -1;
}

TileRunCache::Step TileRunCache::next(int32_t row, int32_t column) {
    if (cacheRow_ >= 0) {
        if (row == cacheRow_ && column == last_ + 1) {
            last_ = column;
            return Step::ReadAlone;
        }
        // Returning to the run's first column one row down starts a strip, but only for runs of at
        // least two tiles.
        if (row == cacheRow_ + 1 && column == first_ && last_ > first_) {
            cursor_ = column;
            return Step::ReadStrip;
        }
        if (row == cacheRow_ + 1 && column == cursor_ + 1 && column <= last_ &&
            stripFor(row, column).bytes) {
            cursor_ = column;
            // Once the run's last column is copied, this row becomes the cache row, so the row
            // below reads a fresh strip.
            if (column == last_)
                cacheRow_ = row;
            return Step::Copy;
        }
    }
    startRun(row, column);
    return Step::ReadAlone;
}

uint8_t* TileRunCache::newStrip(int32_t row, uint64_t bytes) {
    strip_.reset();
    stripRow_ = -1;
    strip_.reset(new (std::nothrow) uint8_t[bytes]);
    if (!strip_) {
        reset();
        return nullptr;
    }
    stripRow_ = row;
    stripFirst_ = first_;
    stripLast_ = last_;
    return strip_.get();
}

TileRunCache::Strip TileRunCache::stripFor(int32_t row, int32_t column) const {
    const bool holds = strip_ && row == stripRow_ && column >= stripFirst_ && column <= stripLast_;
    return {holds ? strip_.get() : nullptr, stripFirst_, stripLast_};
}

} // namespace ecw
