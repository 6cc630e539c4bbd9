#pragma once

#include "tile_byte_counts.h"

#include <cstdint>
#include <optional>

namespace Quillmark {
class MrSIDImage;
}

namespace sid {

// The resolution level a tiled reader serves for a requested width, with
// the image's size there and its grid of 128 x 128 tiles.
struct SidLevel {
    int32_t level = 0;
    int32_t width = 0, height = 0;
    int32_t tilesAcross = 0, tilesDown = 0;
};

// -1: full resolution. w > 0: the coarsest level whose width reaches w and
// that the image's decoder synthesizes (generation 3: more than 2 pixels on
// each side), from the image's coarsest level down into magnified ones, no
// finer than the navigator's minimum level and no larger than 32-bit sizes.
// Nothing for other requests, for a width that no such level reaches, and
// for outputs of more tiles than a tile index can number.
std::optional<SidLevel> levelForWidth(const Quillmark::MrSIDImage& image, int32_t requested);

} // namespace sid
