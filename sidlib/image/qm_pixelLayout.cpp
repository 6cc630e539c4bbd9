/*
 * Gives sample widths by type and the PixelLayout constructors and setters that keep the band map
 * sized to the colour space's band count. Each constructor and colour-space change ends in
 * setBandMap(nullptr), so the map is then the identity.
 */
#include "qm_pixelLayout.h"

namespace Quillmark {

int32_t bytesPerSampleOf(int32_t sampleType) {
    switch (sampleType) {
    case SampleType::uint8:
        return 1;
    case SampleType::uint16:
        return 2;
    case SampleType::int32:
    case SampleType::float32:
        return 4;
    case SampleType::float64:
        return 8;
    default:
        return 0;
    }
}

PixelLayout::PixelLayout() {
    setBandMap(nullptr);
}

PixelLayout::PixelLayout(int32_t organisation, const ColorSpace& colorSpace, int32_t sampleType)
    : organisation_(organisation), colorSpace_(colorSpace),
      bitsPerSample_(8 * bytesPerSampleOf(sampleType)), bandCount_(colorSpace.bandCount()),
      sampleType_(sampleType) {
    setBandMap(nullptr);
}

void PixelLayout::setBandMap(const int32_t* map) {
    // The map is sized by the colour space's bands, not by bandCount_, so extra samples per pixel
    // get no entry; a non-null map must hold that many entries.
    bandMap_.resize(size_t(colorSpace_.bandCount()));
    for (size_t i = 0; i < bandMap_.size(); ++i)
        bandMap_[i] = map ? map[i] : int32_t(i);
}

void PixelLayout::setColorSpace(int32_t code) {
    assignColorSpace(ColorSpace(code));
}

void PixelLayout::assignColorSpace(const ColorSpace& colorSpace) {
    colorSpace_ = colorSpace;
    // For example, RGB with 4 samples changed to CMYK keeps 4, while a change to grayscale always
    // sets grayscale's own count.
    if (bandCount_ < colorSpace.bandCount() || colorSpace.is(ColorSpace::grayscale))
        bandCount_ = colorSpace.bandCount();
    setBandMap(nullptr);
}

} // namespace Quillmark
