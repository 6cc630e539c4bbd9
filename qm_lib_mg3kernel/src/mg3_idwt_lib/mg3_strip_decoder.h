#pragma once

#include "mg3_image_info.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

class DecodeBase;
class MG3LineSynthesis;

// Turns a decode rectangle into strips of output samples.
class MG3StripProducer {
public:
    MG3StripProducer() = default;
    MG3StripProducer(const MG3StripProducer&) = delete;
    MG3StripProducer& operator=(const MG3StripProducer&) = delete;
    virtual ~MG3StripProducer() = default;

    virtual int allocateRows() = 0;
    // strip: rows (and the rectangle's columns) at the level; samples points
    // at the strip's bytes, valid until the next call.
    virtual int nextStrip(const MG3Rectangle& strip, const std::uint8_t*& samples) = 0;
    virtual int release() = 0;
    virtual int prepare() = 0;
};

// Rows of signed 32-bit samples from the line synthesis, rebuilt for CMYK
// where the image needs it, limited to the image's sample range and the
// output type's, stored band-interleaved in the output type. Rows come in
// pairs; the odd row of a pair that straddles two strips waits in the
// buffer for the next strip.
class MG3StripDecoder final : public MG3StripProducer {
public:
    struct Configuration {
        bool cmyk = false;
        bool cmykTransform16 = false; // undercolour removal
        std::int32_t sampleMin = 0;
        std::int32_t sampleMax = 255;
        std::int32_t dataType = 5;
        std::uint16_t inputBands = 1;
        std::uint16_t outputBands = 1;
        bool byteSwap = false;
    };

    // status: 2009 for a level of 2 pixels or less on a side or no bands,
    // 2014 for an image the kernel cannot reconstruct (transform type,
    // colour on too few bands, a wrapping image), else 0.
    MG3StripDecoder(const MG3Rectangle& rect, unsigned levels, std::uint32_t height,
                    std::uint32_t width, std::uint16_t bands, unsigned adjustedLevel,
                    std::uint32_t wrapFlag, DecodeBase& base, int& status);
    ~MG3StripDecoder() override;

    void configure(const Configuration& configuration) { config_ = configuration; }
    void setStripHeight(std::int32_t rows) { stripHeight_ = rows; }

    int allocateRows() override;
    int nextStrip(const MG3Rectangle& strip, const std::uint8_t*& samples) override;
    int release() override;
    int prepare() override;

    // Bytes of one output row.
    std::size_t rowBytes() const { return rowBytes_; }

private:
    // Rows first..last into the output buffer from row rowOffset on; 2012
    // when the memory for them cannot be had.
    int produce(std::int32_t first, std::int32_t last, std::size_t rowOffset);
    int produceRows(std::int32_t first, std::int32_t last, std::size_t rowOffset);
    int checkConfiguration() const;

    DecodeBase& base_;
    Configuration config_;
    MG3Rectangle rect_;
    std::unique_ptr<MG3LineSynthesis> synthesis_;
    std::uint16_t bands_;
    std::size_t width_;
    std::size_t rowBytes_ = 0;
    std::int32_t stripHeight_ = 16;
    std::vector<std::vector<std::int32_t>> rows_; // per band, two rows
    std::vector<std::uint8_t> output_;
    std::size_t capacity_ = 0; // rows
    std::int64_t firstBuffered_ = 0;
    std::int64_t lastProduced_ = -1;
    std::size_t carryOffset_ = 0;
    std::size_t carryBytes_ = 0;
    bool prepared_ = false;
};

} // namespace Quillmark
