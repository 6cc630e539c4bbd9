#pragma once

// A navigator decode of one region of the MrSID image fuzzers (header only:
// the harnesses that include it link the navigator themselves).

#include "qm_exception.h"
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

} // namespace pwfuzz
