/*
 * Builds images and reference pixels for the SID reader tests. patternImage describes a
 * generation-3 image whose samples come from patternSample, or only its headers, and writeImage
 * writes it into a temporary folder. directRegion decodes a rectangle through a separate navigator
 * to get reference bytes, and expectedTile cuts one 128 x 128 tile out of such bytes.
 * CountingFileImage wraps each region decoder it creates in a CountingDecoder, which appends the
 * rectangle and the scene's row stride of each decode to a vector the caller owns, then hands the
 * work to the wrapped decoder.
 */
#include "sid_test_files.h"

#include "qm_imageDecoder.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"
#include "qm_supportRectangle.h"
#include "sid_region_source.h"

#include <cstring>

namespace sidtest {

uint8_t patternSample(uint64_t x, uint64_t y, unsigned band) {
    // The (x * y) % 17 term keeps the pattern from being linear in x and y. For example, x = 1, y
    // = 2, band 0 gives 7 + 26 + 2 = 35.
    return uint8_t((x * 7 + y * 13 + band * 91 + (x * y) % 17) & 0xFF);
}

mg3test::Mg3ImageFile patternImage(uint32_t width, uint32_t height, unsigned bands, unsigned levels,
                                   bool pixels) {
    mg3test::Mg3ImageFile image;
    image.width = width;
    image.height = height;
    image.bands = bands;
    image.levels = levels;
    if (bands == 3)
        image.transformType = 10;
    // A headers-only image returns before any samples are allocated, so huge sizes such as 524289
    // x 524288 cost nothing here.
    if (!pixels) {
        image.writePlaneset = false;
        return image;
    }
    // The size_t cast comes before the multiplication so the sample count cannot overflow 32 bits.
    std::vector<uint8_t> samples(size_t(width) * height * bands);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (unsigned b = 0; b < bands; ++b)
                samples[(size_t(y) * width + x) * bands + b] = patternSample(x, y, b);
    image.pixels = mg3test::planesFromInterleaved(samples, width, height, bands);
    return image;
}

std::string writeImage(const TempFolder& folder, const std::string& name,
                       const mg3test::Mg3ImageFile& image) {
    const std::string path = folder.path(name);
    mg3test::writeImageFile(image, path);
    return path;
}

std::string lines(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values)
        text += value + "\n";
    return text;
}

std::vector<uint8_t> directRegion(Quillmark::MrSIDImage& image, int32_t level, int32_t x, int32_t y,
                                  int32_t width, int32_t height) {
    using namespace Quillmark;
    const PixelLayout layout = sid::tileLayoutFor(image);
    MrSIDNavigator navigator(image);
    navigator.setLevel(level);
    navigator.resize(width, height, Anchor::centre);
    navigator.moveTo(x, y, Anchor::topLeft);
    SceneBuffer scene(layout);
    scene.setBackgroundPixel(image.getPixelProps());
    navigator.decode(scene);
    // Each row is copied from pixelAddress rather than as one block, so any padding in the scene's
    // rows is dropped.
    const size_t rowBytes = size_t(width) * size_t(layout.bandCount());
    std::vector<uint8_t> bytes(rowBytes * size_t(height));
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(&bytes[size_t(row) * rowBytes], scene.pixelAddress(0, row), rowBytes);
    return bytes;
}

std::vector<uint8_t> expectedTile(const std::vector<uint8_t>& region, int32_t width, int32_t height,
                                  int index, int pixelBytes) {
    // Tiles per row, rounded up. For example, width 300 gives 3, and index 4 then starts at x0 =
    // 128, y0 = 128.
    const int across = (width + 127) / 128;
    const int64_t x0 = int64_t(index % across) * 128, y0 = int64_t(index / across) * 128;
    const int colours = pixelBytes == 1 ? 1 : 3;
    // 16384 = 128 * 128 pixels, filled with 0xFF, so the parts beyond the image edge and the
    // fourth byte of 4-byte pixels keep that value.
    std::vector<uint8_t> tile(size_t(pixelBytes) * 16384, 0xFF);
    for (int64_t y = 0; y < 128 && y0 + y < height; ++y)
        for (int64_t x = 0; x < 128 && x0 + x < width; ++x)
            std::memcpy(&tile[size_t(y * 128 + x) * pixelBytes],
                        &region[size_t((y0 + y) * width + x0 + x) * pixelBytes], colours);
    return tile;
}

namespace {

class CountingDecoder final : public Quillmark::RegionDecoder {
public:
    CountingDecoder(std::unique_ptr<Quillmark::RegionDecoder> inner,
                    std::vector<DecodedRegion>& decodes)
        : inner_(std::move(inner)), decodes_(decodes) {
        // The wrapper reports the same capability flags as the decoder it wraps.
        acceptsLevel_ = inner_->acceptsLevel();
        acceptsMagnification_ = inner_->acceptsMagnification();
    }
    // The level, region and callbacks were set on the wrapper, so they are passed on to the inner
    // decoder before it initializes.
    void initialize() override {
        inner_->setLevel(level());
        inner_->setRegion(region());
        inner_->setCallbacks(callbacks());
        inner_->initialize();
    }
    void decode(Quillmark::SceneBuffer& scene) override {
        // The decode is recorded before it is delegated, so it is counted even if the inner decode
        // throws.
        decodes_.push_back({int32_t(region().x0()), int32_t(region().y0()),
                            int32_t(region().width()), int32_t(region().height()),
                            uint64_t(scene.rowStride())});
        inner_->decode(scene);
    }
    void finish() override { inner_->finish(); }

private:
    std::unique_ptr<Quillmark::RegionDecoder> inner_;
    // This is a reference, so the vector must outlive every decoder that writes to it.
    std::vector<DecodedRegion>& decodes_;
};

} // namespace

CountingFileImage::CountingFileImage(const std::string& path, std::vector<DecodedRegion>& decodes)
    : MrSIDFileImage(Quillmark::FileSpecification(path.c_str()), 0), decodes_(decodes) {}

// A null decoder from the base image is passed back without a wrapper.
std::unique_ptr<Quillmark::RegionDecoder> CountingFileImage::createRegionDecoder() {
    auto inner = MrSIDFileImage::createRegionDecoder();
    if (!inner)
        return nullptr;
    return std::make_unique<CountingDecoder>(std::move(inner), decodes_);
}

} // namespace sidtest
