#pragma once

#include <cstdint>
#include <optional>

namespace Quillmark {
class MrSIDImage;
}

namespace sid {

// Most tiles an output may have; wider requests are refused.
inline constexpr int64_t kMaxTiles = int64_t(1) << 24;

// The resolution level a tiled reader serves for a requested width, with
// the image's size there and its grid of 128 x 128 tiles.
struct SidLevel {
    int32_t level = 0;
    int32_t width = 0, height = 0;
    int32_t tilesAcross = 0, tilesDown = 0;
};

// -1: full resolution. w > 0: the coarsest level whose width reaches w,
// from the image's coarsest level down into magnified ones, no finer than
// the navigator's minimum level and no larger than 32-bit sizes. Nothing
// for other requests, for a width that no such level reaches, and for
// outputs of more than kMaxTiles tiles.
std::optional<SidLevel> levelForWidth(const Quillmark::MrSIDImage& image, int32_t requested);

} // namespace sid
