#pragma once

#include "qm_sceneBuffer.h"

#include <cstdint>

namespace Quillmark {

class ColorSpace;

// The scene an embedded generation-2 tile decodes into, in the tile's own
// colour space and sample type. 8-bit tiles go through the colour
// transformers; the transformers write no 16-bit samples, so a 16-bit
// tile's float samples are rounded into 0..65535 here instead: grey,
// multispectral and RGBK as the file stores them, RGB from the stored YIQ.
class MG2TileScene final : public SceneBuffer {
public:
    // Over the caller's buffer, as SceneBuffer.
    MG2TileScene(const PixelLayout& layout, uint8_t* buffer, int64_t capacity)
        : SceneBuffer(layout, buffer, capacity) {}

    // Whether tiles of this colour space and sample size decode: all 8-bit
    // ones, and 16-bit ones but CMYK (stored as YIQK, which only the 8-bit
    // transformers turn back).
    static bool takes(const ColorSpace& space, unsigned bytesPerSample);

    void importSamples(const void* samples, const Dimensions& block, int64_t sourceRowStride,
                       const PixelLayout& sourceLayout, const SupportPoint& position) override;
};

} // namespace Quillmark
