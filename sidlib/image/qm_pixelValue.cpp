/*
 * Builds one-pixel values. The layout constructor zeroes a pixel of its layout's size, and the
 * typed constructors copy a source pixel into an interleaved, identity-mapped copy of its layout
 * in colour-space order. The sample buffer always has pixelBytes of the stored layout, band count
 * times sample width, so setSamples must run after layout_ is final.
 */
#include "qm_pixelValue.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"

#include <cstring>

namespace Quillmark {

namespace {

constexpr MessageCode illegalSampleType = 0x1000187;
constexpr MessageCode invalidBandIndex = 0x1000151;

size_t pixelBytes(const PixelLayout& layout) {
    // A negative band count counts as zero, leaving the pixel without samples; an unknown sample
    // type gives 0 bytes as well.
    const int32_t bands = layout.bandCount() > 0 ? layout.bandCount() : 0;
    return size_t(bands) * size_t(layout.bytesPerSample());
}

PixelLayout interleavedInColorSpaceOrder(const PixelLayout& layout) {
    PixelLayout result = layout;
    result.setOrganisation(PixelLayout::pixelInterleaved);
    // Only the colour space's bands are kept, so source samples beyond them, which the band map
    // does not reach, are dropped.
    result.setBandCount(layout.colorSpace().bandCount());
    result.setBandMap(nullptr);
    return result;
}

} // namespace

PixelValue::PixelValue(const PixelLayout& layout) : layout_(layout) {
    setSamples(nullptr);
}

PixelValue::PixelValue(const uint8_t* samples, const PixelLayout& layout, float window, float level)
    : layout_(interleavedInColorSpaceOrder(layout)), window_(window), level_(level) {
    takeSamples(samples, layout);
}

PixelValue::PixelValue(const uint16_t* samples, const PixelLayout& layout, float window,
                       float level)
    : layout_(interleavedInColorSpaceOrder(layout)), window_(window), level_(level) {
    takeSamples(samples, layout);
}

PixelValue::PixelValue(const uint32_t* samples, const PixelLayout& layout, float window,
                       float level)
    : layout_(interleavedInColorSpaceOrder(layout)), window_(window), level_(level) {
    takeSamples(samples, layout);
}

template <typename Element>
void PixelValue::takeSamples(const Element* samples, const PixelLayout& sourceLayout) {
    // The buffer is zeroed first, so a null source leaves a zero pixel rather than no samples.
    setSamples(nullptr);
    if (!samples)
        return;
    // The check uses the destination layout, which keeps the source's sample type, so a uint16_t
    // pointer against a uint8 layout throws.
    if (size_t(layout_.bytesPerSample()) != sizeof(Element))
        throw InvalidArgumentException(lookupMessage(illegalSampleType));
    const std::vector<int32_t>& bandMap = sourceLayout.bandMap();
    // Output sample i takes source element bandMap[i]: with the map {2, 1, 0}, sample 0 is source
    // element 2.
    for (size_t i = 0; i < bandMap.size(); ++i) {
        // Each entry is bounded by the source's band count, so the throw comes before any read
        // outside the source pixel.
        if (bandMap[i] < 0 || bandMap[i] >= sourceLayout.bandCount())
            throw InvalidArgumentException(lookupMessage(invalidBandIndex));
        std::memcpy(samples_.data() + i * sizeof(Element), samples + bandMap[i], sizeof(Element));
    }
}

void PixelValue::setSamples(const void* source) {
    // assign resizes and zeroes in one step, so a null source or a failed copy condition leaves
    // zeros.
    samples_.assign(pixelBytes(layout_), 0);
    if (source && !samples_.empty())
        std::memcpy(samples_.data(), source, samples_.size());
}

} // namespace Quillmark
