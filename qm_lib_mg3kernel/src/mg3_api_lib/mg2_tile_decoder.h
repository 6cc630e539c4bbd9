#pragma once

#include "mg3_decoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

class MG2Image;
class RegionDecoder;
class Stream;
class SubStream;

// A composite tile that is a whole generation-2 file embedded in a range
// packet, decoded strip by strip with the generation-2 region decoder.
// Samples come in the tile image's own colour space (RGB for RGB tiles,
// whose file stores YIQ) and sample type, 16-bit ones too (MG2TileScene).
class MG2TileDecoder final : public MG3Decoder {
public:
    static constexpr std::int32_t kStripHeight = 32;

    // Opens the image in [start, end) of a duplicate of stream (owned by the
    // decoder, so that every tile reads through its own). Throws
    // IOException kind 3 when the stream gives no duplicate, and the
    // exceptions of the generation-2 image; DataFormatException for float
    // samples, which composites do not hold, and for 16-bit CMYK, which
    // nothing here turns back from the YIQK the file stores.
    MG2TileDecoder(Stream& stream, std::int64_t start, std::int64_t end);
    ~MG2TileDecoder() override;

    int setProgressAdapter(MG3ProgressAdapter*) override { return 0; }
    int setInterruptAdapter(MG3InterruptAdapter*) override { return 0; }
    int sceneAtLevel(const MG3Rectangle& rectangle, std::int32_t level,
                     MG3Rectangle& atLevel) override;
    int setScene(const MG3Rectangle& scene, std::int32_t level) override;
    void getScene(MG3Rectangle& scene, std::int32_t& level) const override;
    int beginDecode() override;
    bool hasMoreStrips() override { return stripIndex_ < stripCount_; }
    // Passes on the exceptions of the generation-2 decoder.
    int decodeNextStrip(MG3Rectangle& strip, const std::uint8_t*& samples,
                        std::size_t& byteCount) override;
    int endDecode() override { return 0; }

    std::int32_t getWidth() const override { return std::int32_t(width_); }
    std::int32_t getHeight() const override { return std::int32_t(height_); }
    std::int32_t getNumLevels() const override { return levels_; }
    std::int32_t getNumBands() const override { return bands_; }
    std::uint32_t getBytesPerSample() const override { return bytesPerSample_; }
    bool hasGeoreference() const override { return true; }
    double getXResolution() const override { return xResolution_; }
    double getYResolution() const override { return yResolution_; }
    double getXOrigin() const override { return xOrigin_; }
    double getYOrigin() const override { return yOrigin_; }
    double getXEnd() const override { return xEnd_; }
    double getYEnd() const override { return yEnd_; }
    double getReaderValue1() const override { return xExtent_; }
    double getReaderValue2() const override { return yExtent_; }
    bool hasNoDataPixel() const override { return false; }
    std::vector<std::uint8_t> getNoDataPixel() const override { return {}; }
    bool hasBackgroundPixel() const override { return false; }
    std::vector<std::uint8_t> getBackgroundPixel() const override { return {}; }

private:
    std::unique_ptr<Stream> duplicate_;
    std::unique_ptr<SubStream> stream_;
    std::unique_ptr<MG2Image> image_;
    std::unique_ptr<RegionDecoder> regionDecoder_;
    MG3Rectangle scene_{0, 0, -1, -1};
    std::int8_t level_ = 0;
    std::int32_t stripIndex_ = 0;
    std::int32_t stripCount_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint16_t bands_ = 0;
    std::uint8_t levels_ = 0;
    std::uint8_t bytesPerSample_ = 1;
    double xResolution_ = 1, yResolution_ = 1, xOrigin_ = 0, yOrigin_ = 0;
    double xEnd_ = 0, yEnd_ = 0, xExtent_ = 0, yExtent_ = 0;
    std::vector<std::uint8_t> stripBuffer_;
};

} // namespace Quillmark
