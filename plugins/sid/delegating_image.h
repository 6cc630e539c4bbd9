#pragma once

#include "qm_mrsidImage.h"

#include <cstdint>
#include <memory>

namespace Quillmark {

class MG2Image;
class MG3Image;
class Stream;

// Checks that the stream is open, marks it big-endian (as every multi-byte
// value of both generations is) and seeks to its first byte. Throws
// Exception "Cannot open file." when it is not open or does not seek.
void rewindImageStream(Stream* stream);

// A MrSID image of either generation over a stream: the version byte after
// the magic "msid" picks the generation-2 or generation-3 image, which this
// image presents. Georeference, dither flag, lookup table, dynamic range and
// pixel layout are copied from the inner image when it is built; the rest
// is asked of it.
class DelegatingImage : public MrSIDImage {
public:
    // The stream is not owned and must outlive the image. Reads nothing.
    DelegatingImage(int32_t decodeOption, Stream* stream);
    ~DelegatingImage() override;

    // Reads the header and builds the inner image. Throws Exception "Cannot
    // open file." when the stream is not open or cannot be positioned,
    // "Stream does not contain a bonafide MrSID image." without the magic,
    // for files shorter than five bytes and for version bytes 4 to 127;
    // the inner image's exceptions pass unchanged.
    void createInnerImage();

    int32_t getWidth() const override;
    int32_t getHeight() const override;
    int32_t getNumBands() const override;
    int32_t getNumLevels() const override;
    PixelValue getPixelProps() const override;
    std::array<uint8_t, 3> getVersion() const override;
    const MetadataHandle& getMetadata() const override;
    MG2LevelStructure* getMG2Levels() const override;
    std::unique_ptr<RegionDecoder> createRegionDecoder() override;

    bool isMG3() const { return isMG3_; }
    // Null until createInnerImage has succeeded.
    MrSIDImage* innerImage() const { return inner_; }

protected:
    Stream* stream() const { return stream_; }

private:
    MrSIDImage& inner() const;
    void copyFromInner();

    int32_t decodeOption_;
    Stream* stream_;
    bool isMG3_ = false;
    std::unique_ptr<MG2Image> mg2Image_;
    std::unique_ptr<MG3Image> mg3Image_;
    MrSIDImage* inner_ = nullptr;
};

} // namespace Quillmark
