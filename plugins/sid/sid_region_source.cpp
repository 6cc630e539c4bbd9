/*
 * Decodes rectangles of one MrSID image through a navigator into buffers the caller owns and whose
 * row stride the caller sets. selectLevel fixes the level and the image size there. Each decode
 * then resizes the navigator to the rectangle, puts its top-left corner at (x, y) and decodes into
 * a TileScene that keeps the buffer's stride, with the image's pixel properties as the background.
 */
#include "sid_region_source.h"

#include "qm_exception.h"
#include "qm_mrsidImage.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

namespace sid {

using namespace Quillmark;

namespace {

// A scene over a tile or strip buffer: its rows keep the buffer's stride
// whatever the width of the decoded rectangle.
class TileScene final : public SceneBuffer {
public:
    TileScene(const PixelLayout& layout, uint8_t* buffer, uint64_t capacity, uint64_t stride)
        : SceneBuffer(layout, buffer, int64_t(capacity)), stride_(int64_t(stride)) {}

protected:
    // The stride comes from the buffer, not from the decoded width, so a narrow rectangle at the
    // image's right edge still lands row by row in a whole tile's rows.
    void setUpRowStride() override { rowStride_ = stride_; }

private:
    int64_t stride_;
};

} // namespace

PixelLayout tileLayoutFor(const MrSIDImage& image) {
    const bool grey = image.colorSpace().is(ColorSpace::grayscale);
    // Grey images get one band; every other colour space is served as RGB in four bands.
    PixelLayout layout(PixelLayout::pixelInterleaved,
                       ColorSpace(grey ? ColorSpace::grayscale : ColorSpace::rgb),
                       SampleType::uint8);
    layout.setBandCount(grey ? 1 : 4);
    layout.setRowAlignment(4);
    return layout;
}

NavigatorRegionSource::NavigatorRegionSource(MrSIDImage& image)
    : image_(image), layout_(tileLayoutFor(image)),
      navigator_(std::make_unique<MrSIDNavigator>(image)) {}

NavigatorRegionSource::~NavigatorRegionSource() = default;

void NavigatorRegionSource::selectLevel(int32_t level, int32_t width, int32_t height) {
    // Exceptions from setLevel or resize are swallowed here, so a refusal shows up only as a false
    // return from a later decode.
    try {
        navigator_->setLevel(level);
        navigator_->resize(width, height, Anchor::centre);
    } catch (const Exception&) {
        // A refused level or size shows in the decodes.
    }
}

bool NavigatorRegionSource::decode(int32_t x, int32_t y, int32_t width, int32_t height,
                                   uint8_t* out, uint64_t stride, uint64_t capacity) {
    try {
        // Resizing comes first and moving second: moveTo then anchors the rectangle's top-left
        // corner at (x, y) at the new size.
        navigator_->resize(width, height, Anchor::centre);
        navigator_->moveTo(x, y, Anchor::topLeft);
        TileScene scene(layout_, out, capacity, stride);
        scene.setBackgroundPixel(image_.getPixelProps());
        navigator_->decode(scene);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace sid
