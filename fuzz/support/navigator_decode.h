#pragma once

// The navigator decodes of the MrSID image fuzzers (header only: the
// harnesses that include it link the navigator themselves).

#include "qm_exception.h"
#include "qm_mrsidImage.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

#include <algorithm>
#include <cstdint>

namespace pwfuzz {

// Decodes width x height pixels of level at (x, y) into a scene of layout
// in strips of a third of the height; the library's exceptions are the
// expected outcome of a damaged file.
inline void decodeRegion(Quillmark::MrSIDNavigator& navigator, const Quillmark::PixelLayout& layout,
                         int32_t level, int32_t x, int32_t y, int32_t width, int32_t height) {
    try {
        navigator.setLevel(level);
        navigator.resize(width, height, Quillmark::Anchor::topLeft);
        navigator.moveTo(x, y, Quillmark::Anchor::topLeft);
        Quillmark::SceneBuffer scene(layout);
        scene.setRowsPerStrip(std::max<int32_t>(height / 3, 1));
        navigator.decode(scene);
    } catch (const Quillmark::Exception&) {
    }
}

// The decodes a reader makes of an image of any claimed size, each bounded
// by the region, not by the image: the coarsest level (a corner of it when
// it is large), small regions at level 0 near the origin, in the middle and
// directly below the middle one (which carries on its decode), a row of
// tile height across the first level at most 2048 wide (a row of tiles at a
// reduced output width), and a magnified region.
inline void decodeAsReaders(Quillmark::MrSIDImage& image, const Quillmark::PixelLayout& layout) {
    using Quillmark::Dimensions;
    constexpr int32_t kCorner = 256, kRowWidth = 2048, kRowHeight = 128;
    try {
        Quillmark::MrSIDNavigator navigator(image);
        const int32_t coarsest = image.getNumLevels();
        const Dimensions smallest = image.dimensionsAtLevel(coarsest);
        decodeRegion(navigator, layout, coarsest, 0, 0, std::clamp(smallest.width(), 1, kCorner),
                     std::clamp(smallest.height(), 1, kCorner));
        const int32_t width = image.getWidth(), height = image.getHeight();
        decodeRegion(navigator, layout, 0, width / 3, height / 3, 40, 30);
        decodeRegion(navigator, layout, 0, width / 2, height / 2, 40, 30);
        decodeRegion(navigator, layout, 0, width / 2, height / 2 + 30, 40, 30);
        int32_t level = 0;
        while (level < coarsest && image.dimensionsAtLevel(level).width() > kRowWidth)
            ++level;
        const Dimensions across = image.dimensionsAtLevel(level);
        decodeRegion(navigator, layout, level, 0, across.height() / 2,
                     std::clamp(across.width(), 1, kRowWidth),
                     std::clamp(across.height(), 1, kRowHeight));
        decodeRegion(navigator, layout, -1, width / 2, height / 2, 24, 20);
    } catch (const Quillmark::Exception&) {
    }
}

} // namespace pwfuzz
