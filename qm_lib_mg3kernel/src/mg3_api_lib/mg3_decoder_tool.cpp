/*
 * Decodes one generation-3 image, held by an image plane source, strip by strip. MG3DecoderState
 * opens a plane store from the source. MG3DecoderTool::initialize then builds a DecodeBase over
 * that store. Each beginDecode places the stored scene on the image's level and makes an
 * MG3StripDecoder, which decodeNextStrip pulls rows from until endDecode releases it. initialize
 * must come first, because placing a scene needs the decode base; the no-data and background
 * pixels come from the reader's geo record as per-band samples.
 */
#include "mg3_decoder_tool.h"

#include "mg3_decode_base.h"
#include "mg3_geoRecord.h"
#include "mg3_image_plane_source.h"
#include "mg3_image_reader.h"
#include "mg3_plane_store.h"
#include "mg3_span.h"
#include "mg3_status.h"
#include "mg3_strip_decoder.h"

#include "qm_exception.h"
#include "qm_levelArithmetic.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace Quillmark {

namespace {

// Upper bound on the width or height of a decoded rectangle; placeScene refuses anything larger.
constexpr std::int64_t kLargestSide = 0x7ffffffe;

// Rounds toward negative infinity, unlike C++ division, which truncates: for -7 and 2, q is -3,
// the remainder -1 is nonzero and the signs differ, so the result is -4.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

// ---- decoder state ----------------------------------------------------------

MG3DecoderState::MG3DecoderState(MG3ImagePlaneSource& source) : source_(&source) {}

MG3DecoderState::~MG3DecoderState() = default;

// markOpened fails on a second call, so a state opens its store once only; a source that makes no
// store answers badPosition.
int MG3DecoderState::openState() {
    if (!markOpened())
        return MG3Status::wrongState;
    store_ = source_->makePlaneStore();
    return store_ ? MG3Status::ok : MG3Status::badPosition;
}

// ---- decoder tool -----------------------------------------------------------

MG3DecoderTool::MG3DecoderTool(MG3ImagePlaneSource& source)
    : MG3ReaderBackedDecoder(kDefaultStripHeight), MG3DecoderState(source) {}

const MG3DatabaseImageReader& MG3DecoderTool::propertiesReader() const {
    return planeSource().imageReader();
}

// The strip decoder was built over *decodeBase_, so it is dropped before the base.
MG3DecoderTool::~MG3DecoderTool() {
    stripDecoder_.reset();
    decodeBase_.reset();
}

const MG3ImageInfo& MG3DecoderTool::info() const {
    return planeSource().imageInfo();
}

// Added to the caller's levels to reach the image's own levels; zero unless the image carries a
// rectangle.
unsigned MG3DecoderTool::levelOffset() const {
    return info().hasRectangle() ? info().levelOffset() : 0;
}

// Only coding mode 0 passes. Every other mode throws UnimplementedException, which initialize does
// not catch, so it leaves initialize.
void MG3DecoderTool::checkCodingMode(const MG3ImageInfo& info) {
    switch (info.codingMode()) {
    case 0:
        return;
    case 3:
        throw UnimplementedException("mg3_decoderTool", 181);
    case 4:
        throw UnimplementedException("mg3_decoderTool", 186);
    default:
        throw UnimplementedException("mg3_decoderTool", 190);
    }
}

// Needs an open plane source. Without a rectangle the region is the whole image: 1000 by 500
// pixels gives (0, 0, 999, 499). A wrap flag of 1 selects decode mode 3, which beginDecode later
// refuses.
int MG3DecoderTool::initialize() {
    if (!planeSource().isOpen())
        return MG3Status::wrongState;
    if (const int status = openState(); status != 0)
        return status;
    const MG3ImageInfo& image = info();
    multispectral_ = image.colourType() == 5;
    cmyk_ = image.colourType() == 11;
    cmykTransform16_ = cmyk_ && image.transformType() == 16;
    if (image.hasRectangle()) {
        imageRegion_ = image.rectangle();
    } else {
        imageRegion_ = {0, 0, static_cast<std::int32_t>(image.width()) - 1,
                        static_cast<std::int32_t>(image.height()) - 1};
    }
    levelCount_ = image.levels();
    checkCodingMode(image);
    decodeMode_ = image.wrapFlag() == 1 ? 3 : 1;
    // Only allocation failure is turned into a status; the decode base receives the adapters set
    // so far.
    try {
        decodeBase_ =
            std::make_unique<DecodeBase>(image, *planeStore(), progress_, interruptAdapter());
    } catch (const std::bad_alloc&) {
        return MG3Status::noMemory;
    }
    return MG3Status::ok;
}

// The adapter is kept and also passed to an existing decode base, so it takes effect whether set
// before or after initialize.
int MG3DecoderTool::setProgressAdapter(MG3ProgressAdapter* adapter) {
    MG3StateBase::setProgressAdapter(adapter);
    progress_ = adapter;
    if (decodeBase_)
        decodeBase_->setProgressAdapter(adapter);
    return MG3Status::ok;
}

int MG3DecoderTool::setInterruptAdapter(MG3InterruptAdapter* adapter) {
    MG3StateBase::setInterruptAdapter(adapter);
    if (decodeBase_)
        decodeBase_->setInterruptAdapter(adapter);
    return MG3Status::ok;
}

// The target level is the caller's level plus the level offset; a target or image size outside 32
// bits, or a conversion that throws, answers notFound.
int MG3DecoderTool::sceneAtLevel(const MG3Rectangle& rectangle, std::int32_t level,
                                 MG3Rectangle& atLevel) {
    const MG3ImageInfo& image = info();
    const std::int64_t target = std::int64_t{level} + levelOffset();
    if (target < std::numeric_limits<std::int32_t>::min() ||
        target > std::numeric_limits<std::int32_t>::max() ||
        image.width() > std::uint32_t{std::numeric_limits<std::int32_t>::max()} ||
        image.height() > std::uint32_t{std::numeric_limits<std::int32_t>::max()})
        return MG3Status::notFound;
    try {
        const PlainRectangle converted =
            regionAtLevel({rectangle.x0, rectangle.y0, rectangle.x1, rectangle.y1}, level,
                          Dimensions(static_cast<std::int32_t>(image.width()),
                                     static_cast<std::int32_t>(image.height())),
                          static_cast<std::int32_t>(target));
        atLevel = {converted.x0, converted.y0, converted.x1, converted.y1};
    } catch (const Exception&) {
        return MG3Status::notFound; // a level whose coordinates leave 32 bits
    }
    return MG3Status::ok;
}

// The scene is kept even when placing it fails, so getScene answers it and beginDecode places it
// again.
int MG3DecoderTool::setScene(const MG3Rectangle& scene, std::int32_t level) {
    scene_ = scene;
    sceneLevel_ = level;
    return placeScene();
}

void MG3DecoderTool::getScene(MG3Rectangle& scene, std::int32_t& level) const {
    scene = scene_;
    level = sceneLevel_;
}

// decodeRect_ is emptied first, so any failure below leaves nothing to decode.
int MG3DecoderTool::placeScene() {
    decodeRect_ = {0, 0, -1, -1};
    if (!decodeBase_)
        return MG3Status::wrongState;
    const MG3ImageInfo& image = info();
    if (sceneLevel_ < 0)
        return MG3Status::notFound; // magnification is the caller's
    const std::int64_t adjusted = std::int64_t{sceneLevel_} + levelOffset();
    // A level equal to the level count is still accepted.
    if (adjusted > levelCount_)
        return MG3Status::notFound;
    adjustedLevel_ = static_cast<unsigned>(adjusted);
    widthAtLevel_ = mg3SizeAtLevel(image.width(), adjustedLevel_);
    heightAtLevel_ = mg3SizeAtLevel(image.height(), adjustedLevel_);
    const MG3Span whole{0, 0, std::int64_t{widthAtLevel_} - 1, std::int64_t{heightAtLevel_} - 1};
    MG3Span region = whole;
    // Example at scene level 1 (step 2): rectangle columns 5 to 10 become floor(5/2) = 2 to
    // floor(11/2) = 5, then are clipped to the level's size.
    if (image.hasRectangle()) {
        // From the rectangle's level down by the scene level: every pixel
        // the finer rectangle touches.
        const unsigned shift = static_cast<unsigned>(sceneLevel_);
        const std::int64_t step = std::int64_t{1} << std::min(shift, 62u);
        const MG3Span r = MG3Span::of(imageRegion_);
        region = MG3Span{floorDivide(r.x0, step), floorDivide(r.y0, step),
                         floorDivide(r.x1 + step - 1, step), floorDivide(r.y1 + step - 1, step)}
                     .intersected(whole);
    }
    MG3Span placed = MG3Span::of(scene_);
    if (placed.isEmpty())
        placed = MG3Span{};
    // Wrap flags above 1 are not placed at all.
    if (image.wrapFlag() > 1)
        return MG3Status::wrongState;
    if (image.wrapFlag() == 1 && !placed.isEmpty()) {
        // A horizontally wrapping image: the scene is brought onto its
        // first turn and no wider than the image.
        const std::int64_t w = widthAtLevel_;
        // The region is widened to two turns of the image, so a scene brought onto the first turn
        // may run past its right edge.
        region.x1 = 2 * region.x1 + 1;
        // Example with w = 100: x0 = -30 moves by 100 x floorDivide(129, 100) = 100 to 70; x0 =
        // 250 moves by -200 to 50.
        if (placed.x0 < 0)
            placed = placed.moved(w * floorDivide(w - 1 - placed.x0, w), 0);
        else if (placed.x0 > w - 1)
            placed = placed.moved(-w * floorDivide(placed.x0, w), 0);
        placed.x1 = std::min(placed.x1, placed.x0 + w - 1);
    }
    // Scene coordinates are relative to the region's upper-left corner; the decoded part is what
    // the moved scene and the region share, and its origin is kept for relativeRect_.
    const MG3Span moved = placed.moved(region.x0, region.y0);
    const MG3Span decode = region.intersected(moved);
    if (decode.width() > kLargestSide || decode.height() > kLargestSide || !decode.fits32() ||
        !MG3Span{moved.x0, moved.y0, moved.x0, moved.y0}.fits32())
        return MG3Status::notFound;
    originX_ = static_cast<std::int32_t>(moved.x0);
    originY_ = static_cast<std::int32_t>(moved.y0);
    decodeRect_ = decode.rectangle();
    return MG3Status::ok;
}

// Releases the strip decoder before dropping it and resets the strip counters.
void MG3DecoderTool::dropStripDecoder() {
    if (stripDecoder_) {
        stripDecoder_->release();
        stripDecoder_.reset();
    }
    stripCount_ = 0;
    stripIndex_ = 0;
}

// Order matters: the old decode is dropped, progress 0 is reported (a nonzero status stops here),
// the scene is placed again, then wrapping images and empty scenes are refused before the decode
// base is checked.
int MG3DecoderTool::beginDecode() {
    dropStripDecoder();
    if (const int status = reportProgress(0.0f); status != 0)
        return status;
    if (const int status = placeScene(); status != 0)
        return status;
    if (decodeMode_ != 1)
        return MG3Status::unsupportedValue; // no strips for wrapping images
    const MG3Span decode = MG3Span::of(decodeRect_);
    if (decode.isEmpty())
        return MG3Status::notFound;
    if (const int status = decodeBase_->check(); status != 0)
        return status;
    const MG3ImageInfo& image = info();
    int status = MG3Status::ok;
    try {
        // The constructor reports failure through status; the level count passed is the number of
        // levels from the adjusted level to the coarsest.
        stripDecoder_ = std::make_unique<MG3StripDecoder>(
            decodeRect_, levelCount_ - adjustedLevel_, heightAtLevel_, widthAtLevel_, image.bands(),
            adjustedLevel_, image.wrapFlag(), *decodeBase_, status);
    } catch (const std::bad_alloc&) {
        return MG3Status::noMemory;
    }
    if (status != 0) {
        stripDecoder_.reset();
        return status;
    }
    MG3StripDecoder::Configuration config;
    config.cmyk = cmyk_;
    config.cmykTransform16 = cmykTransform16_;
    config.sampleMin = image.signedSampleMin();
    config.sampleMax = image.signedSampleMax();
    config.dataType = image.dataType();
    config.inputBands = image.bands();
    config.outputBands = image.bands();
    config.byteSwap = false;
    stripDecoder_->configure(config);
    // The strip height is read here, so a later setStripHeight only affects the next decode.
    rowsPerStrip_ = stripHeight();
    status = stripDecoder_->allocateRows();
    if (status == 0) {
        stripDecoder_->setStripHeight(rowsPerStrip_);
        status = stripDecoder_->prepare();
    }
    if (status != 0) {
        dropStripDecoder();
        return status;
    }
    // The decode rectangle in coordinates relative to the scene's origin.
    relativeRect_ = decode.moved(-std::int64_t{originX_}, -std::int64_t{originY_}).rectangle();
    stripIndex_ = 0;
    // Rounded up: 40 rows in strips of 16 give 3 strips.
    stripCount_ = (decode.height() + rowsPerStrip_ - 1) / rowsPerStrip_;
    return MG3Status::ok;
}

int MG3DecoderTool::decodeNextStrip(MG3Rectangle& strip, const std::uint8_t*& samples,
                                    std::size_t& byteCount) {
    // Cleared first, so a failure returns no samples and a zero count.
    samples = nullptr;
    byteCount = 0;
    if (!stripDecoder_ || !hasMoreStrips())
        return MG3Status::wrongState;
    const MG3Span relative = MG3Span::of(relativeRect_);
    const std::int64_t y0 = relative.y0 + std::int64_t{rowsPerStrip_} * stripIndex_;
    // The strip is clipped to the decoded rows: with 40 rows in strips of 16, the third strip
    // holds relative rows 32 to 39.
    const MG3Span rows =
        MG3Span{relative.x0, y0, relative.x1, std::min(y0 + rowsPerStrip_ - 1, relative.y1)}
            .intersected(relative);
    const std::uint8_t* buffer = nullptr;
    MG3Span produced;
    if (!rows.isEmpty()) {
        // Strips are asked for in image coordinates at the level, so the relative rows are moved
        // back by the origin.
        produced = rows.moved(originX_, originY_).intersected(MG3Span::of(decodeRect_));
        currentStrip_ = produced.rectangle();
        if (const int status = stripDecoder_->nextStrip(currentStrip_, buffer); status != 0) {
            // A failed strip frees the strip decoder, so the decode cannot continue.
            dropStripDecoder();
            return status;
        }
    }
    const std::int64_t sceneHeight = MG3Span::of(scene_).height();
    // Progress is the strip's last relative row over the scene's height, or 1 for an empty scene.
    if (const int status = reportProgress(
            sceneHeight > 0 ? static_cast<float>(rows.y1) / static_cast<float>(sceneHeight) : 1.0f);
        status != 0)
        return status;
    ++stripIndex_;
    strip = currentStrip_;
    samples = buffer;
    // Bands x bytes per sample x width x height of the rows actually produced; zero when the strip
    // held none.
    byteCount = produced.isEmpty() ? 0
                                   : std::size_t{info().bands()} * info().bytesPerSample() *
                                         static_cast<std::size_t>(produced.width()) *
                                         static_cast<std::size_t>(produced.height());
    return MG3Status::ok;
}

// The release status wins over the progress status; progress 1 is reported even when no decode was
// running.
int MG3DecoderTool::endDecode() {
    int status = MG3Status::ok;
    if (stripDecoder_)
        status = stripDecoder_->release();
    stripDecoder_.reset();
    stripCount_ = 0;
    stripIndex_ = 0;
    const int progress = reportProgress(1.0f);
    return status != 0 ? status : progress;
}

// ---- the image's description ------------------------------------------------

std::vector<std::uint8_t> MG3DecoderTool::pixelSamples(const MG3PixelArray* pixel, unsigned bands,
                                                       unsigned bytesPerSample) {
    // Empty when there is no pixel, it has fewer values than bands, or a sample is neither 1 nor 2
    // bytes.
    std::vector<std::uint8_t> samples;
    if (pixel == nullptr || !pixel->hasValues() || pixel->count() < bands ||
        (bytesPerSample != 1 && bytesPerSample != 2))
        return samples;
    samples.reserve(std::size_t{bands} * bytesPerSample);
    for (unsigned band = 0; band < bands; ++band) {
        const std::uint16_t value = pixel->sampleKind() == MG3PixelArray::kWords
                                        ? pixel->wordAt(band)
                                        : pixel->byteAt(band);
        if (bytesPerSample == 1) {
            // One-byte samples are clamped: a stored value of 300 gives 255.
            samples.push_back(static_cast<std::uint8_t>(std::min<std::uint16_t>(value, 255)));
        } else {
            std::uint8_t bytes[2];
            // Two-byte samples keep the 16-bit value in native byte order.
            std::memcpy(bytes, &value, 2);
            samples.insert(samples.end(), bytes, bytes + 2);
        }
    }
    return samples;
}

// True only when the conversion yields samples, so a no-data pixel with too few values counts as
// none.
bool MG3DecoderTool::hasNoDataPixel() const {
    return !getNoDataPixel().empty();
}

std::vector<std::uint8_t> MG3DecoderTool::getNoDataPixel() const {
    const MG3GeoRecord& record = planeSource().imageReader().geoRecord();
    if (!record.hasNoDataPixel || !record.noDataPixel)
        return {};
    return pixelSamples(&*record.noDataPixel, static_cast<unsigned>(getNumBands()),
                        getBytesPerSample());
}

bool MG3DecoderTool::hasBackgroundPixel() const {
    return !getBackgroundPixel().empty();
}

// The background pixel follows the same rules as the no-data pixel.
std::vector<std::uint8_t> MG3DecoderTool::getBackgroundPixel() const {
    const MG3GeoRecord& record = planeSource().imageReader().geoRecord();
    if (!record.hasBackgroundPixel || !record.backgroundPixel)
        return {};
    return pixelSamples(&*record.backgroundPixel, static_cast<unsigned>(getNumBands()),
                        getBytesPerSample());
}

} // namespace Quillmark
