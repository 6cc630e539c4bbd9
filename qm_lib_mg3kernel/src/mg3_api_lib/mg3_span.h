#pragma once

#include "mg3_image_info.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Quillmark {

// A side of an image at a reduced level: each level takes ceil(n / 2).
inline std::uint32_t mg3SizeAtLevel(std::uint32_t size, unsigned level) {
    std::uint64_t n = size;
    for (unsigned i = 0; i < level && n > 1; ++i)
        n = (n + 1) / 2;
    return static_cast<std::uint32_t>(n);
}

// An inclusive pixel rectangle in 64-bit coordinates, for the decoders'
// arithmetic on scenes, strips and levels without overflow. An axis that
// runs backwards is empty; intersections keep empty axes as 0..-1.
struct MG3Span {
    std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;

    static MG3Span of(const MG3Rectangle& r) { return {r.x0, r.y0, r.x1, r.y1}; }

    std::int64_t width() const { return std::max<std::int64_t>(0, x1 - x0 + 1); }
    std::int64_t height() const { return std::max<std::int64_t>(0, y1 - y0 + 1); }
    bool isEmpty() const { return width() == 0 || height() == 0; }

    MG3Span intersected(const MG3Span& other) const {
        MG3Span r{std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1),
                  std::min(y1, other.y1)};
        if (r.x1 < r.x0)
            r.x0 = 0, r.x1 = -1;
        if (r.y1 < r.y0)
            r.y0 = 0, r.y1 = -1;
        return r;
    }
    MG3Span moved(std::int64_t dx, std::int64_t dy) const {
        return {x0 + dx, y0 + dy, x1 + dx, y1 + dy};
    }
    // The pixels of a level 2^shift times coarser that hold these.
    MG3Span reduced(unsigned shift) const {
        const unsigned s = std::min(shift, 62u);
        return {x0 >> s, y0 >> s, x1 >> s, y1 >> s};
    }
    bool fits32() const {
        const auto fits = [](std::int64_t v) {
            return v >= std::numeric_limits<std::int32_t>::min() &&
                   v <= std::numeric_limits<std::int32_t>::max();
        };
        return fits(x0) && fits(y0) && fits(x1) && fits(y1);
    }
    // Valid when fits32 (empty: 0..-1 on both axes).
    MG3Rectangle rectangle() const {
        if (isEmpty())
            return {0, 0, -1, -1};
        return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1)};
    }
};

} // namespace Quillmark
