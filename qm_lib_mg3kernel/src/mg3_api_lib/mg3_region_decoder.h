#pragma once

#include "mg3_image_info.h"
#include "qm_imageDecoder.h"
#include "qm_pixelLayout.h"
#include "qm_supportRectangle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

class MG3DatabaseImageReader;
class MG3Decoder;
class MG3DecoderTool;
class MG3ImagePlaneSource;
class MG3InterruptAdapter;
class MG3ProgressAdapter;
class Stream;

// Output layout of the samples a generation-3 decoder delivers for an image:
// the colour space of its colour type, the image's band count, unsigned 8
// or 16-bit samples, pixel-interleaved.
PixelLayout mg3OutputLayout(const MG3ImageInfo& info);

// The generation-3 region decoder: decodes the navigator's region at its
// level (negative levels magnify level 0) through an MG3Decoder and copies
// the rows into the scene buffer's strips, whatever the heights of the two
// kinds of strip. Over the decoder tool, a decode at a reduced level runs
// on to the bottom of the image and stays open: a next region of the same
// columns that starts on the row after the last one continues it, so rows
// of tiles share their sub-blocks and synthesis rows; any other region ends
// it and decodes afresh.
class MG3RegionDecoder final : public RegionDecoder {
public:
    // Over an image; setUp makes the decoder. Reader and stream are not
    // owned and must outlive the decoder.
    MG3RegionDecoder(MG3DatabaseImageReader& reader, Stream& stream);
    // Over a decoder of one's own choice (ready for setScene), for the image
    // that info describes; info must outlive the region decoder.
    MG3RegionDecoder(std::unique_ptr<MG3Decoder> decoder, const MG3ImageInfo& info);
    ~MG3RegionDecoder() override;

    // Once, for the first constructor: the plane source and the decoder of
    // the image. A status when the image cannot be decoded; throws
    // UnimplementedException for coding modes other than 0.
    int setUp();

    // Hands the decoder adapters over the callbacks; NullPointerException
    // without callbacks.
    void initialize() override;
    // Throws the exception of the decoder's first failing status (2009 for
    // a scene strip height the decoder cannot take and for a region wholly
    // outside the image, Interrupt when interrupted).
    void decode(SceneBuffer& scene) override;
    void finish() override {}

    const PixelLayout& outputLayout() const { return outputLayout_; }
    // The region of the last decode, clipped to the image at its level.
    const SupportRectangle& clippedRegion() const { return clippedRegion_; }

private:
    class RowCursor;

    void takeInfo(const MG3ImageInfo& info);
    int makeCompositeDecoder();
    void decodeScene(SceneBuffer& scene, unsigned magnification);
    void endOpenDecode();

    MG3DatabaseImageReader* imageReader_ = nullptr;
    SupportRectangle clippedRegion_;
    std::unique_ptr<MG3ImagePlaneSource> planeSource_;
    std::unique_ptr<MG3Decoder> decoder_;
    const MG3ImageInfo* imageInfo_ = nullptr;
    std::unique_ptr<MG3ProgressAdapter> progressAdapter_;
    std::unique_ptr<MG3InterruptAdapter> interruptAdapter_;
    Stream* stream_ = nullptr;
    PixelLayout outputLayout_;
    std::size_t pixelBytes_ = 0;

    // The decode kept open: its level, the scene it was begun with (from a
    // region's first row to the bottom) and the first row not yet served.
    struct OpenDecode {
        std::int32_t level = 0;
        std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        std::int64_t nextRow = 0;
        std::unique_ptr<RowCursor> cursor;
    };
    std::unique_ptr<OpenDecode> open_;
};

} // namespace Quillmark
