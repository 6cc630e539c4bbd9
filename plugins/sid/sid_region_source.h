#pragma once

#include "qm_pixelLayout.h"

#include <cstdint>
#include <memory>

namespace Quillmark {
class MrSIDImage;
class MrSIDNavigator;
} // namespace Quillmark

namespace sid {

// Decodes rectangles of one image at one resolution level into the
// caller's tile buffers, in the layout the tiles have.
class SidRegionSource {
public:
    virtual ~SidRegionSource() = default;
    // The level the next decodes read, and the size of the image there.
    // Refusals of the decoder are its own affair: the next decode fails.
    virtual void selectLevel(int32_t level, int32_t width, int32_t height) = 0;
    // Decodes the rectangle (x, y, width, height) of the level into out,
    // whose rows are stride bytes apart and which holds capacity bytes;
    // bytes beyond the rectangle's pixels are left as they are. False when
    // the decode fails.
    virtual bool decode(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out,
                        uint64_t stride, uint64_t capacity) = 0;
};

// The layout of the tiles of an image: 8-bit Grayscale for Grayscale
// images; for all others RGB in four samples, the fourth not written by
// the decode. Rows aligned to 4 bytes.
Quillmark::PixelLayout tileLayoutFor(const Quillmark::MrSIDImage& image);

// The decoding through a navigator on the image (not owned), with the
// image's pixel properties as the background.
class NavigatorRegionSource final : public SidRegionSource {
public:
    explicit NavigatorRegionSource(Quillmark::MrSIDImage& image);
    ~NavigatorRegionSource() override;

    void selectLevel(int32_t level, int32_t width, int32_t height) override;
    bool decode(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, uint64_t stride,
                uint64_t capacity) override;

private:
    Quillmark::MrSIDImage& image_;
    Quillmark::PixelLayout layout_;
    std::unique_ptr<Quillmark::MrSIDNavigator> navigator_;
};

} // namespace sid
