/*
 * Loads the description of one image, or of the whole composite, from the container's database.
 * open refuses a second call and turns every failure, including allocation failure, into a status
 * with the image info cleared. openImage registers the header and range packet factories, finds
 * the image's header packet and checks its level offset, then fills the size and georeference
 * through describeComposite or describeSingleImage. The copy of the image info is stored only when
 * that step succeeds, so isOpen stays false after a failing open. levelCount, bands and
 * bytesPerSample read that copy and so need a successful open.
 */
#include "mg3_image_reader.h"

#include "mg3_container.h"
#include "mg3_header_packet.h"
#include "mg3_range_packet.h"
#include "mg3_status.h"

#include <cmath>
#include <limits>
#include <new>

namespace Quillmark {

namespace {

// Largest side in pixels, held as a double so a rounded count can be compared before it is
// converted.
constexpr double kLargestSide = std::numeric_limits<std::int32_t>::max();

// A resolution a composite's size can be divided by.
bool usableResolution(double resolution) {
    // NaN and infinities fail isfinite, so only strictly positive finite values pass.
    return std::isfinite(resolution) && resolution > 0;
}

// The pixels a composite of that extent and resolution spans, or 0 when
// the count is not a positive 32-bit size.
std::int32_t pixelsSpanned(double origin, double end, double resolution) {
    const double step = std::fabs(resolution);
    // Counts the steps from origin to end with one step added, rounded to nearest: origin 0, end
    // 99, resolution 1 gives floor((1 + 99) / 1 + 0.5) = 100.
    const double pixels = std::floor((step + std::fabs(end - origin)) / step + 0.5);
    // The range check is done on the double before the cast, so NaN, a count below 1 or one above
    // 2^31 - 1 gives 0 instead of an out-of-range conversion.
    return std::isfinite(pixels) && pixels >= 1 && pixels <= kLargestSide
               ? static_cast<std::int32_t>(pixels)
               : 0;
}

// A side of a size as the image presents it, or 0 when it does not fit.
std::int32_t sideOf(std::int64_t length) {
    // The length is 64-bit so a rectangle's x1 - x0 + 1 is formed without overflow; callers treat
    // the 0 for anything outside 1..2^31 - 1 as failure.
    return length >= 1 && length <= std::int64_t{std::numeric_limits<std::int32_t>::max()}
               ? static_cast<std::int32_t>(length)
               : 0;
}

} // namespace

MG3ImageReader::MG3ImageReader(MG3Container& container, std::uint32_t imageNumber, bool composite)
    : container_(&container), imageNumber_(imageNumber), composite_(composite) {}

MG3ImageReader::~MG3ImageReader() = default;

int MG3ImageReader::open() {
    // opened_ is set before the attempt, so even a failed open cannot be retried: a second call
    // gets wrongState.
    if (opened_)
        return MG3Status::wrongState;
    opened_ = true;
    try {
        // Any failing status clears the image info, so isOpen reports false.
        const int status = openImage();
        if (status != 0)
            imageInfo_.reset();
        return status;
    } catch (const std::bad_alloc&) {
        imageInfo_.reset();
        return MG3Status::noMemory;
    }
}

int MG3ImageReader::openImage() {
    // The database keeps one factory per kind, however many readers open.
    if (const int status = container_->registerFactory(std::make_unique<MG3HeaderPacketFactory>());
        status != 0)
        return status;
    if (const int status = container_->registerFactory(std::make_unique<MG3RangePacketFactory>());
        status != 0)
        return status;
    MG3PacketObject* packet = nullptr;
    const MG3PacketHeader pattern(MG3HeaderPacket::kType, MG3PacketHeader::kWildcard,
                                  MG3PacketHeader::kWildcard, imageNumber_, 255, 255);
    // A failing status from findOne is returned unchanged.
    if (const int status = container_->findOne(pattern, packet); status != 0)
        return status;
    // The packet found must be a header packet that carries image info; anything else ends with
    // wrongState.
    const auto* header = dynamic_cast<const MG3HeaderPacket*>(packet);
    if (header == nullptr || header->imageInfo() == nullptr)
        return MG3Status::wrongState;
    const MG3ImageInfo& info = *header->imageInfo();
    // A level offset beyond the levels would leave a negative level count.
    if (info.hasRectangle() && info.levelOffset() > info.levels())
        return MG3Status::unsupportedRecord;
    // Both are set before describing: describeSingleImage reads the image info through
    // headerPacket_, and geoRecord_ is reset so nothing from an earlier record survives.
    headerPacket_ = header;
    geoRecord_ = MG3GeoRecord();
    // The copy is taken now but stored only when describing succeeds, so imageInfo_ stays empty
    // after a failure.
    auto copy = std::make_unique<MG3ImageInfo>(info);
    const int status = composite_ ? describeComposite() : describeSingleImage();
    if (status == 0)
        imageInfo_ = std::move(copy);
    return status;
}

// Unites the extents of every tile in the container's tile list into geoRecord_, then derives the
// composite's pixel size from the united extent and geoRecord_'s resolutions.
int MG3ImageReader::describeComposite() {
    bool first = true;
    MG3GeoRecord tile;
    for (const MG3TileEntry& entry : container_->tileList()) {
        bool found = false;
        if (const int status = container_->fetchGeoRecord(entry.imageNumber, found, tile);
            status != 0)
            return status;
        if (!found)
            tile = MG3GeoRecord::unstoredTile();
        // A resolution that is zero, negative or not finite cannot place
        // the tile; the size below divides by it.
        if (!usableResolution(tile.xResolution) || !usableResolution(tile.yResolution))
            return MG3Status::wrongState;
        // The first tile seeds the extent; each later tile is merged by unionExtent, and a refusal
        // ends with wrongState.
        if (first)
            geoRecord_ = tile;
        else if (!unionExtent(geoRecord_, tile))
            return MG3Status::wrongState;
        first = false;
    }
    // An empty tile list leaves first set and ends with wrongState.
    if (first)
        return MG3Status::wrongState;
    width_ = pixelsSpanned(geoRecord_.xOrigin, geoRecord_.xEnd, geoRecord_.xResolution);
    height_ = pixelsSpanned(geoRecord_.yOrigin, geoRecord_.yEnd, geoRecord_.yResolution);
    return width_ > 0 && height_ > 0 ? MG3Status::ok : MG3Status::wrongState;
}

int MG3ImageReader::describeSingleImage() {
    MG3TileEntry entry;
    // The tile entry is looked up only for its status; the entry itself is not read further.
    if (const int status = container_->tileEntry(imageNumber_, entry); status != 0)
        return status;
    bool found = false;
    // found is not checked, so an image without a stored record still opens.
    if (const int status = container_->fetchGeoRecord(imageNumber_, found, geoRecord_); status != 0)
        return status;
    const MG3ImageInfo& info = *headerPacket_->imageInfo();
    if (info.hasRectangle()) {
        const MG3Rectangle& r = info.rectangle();
        // The inclusive extent of the rectangle: x0 10 and x1 19 give 19 - 10 + 1 = 10 pixels. The
        // 64-bit sum keeps a reversed or huge rectangle from overflowing before sideOf rejects it.
        width_ = sideOf(std::int64_t{r.x1} - r.x0 + 1);
        height_ = sideOf(std::int64_t{r.y1} - r.y0 + 1);
    } else {
        width_ = sideOf(info.width());
        height_ = sideOf(info.height());
    }
    // Unlike a composite, a single image whose size does not fit is reported as unsupportedRecord.
    return width_ > 0 && height_ > 0 ? MG3Status::ok : MG3Status::unsupportedRecord;
}

std::int32_t MG3ImageReader::levelCount() const {
    // openImage has already refused an offset above the level count, so the result cannot be
    // negative.
    const MG3ImageInfo& info = *imageInfo_;
    return info.hasRectangle() ? std::int32_t{info.levels()} - info.levelOffset()
                               : std::int32_t{info.levels()};
}

std::int32_t MG3ImageReader::bands() const {
    return imageInfo_->bands();
}

unsigned MG3ImageReader::bytesPerSample() const {
    return imageInfo_->bytesPerSample();
}

const MG3Version& MG3ImageReader::version() const {
    // Comes from the container, not from the header packet, so it does not depend on open.
    return container_->version();
}

} // namespace Quillmark
