/*
 * Decodes one region of a generation-3 image into a scene buffer. setUp builds either a composite
 * decoder or a decoder tool over an image plane source, and takeInfo records the output layout and
 * the bytes per pixel. initialize hands the decoder progress and interrupt adapters over the
 * callbacks. decode fills in the scene's source window and level, sets the strip height and calls
 * decodeScene. decodeScene clips the region to the image at the level, begins a decode or
 * continues the open one, and copies the rows a RowCursor serves into each scene strip, repeating
 * pixels for magnified levels.
 */
#include "mg3_region_decoder.h"

#include "mg3_composite_decoder.h"
#include "mg3_container.h"
#include "mg3_decoder.h"
#include "mg3_decoder_tool.h"
#include "mg3_image.h"
#include "mg3_image_plane_source.h"
#include "mg3_image_reader.h"
#include "mg3_span.h"
#include "mg3_state_base.h"
#include "mg3_status.h"
#include "mg3_throw_status.h"

#include "qm_exception.h"
#include "qm_sceneBuffer.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <limits>
#include <new>

namespace Quillmark {

namespace {

// Limits that magnified clamps its products to.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Reports a fraction of a decode to the region decoder's callbacks.
class CallbackProgress final : public MG3ProgressAdapter {
public:
    explicit CallbackProgress(QM_ProcessCallbacks& callbacks) : callbacks_(callbacks) {}
    // Always answers ok, so a progress report never stops a decode.
    int progress(float fraction) override {
        callbacks_.progress(fraction);
        return MG3Status::ok;
    }

private:
    QM_ProcessCallbacks& callbacks_;
};

// Ends a decode with 2007 when the callbacks ask it to stop.
class CallbackInterrupt final : public MG3InterruptAdapter {
public:
    explicit CallbackInterrupt(QM_ProcessCallbacks& callbacks) : callbacks_(callbacks) {}
    int check() override {
        return callbacks_.isInterrupted() ? MG3Status::interrupted : MG3Status::ok;
    }

private:
    QM_ProcessCallbacks& callbacks_;
};

// Widens the scene's rectangle to 64-bit so later offsets and intersections cannot overflow.
MG3Span spanOf(const SupportRectangle& r) {
    return {r.x0(), r.y0(), r.x1(), r.y1()};
}

// v x 2^shift, held to the 32-bit range.
std::int64_t magnified(std::int64_t v, unsigned shift) {
    // Zero stays zero even for huge shifts, and a shift of 32 or more sends any other value to the
    // limit of its sign. Examples: magnified(3, 2) = 12 and magnified(-1, 40) = kInt32Min.
    if (v == 0)
        return 0;
    if (shift >= 32)
        return v > 0 ? kInt32Max : kInt32Min;
    return std::clamp<std::int64_t>(v * (std::int64_t{1} << shift), kInt32Min, kInt32Max);
}

// Turns a nonzero status into an exception through throwStatus, for the methods that report by
// throwing.
void check(int status) {
    if (status != 0)
        throwStatus(status);
}

} // namespace

PixelLayout mg3OutputLayout(const MG3ImageInfo& info) {
    // Any sample size other than one byte is declared 16-bit; the bits per sample is the byte
    // count times 8, so 2 bytes give 16.
    const bool words = info.bytesPerSample() != 1;
    PixelLayout layout(PixelLayout::pixelInterleaved, mg3ColorSpaceOfType(info.colourType()),
                       words ? SampleType::uint16 : SampleType::uint8);
    layout.setBitsPerSample(static_cast<std::int32_t>(info.bytesPerSample() * 8));
    layout.setBandCount(info.bands());
    return layout;
}

// The decoded rows of one decode, served in order from the decoder's strips:
// row numbers count from the decoded rectangle's first row and never go
// back, so only the current decoder strip is held.
class MG3RegionDecoder::RowCursor {
public:
    // A row's bytes are the decoded width times the bytes of one pixel: 100 pixels of 3 bands at 2
    // bytes give 600.
    RowCursor(MG3Decoder& decoder, std::int64_t width, std::size_t pixelBytes)
        : decoder_(decoder), width_(width),
          rowBytes_(static_cast<std::size_t>(width) * pixelBytes) {}

