#pragma once

#include <cstdint>

namespace Quillmark {

// An inclusive 2-D pixel rectangle without a level, as the level mapping
// works on it. An empty range is x0 > x1 or y0 > y1.
struct PlainRectangle {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = -1;
    int32_t y1 = -1;

    bool operator==(const PlainRectangle&) const = default;
};

} // namespace Quillmark
