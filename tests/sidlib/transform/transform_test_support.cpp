/*
 * Builds pixel layouts and converts one row of samples for the transform tests. The layout-only
 * convertRow looks up a transformer in the registry and hands it to the header's convertRow, which
 * takes a transformer directly. Registration runs before the first lookup for each sample type.
 */
#include "transform_test_support.h"

#include "qm_colorTransformerRegistry.h"

#include <memory>
#include <stdexcept>

namespace Quillmark::test {

PixelLayout layoutOf(int32_t colorSpace, int32_t sampleType, int32_t bits) {
    PixelLayout layout(PixelLayout::pixelInterleaved, ColorSpace(colorSpace), sampleType);
    // Zero or a negative count leaves the bits per sample that the layout gives the sample type.
    if (bits > 0)
        layout.setBitsPerSample(bits);
    return layout;
}

template <typename Sample>
std::vector<uint8_t> convertRow(const PixelLayout& destination, const PixelLayout& source,
                                const std::vector<Sample>& samples) {
    // A function-local static inside a template exists once per instantiated Sample type, so
    // registration runs once for each of the three types below, on its first call.
    static const bool registered = (registerColorTransformers(), true);
    (void)registered;
    const std::unique_ptr<ColorTransformer> transformer = findColorTransformer(destination, source);
    // A missing pairing throws rather than returning an empty row, so the test fails at the lookup
    // and not at a comparison.
    if (!transformer)
        throw std::logic_error("no transformer");
    return convertRow(*transformer, destination, source, samples);
}

// Only these three sample types are instantiated here; another type compiles against the header
// but fails to link.
template std::vector<uint8_t> convertRow(const PixelLayout&, const PixelLayout&,
                                         const std::vector<uint8_t>&);
template std::vector<uint8_t> convertRow(const PixelLayout&, const PixelLayout&,
                                         const std::vector<uint16_t>&);
template std::vector<uint8_t> convertRow(const PixelLayout&, const PixelLayout&,
                                         const std::vector<float>&);

} // namespace Quillmark::test
