#include "mg3_image.h"

#include "mg3_container.h"
#include "mg3_image_plane_source.h"
#include "mg3_image_reader.h"
#include "mg3_metadata_reader.h"
#include "mg3_region_decoder.h"
#include "mg3_status.h"
#include "mg3_throw_status.h"

#include "qm_imageDecoder.h"
#include "qm_metadataHandle.h"
#include "qm_pixelLayout.h"
#include "qm_sharedStreamView.h"
#include "qm_streamAdapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Quillmark {

ColorSpace mg3ColorSpaceOfType(int32_t colourType) {
    switch (colourType) {
    case 1:
        return ColorSpace(ColorSpace::grayscale);
    case 5:
        return ColorSpace(ColorSpace::multispectral);
    case 8:
        return ColorSpace(ColorSpace::yiq);
    case 9:
        return ColorSpace(ColorSpace::yiqk);
    case 10:
        return ColorSpace(ColorSpace::rgb);
    case 11:
        return ColorSpace(ColorSpace::cmyk);
    case 12:
        return ColorSpace(ColorSpace::rgbk);
    default:
        return ColorSpace();
    }
}

namespace {

void check(int status) {
    if (status != 0)
        throwStatus(status);
}

} // namespace

MG3Image::MG3Image(Stream& stream) : stream_(&stream) {
    dither_ = false;
    try {
        build();
    } catch (const std::bad_alloc&) {
        throwStatus(MG3Status::noMemory);
    }
}

MG3Image::~MG3Image() = default;

Stream& MG3Image::readStream() const {
    return sharedView_ ? *sharedView_ : *stream_;
}

// Every packet, plane and embedded tile is read through views of one
// duplicate of the stream: the open files do not grow with the tiles of a
// composite or with its region decoders.
void MG3Image::build() {
    sharedView_ = SharedStreamView::ofDuplicate(*stream_);
    adapter_ = std::make_unique<StreamAdapter>(&readStream(), false);
    container_ = std::make_unique<MG3StreamContainer>(*adapter_);
    check(container_->open());
    imageReader_ =
        std::make_unique<MG3DatabaseImageReader>(*container_, 0, container_->isComposite());
    check(imageReader_->open());
    checkStoredPlanes();
    metadataHandle_ = std::make_unique<MG3MetadataHandle>(imageReader_->source());
    width_ = imageReader_->width();
    height_ = imageReader_->height();
    readSampleTypeAndColorSpace();
    readDynamicRange();
    readGeoreference();
    readLookupTableFromMetadata();
    readDefaultPixel();
}

namespace {

bool rectangleInside(const MG3ImageInfo& info) {
    const MG3Rectangle& r = info.rectangle();
    return r.x0 >= 0 && r.y0 >= 0 && r.x0 <= r.x1 && r.y0 <= r.y1 &&
           static_cast<uint32_t>(r.x1) < info.width() &&
           static_cast<uint32_t>(r.y1) < info.height();
}

} // namespace

// Sizes are checked against what the file stores before anything is read at
// them: the plane set must account for every token of every sub-block the
// header's size and levels imply, within its packet, and the part of the
// image presented must lie inside it. An image without a plane set, or of a
// coding no decoder here reads, can never be decoded and opens as before;
// so does one over a stream that gives no second stream to scan it with.
void MG3Image::checkStoredPlanes() {
    const MG3ImageInfo& info = imageReader_->imageInfo();
    if (container_->isComposite() || info.codingMode() != 0)
        return;
    MG3ImagePlaneSource planes(*imageReader_);
    const int status = planes.open();
    if (!planes.foundPlaneset() || status == MG3Status::badPosition)
        return;
    if (status == MG3Status::noMemory)
        throwStatus(status);
    if (status != MG3Status::ok || (info.hasRectangle() && !rectangleInside(info)))
        throwStatus(MG3Status::unsupportedStream);
}

