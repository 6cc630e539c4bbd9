/*
 * Serves one embedded generation-2 file as a tile decoder. The constructor opens the file through
 * a sub-stream over the tile's byte range, rejects sample kinds the tile scene cannot take, and
 * caches the file's size, band count, sample size and georeferencing. setScene stores a rectangle
 * and a level, and beginDecode counts the strips of kStripHeight rows in it. Each decodeNextStrip
 * then runs one initialize, decode and finish cycle of the generation-2 region decoder on that
 * strip's rows. The samples go into a buffer owned by the decoder; they stay valid until the next
 * strip is decoded.
 */
#include "mg2_tile_decoder.h"

#include "mg2_image.h"
#include "mg2_tile_scene.h"
#include "mg3_status.h"
#include "qm_SubStream.h"
#include "qm_exception.h"
#include "qm_imageDecoder.h"
#include "qm_levelArithmetic.h"
#include "qm_messageCatalogue.h"
#include "qm_sceneBuffer.h"

#include <cmath>

namespace Quillmark {

MG2TileDecoder::MG2TileDecoder(Stream& stream, std::int64_t start, std::int64_t end)
    : MG3Decoder(kStripHeight) {
    duplicate_.reset(stream.duplicate(nullptr, nullptr));
    if (!duplicate_)
        throw IOException(IOException::kindOpen);
    // The sub-stream exposes only [start, end) of the duplicate, read big-endian and rewound to 0,
    // so MG2Image reads the embedded file as if it began at offset 0.
    stream_ = std::make_unique<SubStream>(duplicate_.get(), start, end);
    stream_->setBigEndian(true);
    stream_->open(nullptr, nullptr, nullptr);
    stream_->seek64(0, seekFromBeginning);
    image_ = std::make_unique<MG2Image>(*stream_, 0);
    // Unsupported tiles are refused before a region decoder is made, so a constructed decoder can
    // always build its scene.
    if (image_->sampleType() == SampleType::float32 ||
        image_->sampleType() == SampleType::float64 ||
        !MG2TileScene::takes(image_->colorSpace(), image_->pixelLayout().bytesPerSample()))
        throw DataFormatException(lookupMessage(Message::invalidDataFormat));
    regionDecoder_ = image_->createRegionDecoder();
    levels_ = std::uint8_t(image_->getNumLevels());
    width_ = std::uint32_t(image_->getWidth());
    height_ = std::uint32_t(image_->getHeight());
    bands_ = std::uint16_t(image_->getNumBands());
    bytesPerSample_ = std::uint8_t(image_->pixelLayout().bytesPerSample());
    image_->xResolution(xResolution_);
    image_->yResolution(yResolution_);
    image_->xOrigin(xOrigin_);
    image_->yOrigin(yOrigin_);
    // The far corner is the centre of the last pixel, with y going down. For example, width 100, x
    // resolution 0.5 and origin 10 give xEnd 10 + 0.5 * 99 = 59.5. The extents keep the sign of
    // the resolution.
    xEnd_ = xOrigin_ + std::abs(xResolution_) * (double(width_) - 1);
    yEnd_ = yOrigin_ - std::abs(yResolution_) * (double(height_) - 1);
    xExtent_ = xResolution_ * double(width_);
    yExtent_ = yResolution_ * double(height_);
}

MG2TileDecoder::~MG2TileDecoder() {
    // The region decoder, which the image created, is released before the image.
    regionDecoder_.reset();
    image_.reset();
}

int MG2TileDecoder::sceneAtLevel(const MG3Rectangle& rectangle, std::int32_t level,
                                 MG3Rectangle& atLevel) {
    try {
        // The level-0 rectangle is mapped into pixels of the level. Any library exception becomes
        // notFound, and atLevel is then left unchanged.
        const PlainRectangle r =
            regionAtLevel({rectangle.x0, rectangle.y0, rectangle.x1, rectangle.y1}, level,
                          Dimensions(std::int32_t(width_), std::int32_t(height_)), level);
        atLevel = {r.x0, r.y0, r.x1, r.y1};
    } catch (const Exception&) {
        return MG3Status::notFound;
    }
    return MG3Status::ok;
}

int MG2TileDecoder::setScene(const MG3Rectangle& scene, std::int32_t level) {
    // Nothing is checked here. The level is kept in 8 bits, and an empty scene simply yields no
    // strips in beginDecode.
    scene_ = scene;
    level_ = std::int8_t(level);
    return MG3Status::ok;
}

void MG2TileDecoder::getScene(MG3Rectangle& scene, std::int32_t& level) const {
    scene = scene_;
    level = level_;
}

int MG2TileDecoder::beginDecode() {
    const std::int64_t rows = std::int64_t(scene_.y1) - scene_.y0 + 1;
    const std::int64_t h = stripHeight();
    stripIndex_ = 0;
    // The strip count is rows rounded up to whole strips. For example, scene rows 0..69 with a
    // strip height of 32 give 3 strips of 32, 32 and 6 rows. The default scene {0, 0, -1, -1}
    // gives none.
    stripCount_ = rows > 0 ? std::int32_t((rows + h - 1) / h) : 0;
    return MG3Status::ok;
}

int MG2TileDecoder::decodeNextStrip(MG3Rectangle& strip, const std::uint8_t*& samples,
                                    std::size_t& byteCount) {
    const std::int64_t h = stripHeight();
    strip.x0 = scene_.x0;
    strip.x1 = scene_.x1;
    // Strip k starts kStripHeight * k rows below the scene's top, and the last strip is cut off at
    // the scene's bottom row.
    strip.y0 = std::int32_t(scene_.y0 + h * stripIndex_);
    strip.y1 = std::int32_t(std::min<std::int64_t>(strip.y0 + h - 1, scene_.y1));
    const std::size_t pixelBytes = std::size_t(bands_) * bytesPerSample_;
    const std::size_t rowBytes = pixelBytes * std::size_t(std::int64_t(strip.x1) - strip.x0 + 1);
    // The buffer holds a whole strip height; the count is what the strip
    // delivers.
    if (stripBuffer_.size() < std::size_t(h) * rowBytes)
        stripBuffer_.assign(std::size_t(h) * rowBytes, 0);
    const std::int64_t rows = std::int64_t(strip.y1) - strip.y0 + 1;

    regionDecoder_->setRegion(
        SupportRectangle(SupportPoint(strip.x0, strip.y0, 0), SupportPoint(strip.x1, strip.y1, 0)));
    // The level is handed over only when the region decoder accepts one, and a negative
    // (magnified) level only when it also accepts magnification. Otherwise the region decoder
    // keeps whatever level it already had.
    if (regionDecoder_->acceptsLevel() && (level_ >= 0 || regionDecoder_->acceptsMagnification()))
        regionDecoder_->setLevel(level_);
    regionDecoder_->initialize();

    // The tile's own colour space and sample type.
    PixelLayout layout(PixelLayout::pixelInterleaved, image_->colorSpace(),
                       bytesPerSample_ == 2 ? SampleType::uint16 : SampleType::uint8);
    layout.setBandCount(bands_);
    layout.setBitsPerSample(image_->pixelLayout().bitsPerSample());
    // The scene spans the whole buffer, but its region is only the strip's width and rows.
    MG2TileScene scene(layout, stripBuffer_.data(), std::int64_t(stripBuffer_.size()));
    scene.setRegionSize(Dimensions(strip.x1 - strip.x0 + 1, std::int32_t(rows)));
    scene.beginDecode();
    try {
        regionDecoder_->decode(scene);
    } catch (...) {
        // When the decode throws, the scene is still ended and finish still follows the initialize
        // before the exception goes on to the caller.
        scene.endDecode();
        regionDecoder_->finish();
        throw;
    }
    scene.endDecode();
    regionDecoder_->finish();
    samples = stripBuffer_.data();
    // The reported count covers only the rows this strip holds, for example 6 * rowBytes for the
    // last strip of a 70-row scene.
    byteCount = std::size_t(rows) * rowBytes;
    ++stripIndex_;
    return MG3Status::ok;
}

} // namespace Quillmark
