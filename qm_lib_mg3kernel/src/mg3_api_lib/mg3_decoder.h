#pragma once

#include "mg3_image_info.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quillmark {

class MG3InterruptAdapter;
class MG3ProgressAdapter;

// Decodes a rectangle of a generation-3 image (a single image or a whole
// composite) at one resolution level, strip by strip. Every operation that
// can fail answers a kernel status (0 success).
//
// Calling order: setStripHeight, the two adapters, sceneAtLevel, setScene,
// beginDecode, then decodeNextStrip while hasMoreStrips, then endDecode. A
// scene may be set and decoded again any number of times.
class MG3Decoder {
public:
    static constexpr std::int32_t kDefaultStripHeight = 16;

    explicit MG3Decoder(std::int32_t defaultStripHeight = kDefaultStripHeight)
        : defaultStripHeight_(defaultStripHeight), stripHeight_(defaultStripHeight) {}
    MG3Decoder(const MG3Decoder&) = delete;
    MG3Decoder& operator=(const MG3Decoder&) = delete;
    virtual ~MG3Decoder() = default;

    // A positive row count replaces the strip height and answers true; 0 or
    // a negative count answers false and changes nothing.
    bool setStripHeight(std::int32_t rows) {
        if (rows <= 0)
            return false;
        stripHeight_ = rows;
        return true;
    }
    std::int32_t stripHeight() const { return stripHeight_; }
    std::int32_t defaultStripHeight() const { return defaultStripHeight_; }

    // The adapters are not owned; null removes one.
    virtual int setProgressAdapter(MG3ProgressAdapter* adapter) = 0;
    virtual int setInterruptAdapter(MG3InterruptAdapter* adapter) = 0;

    // A rectangle of the image at full resolution (level 0 of what the image
    // presents), converted to the level.
    virtual int sceneAtLevel(const MG3Rectangle& rectangle, std::int32_t level,
                             MG3Rectangle& atLevel) = 0;
    // The rectangle to decode, in pixels of the level (0 full size, > 0
    // reduced; negative levels are not decoded here).
    virtual int setScene(const MG3Rectangle& scene, std::int32_t level) = 0;
    virtual void getScene(MG3Rectangle& scene, std::int32_t& level) const = 0;

    virtual int beginDecode() = 0;
    // May be called any number of times between strips.
    virtual bool hasMoreStrips() = 0;
    // The next strip: its rectangle at the level (rows top to bottom; its
    // width and height are those of the block delivered), its samples
    // (band-interleaved, rows of width x bands x bytes per sample bytes
    // without padding, in the image's own sample type and native byte
    // order, valid until the next call) and their byte count (rows actually
    // delivered: the last strip may be shorter).
    virtual int decodeNextStrip(MG3Rectangle& strip, const std::uint8_t*& samples,
                                std::size_t& byteCount) = 0;
    // Frees what the decode held; also after a failed or interrupted strip.
    virtual int endDecode() = 0;

    // The image as the decoder presents it.
    virtual std::int32_t getWidth() const = 0;
    virtual std::int32_t getHeight() const = 0;
    virtual std::int32_t getNumLevels() const = 0;
    virtual std::int32_t getNumBands() const = 0;
    virtual std::uint32_t getBytesPerSample() const = 0;
    virtual bool hasGeoreference() const = 0;
    virtual double getXResolution() const = 0;
    virtual double getYResolution() const = 0;
    virtual double getXOrigin() const = 0;
    virtual double getYOrigin() const = 0;
    virtual double getXEnd() const = 0;
    virtual double getYEnd() const = 0;
    virtual double getReaderValue1() const = 0;
    virtual double getReaderValue2() const = 0;
    // One sample per band, each of getBytesPerSample bytes in native order;
    // empty when the image has none.
    virtual bool hasNoDataPixel() const = 0;
    virtual std::vector<std::uint8_t> getNoDataPixel() const = 0;
    virtual bool hasBackgroundPixel() const = 0;
    virtual std::vector<std::uint8_t> getBackgroundPixel() const = 0;

private:
    std::int32_t defaultStripHeight_;
    std::int32_t stripHeight_;
};

} // namespace Quillmark
