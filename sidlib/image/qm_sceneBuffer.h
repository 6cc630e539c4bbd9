#pragma once

#include "qm_colorLookupTable.h"
#include "qm_dimensions.h"
#include "qm_pixelLayout.h"
#include "qm_pixelValue.h"
#include "qm_supportPoint.h"
#include "qm_supportRectangle.h"

#include <cfloat>
#include <cstdint>
#include <memory>

namespace Quillmark {

class ColorTransformer;

// The target of a decode: the pixels of one region at one level in a
// pixel-interleaved layout of the caller's choice. A decode fills the
// region strip by strip: each strip starts as the background pixel, then
// decoded blocks are converted into the scene's layout (and, with a lookup
// table, into table indices). Row y starts at buffer + y x row stride;
// sizes and addresses are 64-bit.
class SceneBuffer {
public:
    static constexpr int32_t defaultRowsPerStrip = 128;

    // The scene allocates a zero-filled buffer of its own at set-up.
    explicit SceneBuffer(const PixelLayout& layout);
    // Over the caller's buffer of capacity bytes, which stays the caller's:
    // a decode needing more throws "Scene buffer is too small.". A null
    // buffer makes the scene allocate its own, as above.
    SceneBuffer(const PixelLayout& layout, uint8_t* buffer, int64_t capacity);
    SceneBuffer(const SceneBuffer&) = delete;
    SceneBuffer& operator=(const SceneBuffer&) = delete;
    virtual ~SceneBuffer();

    // The buffer size while no decode has run or is running, else 0; -1
    // before the first set-up.
    virtual int64_t requiredBufferSize() const;
    // Hands an owned buffer to the caller, who frees it; null otherwise.
    virtual std::unique_ptr<uint8_t[]> detachBuffer();
    virtual uint8_t* pixelAddress(int64_t x, int64_t y) const;
    virtual uint8_t* buffer() const { return buffer_; }

    const PixelLayout& layout() const { return layout_; }
    const SupportRectangle& region() const { return region_; }
    int64_t rowStride() const { return rowStride_; }
    int64_t bufferSize() const { return bufferSize_; }
    int32_t finishedDecodes() const { return finishedDecodes_; }
    bool isDecoding() const { return decoding_; }
    const PixelValue& background() const { return background_; }
    int32_t rowsPerStrip() const { return rowsPerStrip_; }
    // FLT_MAX and 0 until set.
    float sourceWindow() const { return sourceWindow_; }
    float sourceLevel() const { return sourceLevel_; }

    // The region becomes (0, 0, 0) to (width - 1, height - 1, 0).
    void setRegionSize(const Dimensions& size);
    void setRowsPerStrip(int32_t rows) { rowsPerStrip_ = rows; }
    void setBackgroundPixel(const PixelValue& pixel) { background_ = pixel; }
    // A table with entries makes converted pixels their nearest entry.
    void setLookupTable(const ColorLookupTable& table) { lookupTable_ = table; }
    void setSourceWindow(float window) { sourceWindow_ = window; }
    void setSourceLevel(float level) { sourceLevel_ = level; }
    void setDestinationWindow(float window) { destinationWindow_ = window; }
    void setDestinationLevel(float level) { destinationLevel_ = level; }

    // The decode protocol: beginDecode, then while hasStripPixels the
    // decoder hands the rows of stripRectangle to importSamples and calls
    // nextStrip; endDecode last (also after a failure).
    //
    // Sets up stride, size and buffer, the first strip and the background
    // (converted into the scene's layout when it differs), then fills the
    // strip. Throws Exception "Invalid scene buffer size." for a region
    // whose size does not fit, "Scene buffer is too small." for a caller's
    // buffer below the size, "Invalid properties." for a band-separated
    // layout, a band map outside the pixel, or a background for samples
    // other than unsigned 8-bit, 16-bit and float.
    void beginDecode();
    bool hasStripPixels() const;
    const SupportRectangle& stripRectangle() const { return strip_; }
    // Converts a block of samples into the strip at position (strip
    // coordinates); the part of the block outside the region is left out.
    // Throws Exception "No transformer registered." when the registry has
    // no transformer from the block's layout to the scene's, and the
    // transformer's exceptions unchanged. A scene that takes some samples
    // without a transformer overrides it.
    virtual void importSamples(const void* samples, const Dimensions& block,
                               int64_t sourceRowStride, const PixelLayout& sourceLayout,
                               const SupportPoint& position);
    void nextStrip();
    void endDecode();

protected:
    virtual void afterStripSetUp() {}
    virtual void atEndOfDecode() {}
    virtual void beforeSampleImport() {}
    virtual void beforeNextStrip() {}
    virtual void atBeginOfDecode() {}
    virtual void setUpRowStride();
    virtual void setUpBufferSize();
    virtual uint8_t* stripPixelAddress(int64_t x, int64_t y) const;

    // Bytes of one pixel of the layout.
    int64_t pixelBytes() const;

    int64_t rowStride_ = -1;
    int64_t bufferSize_ = -1;

private:
    void setUp();
    void checkLayout() const;
    void prepareBackground();
    void fillStripWithBackground();

    PixelLayout layout_;
    ColorLookupTable lookupTable_;
    SupportRectangle region_;
    SupportRectangle strip_;
    int32_t rowsPerStrip_ = defaultRowsPerStrip;
    SupportPoint stripStep_{0, defaultRowsPerStrip, 0};
    int32_t finishedDecodes_ = 0;
    std::unique_ptr<uint8_t[]> ownedBuffer_;
    uint8_t* buffer_ = nullptr;
    int64_t capacity_ = 0;
    PixelValue background_;
    std::unique_ptr<ColorTransformer> transformer_;
    float sourceWindow_ = FLT_MAX;
    float sourceLevel_ = 0;
    float destinationWindow_ = FLT_MAX;
    float destinationLevel_ = 0;
    bool decoding_ = false;
};

} // namespace Quillmark