    std::size_t rowBytes() const { return rowBytes_; }

    // Row `row` and how many rows from it on the current strip holds.
    const std::uint8_t* rows(std::int64_t row, std::int64_t& held) {
        // Rows already passed cannot be served again, because their strips are gone.
        if (row < first_)
            throwStatus(MG3Status::unexpected);
        // Pulls strips until the requested row lies in the current one; rows in between are
        // dropped.
        while (row >= first_ + count_)
            next();
        // Example: a strip holding rows 32..47 (first_ 32, count_ 16), asked for row 40, gives
        // held 8 and a pointer 8 rows into the strip.
        held = first_ + count_ - row;
        return data_ + static_cast<std::size_t>(row - first_) * rowBytes_;
    }

private:
    // A composite's strips go on past its last tile (hasMoreStrips may say
    // no more): the decoder itself refuses strips past the scene.
    void next() {
        MG3Rectangle strip;
        const std::uint8_t* samples = nullptr;
        std::size_t bytes = 0;
        // A failing status from the decoder is thrown before the cursor changes.
        check(decoder_.decodeNextStrip(strip, samples, bytes));
        const MG3Span delivered = MG3Span::of(strip);
        // Rows of another width, or fewer bytes than the rows need, would be
        // read past the decoder's buffer.
        if (delivered.isEmpty() || delivered.width() != width_ || samples == nullptr ||
            bytes / rowBytes_ < static_cast<std::uint64_t>(delivered.height()))
            throwStatus(MG3Status::unexpected);
        // The new strip's rows follow the old ones directly, so its first row is the old first
        // plus the old count; the strip rectangle's own position is not used.
        first_ += count_;
        count_ = delivered.height();
        data_ = samples;
    }

