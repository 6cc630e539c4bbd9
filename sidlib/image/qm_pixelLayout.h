#pragma once

#include "qm_colorSpace.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quillmark {

// Sample type codes of a pixel layout.
namespace SampleType {
inline constexpr int32_t uint8 = 0;
inline constexpr int32_t uint16 = 1;
inline constexpr int32_t int32 = 2;
inline constexpr int32_t float32 = 10;
inline constexpr int32_t float64 = 11;
} // namespace SampleType

// Bytes of one sample of a sample type; 0 for an unknown type.
int32_t bytesPerSampleOf(int32_t sampleType);

// How the samples of pixels are stored: organisation (0 pixel-interleaved,
// any other value band-separated), colour space, sample type and bits, the
// number of samples per pixel (which may exceed the colour space's bands),
// the row alignment in bytes and the band map, which gives for each band of
// the colour space the position of its sample within a pixel.
class PixelLayout {
public:
    static constexpr int32_t pixelInterleaved = 0;
    static constexpr int32_t bandSeparated = 1;

    // Pixel-interleaved 8-bit RGB, 3 bands, alignment 1, identity band map.
    PixelLayout();
    // Bands from the colour space, bits from the sample type, alignment 1,
    // identity band map.
    PixelLayout(int32_t organisation, const ColorSpace& colorSpace, int32_t sampleType);
    PixelLayout(const PixelLayout&) = default;
    PixelLayout& operator=(const PixelLayout&) = default;
    virtual ~PixelLayout() = default;

    int32_t organisation() const { return organisation_; }
    const ColorSpace& colorSpace() const { return colorSpace_; }
    int32_t bitsPerSample() const { return bitsPerSample_; }
    int32_t bandCount() const { return bandCount_; }
    int32_t rowAlignment() const { return rowAlignment_; }
    int32_t sampleType() const { return sampleType_; }
    int32_t bytesPerSample() const { return bytesPerSampleOf(sampleType_); }
    // One entry per band of the colour space.
    const std::vector<int32_t>& bandMap() const { return bandMap_; }

    void setOrganisation(int32_t organisation) { organisation_ = organisation; }
    void setBitsPerSample(int32_t bits) { bitsPerSample_ = bits; }
    void setSampleType(int32_t sampleType) { sampleType_ = sampleType; }
    // Alignments below 1 leave row lengths unchanged, as 1 does.
    void setRowAlignment(int32_t alignment) { rowAlignment_ = alignment < 1 ? 1 : alignment; }
    void setBandCount(int32_t bands) { bandCount_ = bands; }
    // One entry per band of the colour space copied from map, or the identity
    // when map is null.
    void setBandMap(const int32_t* map);
    // Replaces the colour space and resets the band map to the identity. The
    // band count grows to the colour space's when it is smaller, and becomes
    // it for Grayscale.
    void setColorSpace(int32_t code);
    void assignColorSpace(const ColorSpace& colorSpace);

private:
    int32_t organisation_ = pixelInterleaved;
    ColorSpace colorSpace_{ColorSpace::rgb};
    int32_t bitsPerSample_ = 8;
    int32_t bandCount_ = 3;
    int32_t rowAlignment_ = 1;
    std::vector<int32_t> bandMap_;
    int32_t sampleType_ = SampleType::uint8;
};

} // namespace Quillmark
