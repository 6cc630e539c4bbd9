/*
 * Adapts forward-only decoders to row reads at any y: rows before y are decoded into skipped_ and
 * dropped, and a request for an earlier row, or any request after a failure, restarts decoding at
 * row 0. next_ is the next row the decoder will produce.
 */
#include "sequential_rows.h"

#include "px_no_throw.h"

bool SequentialSource::readRows(int32_t y, int32_t count, uint8_t* out) {
    return pxNoThrow([&] { return readInOrder(y, count, out); }, false);
}

bool SequentialSource::readInOrder(int32_t y, int32_t count, uint8_t* out) {
    const uint64_t rowBytes = format_.rowBytes();
    if (next_ < 0 || y < next_) {
        // Set before restart, so a failed restart leaves the source needing a restart.
        next_ = -1;
        if (!restart())
            return false;
        next_ = 0;
    }
    skipped_.resize(rowBytes);
    while (next_ < y) {
        if (!nextRow(skipped_.data())) {
            next_ = -1;
            return false;
        }
        ++next_;
    }
    for (int32_t i = 0; i < count; ++i, ++next_) {
        if (!nextRow(out + uint64_t(i) * rowBytes)) {
            next_ = -1;
            return false;
        }
    }
    return true;
}
