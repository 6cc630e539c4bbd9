#pragma once

#include "mg3_decoder.h"

#include <cstdint>

namespace Quillmark {

class MG3DatabaseImageReader;

// A decoder whose size, levels, bands, sample size, georeference and reader
// values are those of one image reader: single images and composites.
class MG3ReaderBackedDecoder : public MG3Decoder {
public:
    using MG3Decoder::MG3Decoder;

    std::int32_t getWidth() const override;
    std::int32_t getHeight() const override;
    std::int32_t getNumLevels() const override;
    std::int32_t getNumBands() const override;
    std::uint32_t getBytesPerSample() const override;
    bool hasGeoreference() const override;
    double getXResolution() const override;
    double getYResolution() const override;
    double getXOrigin() const override;
    double getYOrigin() const override;
    double getXEnd() const override;
    double getYEnd() const override;
    double getReaderValue1() const override;
    double getReaderValue2() const override;

protected:
    virtual const MG3DatabaseImageReader& propertiesReader() const = 0;
};

} // namespace Quillmark
