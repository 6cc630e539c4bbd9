#pragma once

#include "qm_colorTransformer.h"
#include "qm_pixelLayout.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Quillmark::test {

inline constexpr uint8_t canary = 0xA5;

// A pixel-interleaved layout of a colour space, sample type and bits (0:
// the sample type's full width).
PixelLayout layoutOf(int32_t colorSpace, int32_t sampleType = SampleType::uint8, int32_t bits = 0);

// Converts one row of source pixels (interleaved in layout `source`) into a
// canary-filled row of destination pixels and returns those bytes.
template <typename Sample>
std::vector<uint8_t> convertRow(ColorTransformer& transformer, const PixelLayout& destination,
                                const PixelLayout& source, const std::vector<Sample>& samples) {
    const int32_t width = int32_t(samples.size()) / source.bandCount();
    std::vector<uint8_t> out(size_t(width * destination.bandCount()), canary);
    transformer.setSource(samples.data(), Dimensions(width, 1),
                          int64_t(samples.size() * sizeof(Sample)), source);
    transformer.setDestination(out.data(), Dimensions(width, 1), int64_t(out.size()), destination);
    transformer.transform();
    return out;
}

// The same through the registry's transformer for the two layouts.
template <typename Sample>
std::vector<uint8_t> convertRow(const PixelLayout& destination, const PixelLayout& source,
                                const std::vector<Sample>& samples);

} // namespace Quillmark::test