void MG3Image::readSampleTypeAndColorSpace() {
    const MG3ImageInfo& info = imageReader_->imageInfo();
    int32_t sampleType = 0;
    switch (info.valueBits()) {
    case 8:
        sampleType = SampleType::uint8;
        break;
    case 16:
        sampleType = SampleType::uint16;
        break;
    default: // 15-bit signed samples have no sample type of the pixel model
        throwStatus(MG3Status::unsupportedStream);
    }
    colorSpace_ = mg3ColorSpaceOfType(info.colourType());
    const bool multispectral = colorSpace_.is(ColorSpace::multispectral);
    bands_ = multispectral ? int32_t{info.bands()} : colorSpace_.bandCount();
    // Unknown colour types, and a colour space whose bands the image does not
    // have, cannot be decoded into a pixel of that space.
    if (colorSpace_.code() < 0 || bands_ < 1 || bands_ != int32_t{info.bands()})
        throwStatus(MG3Status::unsupportedStream);
    pixelLayout_ = PixelLayout(PixelLayout::pixelInterleaved, colorSpace_, sampleType);
    pixelLayout_.setBandCount(bands_);
}

void MG3Image::readDynamicRange() {
    const MG3ImageInfo& info = imageReader_->imageInfo();
    const uint32_t window = info.sampleMax() - info.sampleMin() + 1;
    dynamicRangeWindow_ = double(window);
    // The range is signed, as decoding reads it.
    dynamicRangeLevel_ = (double(info.signedSampleMin()) + double(info.signedSampleMax())) / 2;
}

void MG3Image::readGeoreference() {
    const MG3GeoRecord& record = imageReader_->geoRecord();
    if (record.hasTransform) {
        xOrigin_ = record.xOrigin;
        yOrigin_ = record.yOrigin;
        xResolution_ = std::fabs(record.xResolution);
        yResolution_ = std::fabs(record.yResolution);
        hasGeoreference_ = true;
    } else {
        readGeoreferenceFromMetadata();
    }
    // A pixel-grid origin at the lower left, only for an image placed
    // nowhere: a real origin may lie at y = 0.
    if (!hasGeoreference_)
        yOrigin_ = double(height_) - 1;
}

void MG3Image::readDefaultPixel() {
    const MG3GeoRecord& record = imageReader_->geoRecord();
    if (!record.hasBackgroundPixel || !record.backgroundPixel) {
        readDefaultPixelFromMetadata();
        return;
    }
    defaultPixelSamples_.clear();
    const MG3PixelArray& pixel = *record.backgroundPixel;
    // Fewer samples than bands give no default pixel, as in the metadata.
    if (!pixel.hasValues() || pixel.count() < bands_)
        return;
    const bool words = pixelLayout_.sampleType() == SampleType::uint16;
    for (int32_t band = 0; band < bands_; ++band) {
        const size_t i = size_t(band);
        const uint16_t value =
            pixel.sampleKind() == MG3PixelArray::kWords ? pixel.wordAt(i) : pixel.byteAt(i);
        if (words) {
            uint8_t bytes[2];
            std::memcpy(bytes, &value, 2);
            defaultPixelSamples_.insert(defaultPixelSamples_.end(), bytes, bytes + 2);
        } else {
            defaultPixelSamples_.push_back(uint8_t(std::min<uint16_t>(value, 255)));
        }
    }
}

int32_t MG3Image::getNumLevels() const {
    return imageReader_->levelCount();
}

std::array<uint8_t, 3> MG3Image::getVersion() const {
    const MG3Version& version = container_->version();
    return {version.major(), version.minor(), version.release()};
}

const MetadataHandle& MG3Image::getMetadata() const {
    return *metadataHandle_;
}

std::unique_ptr<RegionDecoder> MG3Image::createRegionDecoder() {
    auto decoder = std::make_unique<MG3RegionDecoder>(*imageReader_, readStream());
    if (decoder->setUp() != 0)
        return nullptr;
    return decoder;
}

} // namespace Quillmark
