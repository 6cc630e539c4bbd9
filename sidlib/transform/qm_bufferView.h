#pragma once

#include "qm_dimensions.h"
#include "qm_pixelLayout.h"

#include <cstddef>
#include <cstdint>

namespace Quillmark {

// A block of samples as the colour transformers and the scene buffer walk
// it: the first sample, the size in pixels, the bytes from one row to the
// next and the layout. Pixels of a band-separated layout are one sample
// apart and their bands lie band map[k] samples away (whole planes);
// pixel-interleaved pixels are band count samples apart with band k at
// sample band map[k] of the pixel.
struct BufferView {
    uint8_t* buffer = nullptr;
    Dimensions dimensions;
    int64_t rowStride = 0;
    PixelLayout layout;

    // Samples from one pixel to the next.
    ptrdiff_t pixelStep() const {
        return layout.organisation() != PixelLayout::pixelInterleaved ? 1 : layout.bandCount();
    }
    uint8_t* row(int64_t r) const { return buffer + ptrdiff_t(r) * rowStride; }
};

} // namespace Quillmark
