#pragma once

#include "mg3_image_info.h"
#include "mg3_reader_backed_decoder.h"
#include "mg3_state_base.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

class DecodeBase;
class MG3ImagePlaneSource;
class MG3PixelArray;
class MG3PlaneStore;
class MG3StripDecoder;

// The opened-once state of a decoder over one image: its adapters, the
// plane source it was built over (not owned) and the plane store (owned).
class MG3DecoderState : public MG3StateBase {
public:
    explicit MG3DecoderState(MG3ImagePlaneSource& source);
    ~MG3DecoderState() override;

    MG3ImagePlaneSource& planeSource() const { return *source_; }

protected:
    // Once: makes the plane store. 2010 opened twice, 2004 no stream for it.
    int openState();
    MG3PlaneStore* planeStore() const { return store_.get(); }

private:
    MG3ImagePlaneSource* source_;
    std::unique_ptr<MG3PlaneStore> store_;
};

// Decodes one generation-3 image (its rectangle, when it has one) at any
// reduced level, strip by strip, through a strip decoder over the stored
// planes.
class MG3DecoderTool final : public MG3ReaderBackedDecoder, public MG3DecoderState {
public:
    // The plane source must be open and outlive the tool.
    explicit MG3DecoderTool(MG3ImagePlaneSource& source);
    ~MG3DecoderTool() override;

    // Throws UnimplementedException for an image coded in another mode than
    // 0; called before anything of the image's planes is read.
    static void checkCodingMode(const MG3ImageInfo& info);

    // Once: plane store, colour flags, image region and decode base. 2010
    // when called twice, 2004 without a stream; coding modes as above.
    int initialize();

    int setProgressAdapter(MG3ProgressAdapter* adapter) override;
    int setInterruptAdapter(MG3InterruptAdapter* adapter) override;

    int sceneAtLevel(const MG3Rectangle& rectangle, std::int32_t level,
                     MG3Rectangle& atLevel) override;
    // 2009: negative level, level beyond the image's, a rectangle wider or
    // higher than 0x7ffffffe; 2010 a wrap flag other than 0 or 1.
    int setScene(const MG3Rectangle& scene, std::int32_t level) override;
    void getScene(MG3Rectangle& scene, std::int32_t& level) const override;
    // 2009 for a scene outside the image, 2014 for wrapping images and
    // images the reconstruction cannot serve, the strip decoder's statuses.
    int beginDecode() override;
    bool hasMoreStrips() override { return stripIndex_ < stripCount_; }
    int decodeNextStrip(MG3Rectangle& strip, const std::uint8_t*& samples,
                        std::size_t& byteCount) override;
    int endDecode() override;

    bool hasNoDataPixel() const override;
    std::vector<std::uint8_t> getNoDataPixel() const override;
    bool hasBackgroundPixel() const override;
    std::vector<std::uint8_t> getBackgroundPixel() const override;

    // Band-interleaved samples of one pixel in native order from a stored
    // pixel array: empty when it has no values or fewer than bands samples.
    static std::vector<std::uint8_t> pixelSamples(const MG3PixelArray* pixel, unsigned bands,
                                                  unsigned bytesPerSample);

private:
    const MG3DatabaseImageReader& propertiesReader() const override;
    const MG3ImageInfo& info() const;
    unsigned levelOffset() const;
    // The decode rectangle and scene origin of the current scene.
    int placeScene();
    void dropStripDecoder();

    MG3ProgressAdapter* progress_ = nullptr;
    bool cmyk_ = false;
    bool cmykTransform16_ = false;
    bool multispectral_ = false;
    std::uint8_t levelCount_ = 0;
    MG3Rectangle imageRegion_{0, 0, -1, -1};
    int decodeMode_ = 1;
    std::unique_ptr<MG3StripDecoder> stripDecoder_;
    std::unique_ptr<DecodeBase> decodeBase_;
    MG3Rectangle decodeRect_{0, 0, -1, -1};
    MG3Rectangle scene_{0, 0, -1, -1};
    std::int32_t sceneLevel_ = 0;
    unsigned adjustedLevel_ = 0;
    std::uint32_t widthAtLevel_ = 0;
    std::uint32_t heightAtLevel_ = 0;
    std::int32_t originX_ = 0; // the scene's origin at the level
    std::int32_t originY_ = 0;
    MG3Rectangle currentStrip_{0, 0, -1, -1};
    MG3Rectangle relativeRect_{0, 0, -1, -1}; // the decode rectangle in scene coordinates
    std::int32_t rowsPerStrip_ = kDefaultStripHeight;
    std::int64_t stripCount_ = 0;
    std::int64_t stripIndex_ = 0;
};

} // namespace Quillmark
