#pragma once

#include "pxf.h"

#include <memory>
#include <vector>

// Pixels held in memory, row after row in the layout of `format`.
struct PxBuffer {
    PxFormat format;
    std::vector<uint8_t> bytes;
};

// Serves the rows of a buffer; shares it, so the buffer outlives every
// filter made from it.
std::shared_ptr<PxfRep> newBufferFilter(std::shared_ptr<const PxBuffer> buffer);

// `size` pixels of source from `offset` on; pixels outside the source are
// the background. A zero size gives an empty filter.
std::shared_ptr<PxfRep> newWindowFilter(std::shared_ptr<PxfRep> source, PxOffset offset,
                                        PxSize size, const PxPixel& background);

// Fills count pixels of a row (from pixel x on) with the background.
void fillWithBackground(const PxFormat& format, uint8_t* row, int64_t x, int64_t count,
                        const PxPixel& background);

// Reads all rows of a filter in bands of 128 into a new buffer; null when
// it does not fit the memory budget or a read fails.
std::shared_ptr<PxBuffer> readIntoBuffer(PxfRep& source);
