#pragma once

#include "mg3_geoRecord.h"
#include "mg3_image_info.h"

#include <cstdint>
#include <memory>

namespace Quillmark {

class MG3Container;
class MG3HeaderPacket;
class MG3Version;

// Reads the description of one image of a generation-3 stream, or of the
// whole composite, from the container's database: the header packet's
// image info, the size the image presents and its georeference record.
class MG3ImageReader {
public:
    // The container is not owned and must outlive the reader.
    MG3ImageReader(MG3Container& container, std::uint32_t imageNumber, bool composite);
    MG3ImageReader(const MG3ImageReader&) = delete;
    MG3ImageReader& operator=(const MG3ImageReader&) = delete;
    virtual ~MG3ImageReader();

    // Once only. Statuses: 2010 opened twice, no single header packet for
    // the image or composite tiles that cannot be united (resolutions that
    // differ or are not positive, a size beyond 2^31 - 1); 2009 no tile
    // entry for the image; 2005 a size, rectangle or level offset that the
    // image cannot have; 2012 memory; the container's statuses.
    virtual int open();

    bool isOpen() const { return imageInfo_ != nullptr; }
    bool isComposite() const { return composite_; }
    std::uint32_t imageNumber() const { return imageNumber_; }
    // Valid once opened.
    const MG3ImageInfo& imageInfo() const { return *imageInfo_; }
    const MG3HeaderPacket* headerPacket() const { return headerPacket_; }
    // The levels the image presents: the info's levels less its level
    // offset when it has a rectangle.
    std::int32_t levelCount() const;
    std::int32_t bands() const;
    unsigned bytesPerSample() const;
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const MG3GeoRecord& geoRecord() const { return geoRecord_; }
    const MG3Version& version() const;
    double readerValue1() const { return readerValue1_; }
    double readerValue2() const { return readerValue2_; }
    MG3Container& container() const { return *container_; }

private:
    int openImage();
    int describeComposite();
    int describeSingleImage();

    MG3Container* container_;
    bool opened_ = false;
    std::uint32_t imageNumber_;
    std::unique_ptr<MG3ImageInfo> imageInfo_;
    const MG3HeaderPacket* headerPacket_ = nullptr;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    MG3GeoRecord geoRecord_;
    double readerValue1_ = 0;
    double readerValue2_ = 0;
    bool composite_;
};

// The image reader over a container's database; the container is also the
// source through which the metadata reader and the decoders reach the
// database and the stream.
class MG3DatabaseImageReader final : public MG3ImageReader {
public:
    MG3DatabaseImageReader(MG3Container& container, std::uint32_t imageNumber, bool composite)
        : MG3ImageReader(container, imageNumber, composite), source_(&container) {}

    MG3Container& source() const { return *source_; }

private:
    MG3Container* source_;
};

} // namespace Quillmark
