/*
 * Runs the life cycle of a decode target. beginDecode checks the layout, computes an aligned row
 * stride and buffer size, allocates or checks the buffer, places the first strip and converts the
 * background once. importSamples converts decoder blocks through a transformer from the registry,
 * nextStrip moves the strip down and pre-fills it with the background, and endDecode drops the
 * transformer and counts the decode. The protected hooks let derived scenes act at each of these
 * points.
 */
#include "qm_sceneBuffer.h"

#include "qm_bufferView.h"
#include "qm_colorTransformer.h"
#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_pixelValueConversion.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

namespace Quillmark {

namespace {

constexpr MessageCode noTransformerRegistered = 0x100018a;
constexpr MessageCode invalidProperties = 0x100018b;
constexpr MessageCode invalidSceneBufferSize = 0x100018c;
constexpr MessageCode sceneBufferTooSmall = 0x100018e;

[[noreturn]] void fail(MessageCode code) {
    throw Exception(lookupMessage(code));
}

// a x b, refusing results beyond what an address can span.
int64_t checkedProduct(int64_t a, int64_t b) {
    // Fails on a negative factor, on 64-bit overflow, or on a product above half the largest
    // ptrdiff_t.
    int64_t product = 0;
    if (a < 0 || b < 0 || __builtin_mul_overflow(a, b, &product) ||
        product > std::numeric_limits<ptrdiff_t>::max() / 2)
        fail(invalidSceneBufferSize);
    return product;
}

// These are the only sample types that fillView is instantiated for; prepareBackground refuses a
// background for any other.
bool hasBackgroundFill(int32_t sampleType) {
    return sampleType == SampleType::uint8 || sampleType == SampleType::uint16 ||
           sampleType == SampleType::float32;
}

// Writes the background (samples in colour-space order) into every pixel of
// the view's first row, then copies that row into the others.
template <typename Sample> void fillView(const BufferView& view, const uint8_t* background) {
    const std::vector<int32_t>& map = view.layout.bandMap();
    const size_t pixelBytes = size_t(view.pixelStep()) * sizeof(Sample);
    const int64_t width = view.dimensions.width();
    uint8_t* first = view.row(0);
    for (int64_t x = 0; x < width; ++x) {
        uint8_t* pixel = first + size_t(x) * pixelBytes;
        // Background sample i goes to slot map[i] within the pixel, so samples kept in
        // colour-space order land where the layout stores each band.
        for (size_t i = 0; i < map.size(); ++i)
            std::memcpy(pixel + size_t(map[i]) * sizeof(Sample), background + i * sizeof(Sample),
                        sizeof(Sample));
    }
    // Later rows are copies of the first, one memcpy per row instead of a loop over pixels.
    for (int64_t r = 1; r < view.dimensions.height(); ++r)
        std::memcpy(view.row(r), first, size_t(width) * pixelBytes);
}

} // namespace

SceneBuffer::SceneBuffer(const PixelLayout& layout) : layout_(layout) {}

SceneBuffer::SceneBuffer(const PixelLayout& layout, uint8_t* buffer, int64_t capacity)
    : layout_(layout), buffer_(buffer), capacity_(buffer ? std::max<int64_t>(capacity, 0) : 0) {}

SceneBuffer::~SceneBuffer() = default;

int64_t SceneBuffer::requiredBufferSize() const {
    // bufferSize_ starts at -1, so this returns -1 before the first set-up and 0 once any decode
    // has begun.
    return finishedDecodes_ == 0 && !decoding_ ? bufferSize_ : 0;
}

std::unique_ptr<uint8_t[]> SceneBuffer::detachBuffer() {
    // Only an owned buffer can be handed over; buffer_ is cleared so the scene keeps no pointer
    // into memory it gave away.
    if (!ownedBuffer_)
        return nullptr;
    buffer_ = nullptr;
    return std::move(ownedBuffer_);
}

int64_t SceneBuffer::pixelBytes() const {
    return int64_t(layout_.bandCount()) * layout_.bytesPerSample();
}

uint8_t* SceneBuffer::pixelAddress(int64_t x, int64_t y) const {
    // The offset is x times the pixel bytes plus y times the row stride; for example, 3 uint8
    // bands at x 10 and y 2 with stride 32 give 30 + 64 = 94.
    return buffer_ + ptrdiff_t(x * pixelBytes() + y * rowStride_);
}

uint8_t* SceneBuffer::stripPixelAddress(int64_t x, int64_t y) const {
    // Strip coordinates are shifted by the strip's origin into region coordinates.
    return pixelAddress(x + strip_.x0(), y + strip_.y0());
}

void SceneBuffer::setRegionSize(const Dimensions& size) {
    region_ = SupportRectangle(SupportPoint(0, 0, 0),
                               SupportPoint(size.width() - 1, size.height() - 1, 0));
}

void SceneBuffer::setUpRowStride() {
    const int64_t alignment = std::max<int64_t>(1, layout_.rowAlignment());
    const int64_t bytes = checkedProduct(pixelBytes(), region_.width());
    // Row bytes are rounded up to a multiple of the alignment: 10 pixels of 3 bytes make 30, and
    // alignment 4 gives (33 / 4) x 4 = 32.
    rowStride_ = checkedProduct((bytes + alignment - 1) / alignment, alignment);
}

void SceneBuffer::setUpBufferSize() {
    bufferSize_ = checkedProduct(region_.height(), rowStride_);
}

void SceneBuffer::checkLayout() const {
    if (layout_.organisation() != PixelLayout::pixelInterleaved)
        fail(invalidProperties);
    // Index pixels of a lookup table are one sample whatever the band map
    // says; the background fill writes through it.
    if (lookupTable_.hasEntries() && !background_.hasSamples())
        return;
    // Each entry must index a sample inside the pixel, because fillView writes at map[i].
    for (int32_t band : layout_.bandMap())
        if (band < 0 || band >= layout_.bandCount())
            fail(invalidProperties);
}

void SceneBuffer::setUp() {
    checkLayout();
    // Zero or negative rows per strip means one strip covering the whole region.
    if (rowsPerStrip_ < 1)
        rowsPerStrip_ = int32_t(region_.height());
    stripStep_ = SupportPoint(0, rowsPerStrip_, 0);
    setUpRowStride();
    setUpBufferSize();
    // A new buffer is made when there is none, or when an owned one from an earlier decode is too
    // small; a caller's buffer is never replaced, only checked against the size.
    if (!buffer_ || (ownedBuffer_ && capacity_ < bufferSize_)) {
        try {
            // make_unique for arrays value-initialises, so the new buffer starts zeroed; a
            // bad_alloc becomes the memory-allocation message.
            ownedBuffer_ = std::make_unique<uint8_t[]>(size_t(bufferSize_));
        } catch (const std::bad_alloc&) {
            fail(Message::memoryAllocation);
        }
        buffer_ = ownedBuffer_.get();
        capacity_ = bufferSize_;
    } else if (capacity_ < bufferSize_) {
        fail(sceneBufferTooSmall);
    }
    // The first strip spans the region's width and rowsPerStrip rows from the top, clipped to the
    // region: 128 rows over a 50-row region give rows 0 to 49.
    strip_ = intersectRectangles(
        SupportRectangle(SupportPoint(0, 0, 0),
                         SupportPoint(int32_t(region_.width() - 1), rowsPerStrip_ - 1, 0)),
        region_);
    prepareBackground();
}

void SceneBuffer::prepareBackground() {
    if (!background_.hasSamples())
        return;
    if (!hasBackgroundFill(layout_.sampleType()))
        fail(invalidProperties);
    const PixelLayout& own = background_.layout();
    // Any difference in colour space, sample type, bits, window or level leads to one conversion
    // here, so each strip fill copies samples that are already converted.
    const bool differs =
        own.colorSpace() != layout_.colorSpace() || own.sampleType() != layout_.sampleType() ||
        own.bitsPerSample() != layout_.bitsPerSample() ||
        background_.window() != destinationWindow_ || background_.level() != destinationLevel_;
    if (differs) {
        // Samples stay in colour-space order, as the fill reads them.
        PixelLayout target = layout_;
        target.setBandCount(layout_.colorSpace().bandCount());
        target.setBandMap(nullptr);
        PixelValue converted(target);
        converted.setWindow(destinationWindow_);
        converted.setLevel(destinationLevel_);
        convertTo(background_, converted);
        background_ = converted;
    }
    // The background must hold at least one sample per colour-space band, which fillView reads;
    // extra bytes are ignored.
    const size_t needed =
        size_t(std::max(0, layout_.colorSpace().bandCount())) * size_t(layout_.bytesPerSample());
    if (background_.sampleBytes() < needed)
        fail(invalidProperties);
}

void SceneBuffer::fillStripWithBackground() {
    if (!background_.hasSamples() || !hasStripPixels())
        return;
    // The view starts at the strip's first pixel and covers only the strip, but keeps the full row
    // stride.
    const BufferView view{pixelAddress(strip_.x0(), strip_.y0()),
                          Dimensions(int32_t(strip_.width()), int32_t(strip_.height())), rowStride_,
                          layout_};
    switch (layout_.sampleType()) {
    case SampleType::uint8:
        return fillView<uint8_t>(view, background_.samples());
    case SampleType::uint16:
        return fillView<uint16_t>(view, background_.samples());
    case SampleType::float32:
        return fillView<float>(view, background_.samples());
    default:
        fail(invalidProperties);
    }
}

void SceneBuffer::beginDecode() {
    decoding_ = true;
    // The hook runs before set-up, so a derived scene can still change the region, rows per strip
    // or background; afterStripSetUp sees the final stride, buffer and first strip.
    atBeginOfDecode();
    setUp();
    afterStripSetUp();
    fillStripWithBackground();
}

bool SceneBuffer::hasStripPixels() const {
    // The decode loop ends once the strip's width times height is not positive.
    return strip_.width() * strip_.height() > 0;
}

void SceneBuffer::importSamples(const void* samples, const Dimensions& block,
                                int64_t sourceRowStride, const PixelLayout& sourceLayout,
                                const SupportPoint& position) {
    // The transformer is looked up on the first import of a decode and reused; endDecode clears
    // it, so the next decode searches again.
    if (!transformer_) {
        transformer_ = findColorTransformer(layout_, sourceLayout);
        if (!transformer_)
            fail(noTransformerRegistered);
    }
    beforeSampleImport();
    transformer_->setSourceWindow(sourceWindow_);
    transformer_->setSourceLevel(sourceLevel_);
    transformer_->setDestinationWindow(destinationWindow_);
    transformer_->setDestinationLevel(destinationLevel_);
    transformer_->setSource(samples, block, sourceRowStride, sourceLayout);
    // Only the part of the block that lies inside the region is written.
    const int64_t x = int64_t(position.x) + strip_.x0();
    const int64_t y = int64_t(position.y) + strip_.y0();
    // A block whose origin lies outside the region gets a 0 x 0 destination; one inside is cut at
    // the right and bottom edges, so a 64-wide block at x 100 of a 120-wide region writes 20
    // columns.
    const bool inside = x >= 0 && y >= 0 && x < region_.width() && y < region_.height();
    const Dimensions target =
        inside ? Dimensions(int32_t(std::min<int64_t>(block.width(), region_.width() - x)),
                            int32_t(std::min<int64_t>(block.height(), region_.height() - y)))
               : Dimensions(0, 0);
    transformer_->setDestination(inside ? pixelAddress(x, y) : buffer_, target, rowStride_,
                                 layout_);
    if (lookupTable_.hasEntries())
        transformer_->setDestinationLookupTable(lookupTable_);
    transformer_->transform();
}

void SceneBuffer::nextStrip() {
    beforeNextStrip();
    // The strip moves down by rowsPerStrip and is clipped to the region, so the last strip may be
    // shorter.
    strip_ = intersectRectangles(translateRectangle(strip_, stripStep_), region_);
    fillStripWithBackground();
}

void SceneBuffer::endDecode() {
    atEndOfDecode();
    transformer_.reset();
    // From now on requiredBufferSize returns 0.
    ++finishedDecodes_;
    decoding_ = false;
}

} // namespace Quillmark
