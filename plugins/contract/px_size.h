#pragma once

#include <cstdint>

// A width and a height in pixels, passed by value across the plug-in boundary.
struct PxSize {
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const PxSize&, const PxSize&) = default;
};
