#pragma once

#include "qm_colorSpace.h"
#include "qm_mrsidImage.h"

#include <cstdint>
#include <memory>

namespace Quillmark {

class MG3DatabaseImageReader;
class MG3MetadataHandle;
class MG3StreamContainer;
class SharedStreamView;
class Stream;
class StreamAdapter;

// The colour space of a header packet's colour type: 1 Grayscale, 5
// Multispectral, 8 YIQ, 9 YIQK, 10 RGB, 11 CMYK, 12 RGBK; code -1 for
// others.
ColorSpace mg3ColorSpaceOfType(int32_t colourType);

// A generation-3 MrSID image over a stream: the container with its packet
// database, the image reader and the metadata, and the properties of the
// image base class taken from the header packet, the georeference record
// and the metadata.
class MG3Image final : public MrSIDImage {
public:
    // The stream is not owned and must outlive the image. Throws the
    // exception of the failing status (throwStatus) or of the metadata
    // reader. Refused with the exception of 2006: samples other than
    // unsigned 8 or 16 bits, unknown colour types and colour types whose
    // band count is not the image's (multispectral images take any), and a
    // single image whose plane set does not hold the sub-blocks its size
    // implies.
    explicit MG3Image(Stream& stream);
    ~MG3Image() override;

    int32_t getWidth() const override { return width_; }
    int32_t getHeight() const override { return height_; }
    int32_t getNumBands() const override { return bands_; }
    int32_t getNumLevels() const override;
    std::array<uint8_t, 3> getVersion() const override;
    const MetadataHandle& getMetadata() const override;
    // A new region decoder, or null when the image cannot be decoded (no
    // plane-set packet, a stream that cannot be duplicated, a composite
    // whose tiles cannot be). Throws UnimplementedException for codings the
    // kernel lacks.
    std::unique_ptr<RegionDecoder> createRegionDecoder() override;
    // The constructor has read what it needs.
    void initFromMetadata() override {}

    const MG3DatabaseImageReader& imageReader() const { return *imageReader_; }
    Stream& stream() const { return *stream_; }

private:
    void build();
    void checkStoredPlanes();
    void readSampleTypeAndColorSpace();
    void readDynamicRange();
    void readGeoreference();
    void readDefaultPixel();
    // What the image reads through: a view of the duplicate all its readers
    // share, or the stream itself when it has no duplicate.
    Stream& readStream() const;

    std::unique_ptr<SharedStreamView> sharedView_;
    std::unique_ptr<StreamAdapter> adapter_;
    std::unique_ptr<MG3StreamContainer> container_;
    std::unique_ptr<MG3DatabaseImageReader> imageReader_;
    std::unique_ptr<MG3MetadataHandle> metadataHandle_;
    Stream* stream_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    ColorSpace colorSpace_;
    int32_t bands_ = 0;
};

} // namespace Quillmark