    MG3Decoder& decoder_;
    std::int64_t width_;
    std::size_t rowBytes_;
    // With first_ and count_ both 0, the first call to rows pulls a strip.
    std::int64_t first_ = 0;
    std::int64_t count_ = 0;
    const std::uint8_t* data_ = nullptr;
};

MG3RegionDecoder::MG3RegionDecoder(MG3DatabaseImageReader& reader, Stream& stream)
    : imageReader_(&reader), stream_(&stream) {}

// The info is taken at once, so this decoder needs no setUp before initialize.
MG3RegionDecoder::MG3RegionDecoder(std::unique_ptr<MG3Decoder> decoder, const MG3ImageInfo& info)
    : decoder_(std::move(decoder)) {
    takeInfo(info);
}

// The open decode is ended while decoder_ still exists, and the decoder goes before the plane
// source it was built over.
MG3RegionDecoder::~MG3RegionDecoder() {
    endOpenDecode();
    decoder_.reset();
    planeSource_.reset();
}

void MG3RegionDecoder::endOpenDecode() {
    if (!open_)
        return;
    // open_ and its cursor are dropped before endDecode, so the cursor never outlives the decode
    // it reads.
    open_.reset();
    decoder_->endDecode(); // what it reports belongs to no region
}

void MG3RegionDecoder::takeInfo(const MG3ImageInfo& info) {
    imageInfo_ = &info;
    acceptsLevel_ = true;
    acceptsMagnification_ = true;
    decoderFlag_ = true;
    outputLayout_ = mg3OutputLayout(info);
    // Bands times bytes per sample: 3 bands of 2 bytes give 6.
    pixelBytes_ = std::size_t{info.bands()} * info.bytesPerSample();
}

int MG3RegionDecoder::makeCompositeDecoder() {
    return openCompositeDecoder(*imageReader_, *stream_, decoder_);
}

int MG3RegionDecoder::setUp() {
    // Refused when a decoder already exists (setUp ran, or the second constructor was used), when
    // there is no reader, or when the reader is not open.
    if (decoder_ || imageReader_ == nullptr || !imageReader_->isOpen())
        return MG3Status::wrongState;
    try {
        if (imageReader_->source().isComposite()) {
            if (const int status = makeCompositeDecoder(); status != 0)
                return status;
        } else {
            // Nothing of the planes is read for a coding the kernel lacks.
            MG3DecoderTool::checkCodingMode(imageReader_->imageInfo());
            planeSource_ = std::make_unique<MG3ImagePlaneSource>(*imageReader_);
            if (const int status = planeSource_->open(); status != 0)
                return status;
            auto tool = std::make_unique<MG3DecoderTool>(*planeSource_);
            if (const int status = tool->initialize(); status != 0)
                return status;
            // decoder_ is set only once the tool has initialized, so after a failing setUp decode
            // refuses with wrongState.
            decoder_ = std::move(tool);
        }
    } catch (const std::bad_alloc&) {
        decoder_.reset();
        return MG3Status::noMemory;
    }
    // Only on success; until then imageInfo_ stays null and decode refuses.
    takeInfo(imageReader_->imageInfo());
    return MG3Status::ok;
}

void MG3RegionDecoder::initialize() {
    // The old adapters are detached before they are destroyed, so the decoder never points at a
    // freed adapter, even when this method throws below.
    if (decoder_) {
        decoder_->setProgressAdapter(nullptr);
        decoder_->setInterruptAdapter(nullptr);
    }
    progressAdapter_.reset();
    interruptAdapter_.reset();
    if (!callbacks_)
        throw NullPointerException();
    if (!decoder_)
        throwStatus(MG3Status::wrongState);
    progressAdapter_ = std::make_unique<CallbackProgress>(*callbacks_);
    interruptAdapter_ = std::make_unique<CallbackInterrupt>(*callbacks_);
    decoder_->setProgressAdapter(progressAdapter_.get());
    check(decoder_->setInterruptAdapter(interruptAdapter_.get()));
}

void MG3RegionDecoder::decode(SceneBuffer& scene) {
    if (!decoder_ || imageInfo_ == nullptr)
        throwStatus(MG3Status::wrongState);
    // Cleared first, so a failing or wholly outside region leaves it empty.
    clippedRegion_ = SupportRectangle();
    const float minimum = static_cast<float>(imageInfo_->signedSampleMin());
    const float maximum = static_cast<float>(imageInfo_->signedSampleMax());
    // A window of FLT_MAX or a level of 0 is replaced by the full sample range and its middle:
    // samples -128..127 give window 256 and level -128 + 256 * 0.5 = 0.
    if (scene.sourceWindow() == FLT_MAX)
        scene.setSourceWindow(maximum - minimum + 1);
    if (scene.sourceLevel() == 0)
        scene.setSourceLevel(minimum + (maximum - minimum + 1) * 0.5f);
    if (!decoder_->setStripHeight(scene.rowsPerStrip()))
        throwStatus(MG3Status::notFound);
    // Negative levels magnify: level 0 is decoded and each pixel repeated.
    const unsigned magnification = level_ < 0 ? static_cast<unsigned>(-std::int64_t{level_}) : 0;
    decodeScene(scene, magnification);
}

void MG3RegionDecoder::decodeScene(SceneBuffer& scene, unsigned magnification) {
    const std::int32_t decodeLevel = magnification > 0 ? 0 : level_;
    MG3Rectangle image{};
    // The whole image as the decoder places it at the decode level.
    check(decoder_->sceneAtLevel({0, 0, decoder_->getWidth() - 1, decoder_->getHeight() - 1},
                                 decodeLevel, image));
    // Within the size the image presents at the level as well: the decoder's
    // conversion may reach a pixel further, which it does not deliver.
    const unsigned reduction = static_cast<unsigned>(std::max(decodeLevel, 0));
    // Example: width 1001 at level 2 gives 501, then 251 columns, so the last column is 250.
    const auto lastAtLevel = [reduction](std::int32_t size) {
        const auto side = static_cast<std::uint32_t>(std::max(size, 0));
        return std::int64_t{mg3SizeAtLevel(side, reduction)} - 1;
    };
    const MG3Span presented{0, 0, lastAtLevel(decoder_->getWidth()),
                            lastAtLevel(decoder_->getHeight())};
    MG3Span bounds = MG3Span::of(image).intersected(presented);
    // The magnified bounds cover each source pixel's whole block: columns 0..250 at magnification
    // 2 become 0..251 * 4 - 1 = 0..1003.
    if (magnification > 0)
        bounds = {magnified(bounds.x0, magnification), magnified(bounds.y0, magnification),
                  magnified(bounds.x1 + 1, magnification) - 1,
                  magnified(bounds.y1 + 1, magnification) - 1};
    const MG3Span region = spanOf(region_);
    const MG3Span clipped = region.intersected(bounds);
    if (!clipped.isEmpty())
        clippedRegion_ =
            SupportRectangle(SupportPoint(static_cast<std::int32_t>(clipped.x0),
                                          static_cast<std::int32_t>(clipped.y0), region_.level()),
                             SupportPoint(static_cast<std::int32_t>(clipped.x1),
                                          static_cast<std::int32_t>(clipped.y1), region_.level()));
    // For a magnified decode, the level-0 pixels that hold the clipped region: at magnification 2,
    // columns 8..15 reduce to 2..3.
    const MG3Span source = magnification > 0 ? clipped.reduced(magnification) : clipped;

    // A decode continues only when it is unmagnified and non-empty, at the same level and columns,
    // starts on exactly the first row not yet served, and ends within the open scene.
    const bool continues = open_ && magnification == 0 && !clipped.isEmpty() &&
                           open_->level == decodeLevel && clipped.x0 == open_->x0 &&
                           clipped.x1 == open_->x1 && clipped.y0 == open_->nextRow &&
                           clipped.y1 <= open_->y1;
    if (!continues) {
        endOpenDecode();
        // Only the decoder tool's decodes are kept open: strips of other
        // decoders may cost more the further they reach.
        const bool keep = magnification == 0 && !clipped.isEmpty() && clipped.y1 < bounds.y1 &&
                          dynamic_cast<MG3DecoderTool*>(decoder_.get()) != nullptr;
        MG3Span decoded = source;
        if (keep)
            decoded.y1 = bounds.y1;
        check(decoder_->setScene(decoded.rectangle(), decodeLevel));
        check(decoder_->beginDecode());
        auto fresh = std::make_unique<OpenDecode>();
        fresh->level = decodeLevel;
        fresh->x0 = decoded.x0;
        fresh->y0 = decoded.y0;
        fresh->x1 = decoded.x1;
        fresh->y1 = decoded.y1;
        fresh->nextRow = decoded.y0;
        // If the cursor cannot be made, the decode just begun is ended before rethrowing, because
        // open_ does not hold it yet.
        try {
            fresh->cursor = std::make_unique<RowCursor>(*decoder_, decoded.width(), pixelBytes_);
        } catch (...) {
            decoder_->endDecode();
            throw;
        }
        open_ = std::move(fresh);
    }
    try {
        RowCursor& cursor = *open_->cursor;
        // Cursor rows count from the open scene's first row.
        const std::int64_t firstRow = open_->y0;
        // The clipped region in scene coordinates.
        const MG3Span relative = clipped.moved(-region.x0, -region.y0);
        std::vector<std::uint8_t> block;
        while (scene.hasStripPixels()) {
            const MG3Span strip = spanOf(scene.stripRectangle());
            const MG3Span part = strip.intersected(relative);
            if (!part.isEmpty()) {
                const auto width = static_cast<std::int32_t>(part.width());
                const SupportPoint at(static_cast<std::int32_t>(part.x0 - strip.x0),
                                      static_cast<std::int32_t>(part.y0 - strip.y0), 0);
                // First row and column of the part in the decoded rectangle.
                const MG3Span level = part.moved(region.x0, region.y0);
                if (magnification == 0) {
                    // Byte offset of the part's first column in a decoded row; decoded shares
                    // source's columns, so source.x0 is the decoded first column.
                    const std::size_t column =
                        static_cast<std::size_t>(level.x0 - source.x0) * pixelBytes_;
                    // A part may span several decoder strips: each pass copies as many rows as the
                    // current strip holds, so 20 rows over a strip holding 8 take 8, then the rest
                    // from the strips after it.
                    for (std::int64_t taken = 0; taken < part.height();) {
                        std::int64_t held = 0;
                        const std::uint8_t* rows = cursor.rows(level.y0 - firstRow + taken, held);
                        const std::int64_t n = std::min(held, part.height() - taken);
                        scene.importSamples(
                            rows + column, Dimensions(width, static_cast<std::int32_t>(n)),
                            static_cast<std::int64_t>(cursor.rowBytes()), outputLayout_,
                            SupportPoint(at.x, at.y + static_cast<std::int32_t>(taken), 0));
                        taken += n;
                    }
                } else {
                    const std::size_t rowBytes = static_cast<std::size_t>(width) * pixelBytes_;
                    block.resize(rowBytes * static_cast<std::size_t>(part.height()));
                    // Capped at 62, as in MG3Span::reduced, so the shift stays within range for
                    // 64-bit values.
                    const unsigned shift = std::min(magnification, 62u);
                    std::int64_t lastSource = -1;
                    for (std::int64_t i = 0; i < part.height(); ++i) {
                        std::uint8_t* out = block.data() + static_cast<std::size_t>(i) * rowBytes;
                        // Each output row takes source row y >> shift, counted from the open
                        // scene's first row. Rows that share a source row copy the row just built:
                        // at magnification 2, rows 8..11 all come from source row 2.
                        const std::int64_t row = ((level.y0 + i) >> shift) - firstRow;
                        if (row == lastSource) {
                            std::memcpy(out, out - rowBytes, rowBytes);
                            continue;
                        }
                        std::int64_t held = 0;
                        const std::uint8_t* in = cursor.rows(row, held);
                        for (std::int64_t j = 0; j < width; ++j) {
                            // Each output column takes source pixel x >> shift, counted from the
                            // decoded rectangle's first column.
                            const std::int64_t x = ((level.x0 + j) >> shift) - source.x0;
                            std::memcpy(out + static_cast<std::size_t>(j) * pixelBytes_,
                                        in + static_cast<std::size_t>(x) * pixelBytes_,
                                        pixelBytes_);
                        }
                        lastSource = row;
                    }
                    scene.importSamples(block.data(),
                                        Dimensions(width, static_cast<std::int32_t>(part.height())),
                                        static_cast<std::int64_t>(rowBytes), outputLayout_, at);
                }
            }
            // Advances even when the strip missed the region, so every scene strip is visited.
            scene.nextStrip();
        }
    } catch (...) {
        // A failure also ends the open decode, so the next region starts afresh instead of
        // continuing it.
        endOpenDecode(); // the failure is the one to report
        throw;
    }
    // The open scene reaching below this region means the decode was kept. nextRow moves past the
    // rows served, and progress is reported complete here because the decoder has not reached its
    // end.
    if (source.y1 < open_->y1) {
        // Kept for a region continuing below; this one is complete.
        open_->nextRow = clipped.y1 + 1;
        if (progressAdapter_)
            progressAdapter_->progress(1.0f);
        return;
    }
    // Otherwise the decode has served its scene's last row; it is ended and its status checked.
    open_.reset();
    check(decoder_->endDecode());
}

} // namespace Quillmark
