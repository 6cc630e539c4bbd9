#pragma once

#include <cstdint>
#include <vector>

namespace Quillmark {

// One entry of the subband table: the subband's size and how many coding
// blocks cover it.
struct MG3Subband {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t blocksHigh = 0;
    std::uint32_t blocksWide = 0;
};

struct MG3Rectangle {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
};

// The description of one image of a generation-3 stream, with the subband
// geometry derived from it: subband 0 the coarsest low-pass band, then four
// subbands per level from the coarsest level to the finest.
class MG3ImageInfo {
public:
    struct Fields {
        std::uint32_t imageNumber = 0;
        std::uint8_t levels = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint16_t blockSize = 0;
        std::uint16_t bands = 0;
        std::uint8_t planeCount = 0;
        std::int32_t dataType = 5;
        std::uint32_t sampleMin = 0;
        std::uint32_t sampleMax = 0;
        std::int32_t colourType = 0;
        std::int32_t auxiliaryByte = 0;
        std::int32_t transformType = 0;
        std::int32_t codingMode = 0;
        std::int32_t classByte = 0;
        std::uint32_t wrapFlag = 0;
        bool hasRectangle = false;
        MG3Rectangle rectangle; // inclusive; the whole image without a rectangle record
        std::uint8_t levelOffset = 0;
        std::uint8_t tokenValueWidth = 0;
        bool wideTokens = false;
        std::int32_t planesetFlags = 0;
        std::int32_t planesetKind = 4;
    };

    // Without a rectangle record the rectangle becomes the whole image.
    explicit MG3ImageInfo(const Fields& fields);

    const Fields& fields() const { return fields_; }
    std::uint32_t imageNumber() const { return fields_.imageNumber; }
    std::uint8_t levels() const { return fields_.levels; }
    std::uint32_t width() const { return fields_.width; }
    std::uint32_t height() const { return fields_.height; }
    std::uint16_t blockSize() const { return fields_.blockSize; }
    std::uint16_t bands() const { return fields_.bands; }
    std::uint8_t planeCount() const { return fields_.planeCount; }
    std::int32_t dataType() const { return fields_.dataType; }
    std::uint32_t sampleMin() const { return fields_.sampleMin; }
    std::uint32_t sampleMax() const { return fields_.sampleMax; }
    // The sample range as decoding reads it: the stored words are signed
    // (a minimum of 0xFFFFFF80 is -128).
    std::int32_t signedSampleMin() const { return static_cast<std::int32_t>(fields_.sampleMin); }
    std::int32_t signedSampleMax() const { return static_cast<std::int32_t>(fields_.sampleMax); }
    std::int32_t colourType() const { return fields_.colourType; }
    std::int32_t auxiliaryByte() const { return fields_.auxiliaryByte; }
    std::int32_t transformType() const { return fields_.transformType; }
    std::int32_t codingMode() const { return fields_.codingMode; }
    std::int32_t classByte() const { return fields_.classByte; }
    std::uint32_t wrapFlag() const { return fields_.wrapFlag; }
    bool hasRectangle() const { return fields_.hasRectangle; }
    const MG3Rectangle& rectangle() const { return fields_.rectangle; }
    std::uint8_t levelOffset() const { return fields_.levelOffset; }
    std::uint8_t tokenValueWidth() const { return fields_.tokenValueWidth; }
    bool wideTokens() const { return fields_.wideTokens; }
    std::int32_t planesetFlags() const { return fields_.planesetFlags; }
    std::int32_t planesetKind() const { return fields_.planesetKind; }
    void setPlanesetFormat(std::int32_t flags, std::int32_t kind);

    unsigned valueBits() const;
    unsigned bytesPerSample() const;

    unsigned subbandCount() const { return static_cast<unsigned>(subbands_.size()); }
    const MG3Subband& subband(unsigned index) const { return subbands_[index]; }
    // Sum of the block counts of every subband, counted without overflow.
    std::uint64_t totalBlocks() const { return totalBlocks_; }

    std::uint32_t blockIndex(unsigned subband, std::uint32_t row, std::uint32_t column) const;
    void blockPosition(unsigned subband, std::uint32_t index, std::uint32_t& row,
                       std::uint32_t& column) const;
    void blockExtent(unsigned subband, std::uint32_t index, std::uint32_t& width,
                     std::uint32_t& height) const;

    // Every stored field equal (the table follows from them).
    bool equals(const MG3ImageInfo& other) const;

private:
    void buildSubbandTable();

    Fields fields_;
    std::vector<MG3Subband> subbands_;
    std::uint64_t totalBlocks_ = 0;
};

} // namespace Quillmark
