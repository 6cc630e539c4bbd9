#pragma once

#include "qm_pixelLayout.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quillmark {

// One pixel, such as a background or no-data value: its layout, its samples
// (band count x bytes per sample bytes, or none) and the dynamic range the
// samples are meant in.
class PixelValue {
public:
    static constexpr float unsetWindow = FLT_MAX;
    static constexpr float unsetLevel = 0.0f;

    // Default layout, no samples, no dynamic range.
    PixelValue() = default;
    // A copy of the layout with zero samples.
    explicit PixelValue(const PixelLayout& layout);
    // A pixel-interleaved copy of layout with as many bands as its colour
    // space and the identity band map. Given samples hold one pixel in
    // layout; they are put in colour-space order (sample i is element
    // bandMap[i] of the source). Without samples the pixel is zero. Throws
    // InvalidArgumentException when the element width is not the layout's
    // sample width or the band map points outside the source pixel.
    PixelValue(const uint8_t* samples, const PixelLayout& layout, float window, float level);
    PixelValue(const uint16_t* samples, const PixelLayout& layout, float window, float level);
    PixelValue(const uint32_t* samples, const PixelLayout& layout, float window, float level);
    PixelValue(const PixelValue&) = default;
    PixelValue& operator=(const PixelValue&) = default;
    virtual ~PixelValue() = default;

    const PixelLayout& layout() const { return layout_; }
    bool hasSamples() const { return !samples_.empty(); }
    // The sample bytes, or null when the pixel has none.
    const uint8_t* samples() const { return hasSamples() ? samples_.data() : nullptr; }
    uint8_t* samples() { return hasSamples() ? samples_.data() : nullptr; }
    size_t sampleBytes() const { return samples_.size(); }
    // Replaces the samples by band count x bytes per sample bytes copied from
    // source, or by zeros when source is null.
    void setSamples(const void* source);

    float window() const { return window_; }
    float level() const { return level_; }
    void setWindow(float window) { window_ = window; }
    void setLevel(float level) { level_ = level; }

private:
    template <typename Element>
    void takeSamples(const Element* samples, const PixelLayout& sourceLayout);

    PixelLayout layout_;
    std::vector<uint8_t> samples_;
    float window_ = unsetWindow;
    float level_ = unsetLevel;
};

} // namespace Quillmark
