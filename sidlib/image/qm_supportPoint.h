#pragma once

#include <cstdint>

namespace Quillmark {

// A pixel position (x, y) on resolution level z.
struct SupportPoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    SupportPoint() = default;
    SupportPoint(int32_t x, int32_t y, int32_t z) : x(x), y(y), z(z) {}

    bool operator==(const SupportPoint&) const = default;
};

} // namespace Quillmark
