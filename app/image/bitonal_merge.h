#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CRasterImage;

// A rectangle of an image's pixels, x to the right and y down from the
// top-left corner.
struct PixelWindow {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelWindow&) const = default;
};

// Where two images overlap: the pixels of the image being merged and those
// of its partner that cover the same ground.
struct MergeRegion {
    PixelWindow target;
    PixelWindow partner;
};

// True when the image takes part in merging: opened from a path, one bit
// per pixel in the bitonal colour space, georeferenced and not rotated (a
// rotated image's bounding box does not follow its pixels).
bool IsMergeable(const CRasterImage& image);

// The region that the bounding boxes of the two footprints share, in the
// pixels of each image (offsets and sizes truncated toward zero, clamped to
// each image); nothing when it holds no pixel of either image.
std::optional<MergeRegion> OverlapRegion(const CRasterImage& target, const CRasterImage& partner);

// Gives every mergeable image the list of the other mergeable images whose
// footprints' bounding boxes overlap its own, in array order, all before any
// image is merged; every other image gets an empty list.
void FindMergePartners(const std::vector<std::unique_ptr<CRasterImage>>& images);
