/*
 * Picks and wraps the MrSID image of the right generation. createInnerImage rewinds the stream,
 * reads the five-byte header, builds a generation-2 or generation-3 image over the same stream,
 * and copies display properties from it into this object's fields. Size, bands, levels, metadata
 * and region decoding are asked of the inner image on each call, and these calls throw until it
 * exists.
 */
#include "delegating_image.h"

#include "mg2_image.h"
#include "mg3_image.h"
#include "qm_exception.h"
#include "qm_imageDecoder.h"
#include "qm_messageCatalogue.h"
#include "qm_stream.h"

#include <cstring>

namespace Quillmark {

namespace {

[[noreturn]] void fail(MessageCode code) {
    throw Exception(lookupMessage(code));
}

} // namespace

void rewindImageStream(Stream* stream) {
    if (!stream || !stream->isOpen())
        fail(Message::cannotOpenImageFile);
    stream->setBigEndian(true);
    if (!stream->seek(0, seekFromBeginning))
        fail(Message::cannotOpenImageFile);
}

DelegatingImage::DelegatingImage(int32_t decodeOption, Stream* stream)
    : decodeOption_(decodeOption), stream_(stream) {}

DelegatingImage::~DelegatingImage() = default;

void DelegatingImage::createInnerImage() {
    rewindImageStream(stream_);
    uint8_t header[5] = {};
    // A failed read, including a file shorter than five bytes, counts as not MrSID, the same as a
    // wrong magic.
    if (!stream_->read(header, sizeof header) || std::memcmp(header, "msid", 4) != 0)
        fail(Message::notMrSIDImage);
    // The signed conversion turns the bytes 0x80 to 0xFF negative, so they fall into the
    // generation-2 branch below.
    const auto version = static_cast<int8_t>(header[4]);
    if (version == 3) {
        // The generation-3 image starts from the first byte. The generation-2 image is handed the
        // stream just after the five header bytes.
        if (!stream_->seek(0, seekFromBeginning))
            fail(Message::cannotOpenImageFile);
        mg3Image_ = std::make_unique<MG3Image>(*stream_);
        isMG3_ = true;
        inner_ = mg3Image_.get();
    } else if (version < 3) {
        // Versions 0 to 2 and the bytes 0x80 to 0xFF: generation 2, which
        // refuses the versions it does not read.
        mg2Image_ = std::make_unique<MG2Image>(*stream_, decodeOption_);
        isMG3_ = false;
        inner_ = mg2Image_.get();
    } else {
        fail(Message::notMrSIDImage);
    }
    // The properties are copied once, here, while the getters below ask the inner image on every
    // call.
    copyFromInner();
}

void DelegatingImage::copyFromInner() {
    const MrSIDImage& from = *inner_;
    hasGeoreference_ = from.hasGeoreference();
    from.xResolution(xResolution_);
    from.yResolution(yResolution_);
    from.xOrigin(xOrigin_);
    from.yOrigin(yOrigin_);
    from.xRotation(xRotation_);
    from.yRotation(yRotation_);
    dither_ = from.dither();
    colorLookupTable_ = from.colorLookupTable();
    const PixelValue props = from.getPixelProps();
    dynamicRangeWindow_ = props.window();
    dynamicRangeLevel_ = props.level();
    pixelLayout_ = props.layout();
}

MrSIDImage& DelegatingImage::inner() const {
    // Every forwarding getter goes through here, so one called before createInnerImage throws
    // NullPointerException.
    if (!inner_)
        throw NullPointerException();
    return *inner_;
}

int32_t DelegatingImage::getWidth() const {
    return inner().getWidth();
}

int32_t DelegatingImage::getHeight() const {
    return inner().getHeight();
}

int32_t DelegatingImage::getNumBands() const {
    return inner().getNumBands();
}

int32_t DelegatingImage::getNumLevels() const {
    return inner().getNumLevels();
}

PixelValue DelegatingImage::getPixelProps() const {
    return inner().getPixelProps();
}

std::array<uint8_t, 3> DelegatingImage::getVersion() const {
    return inner().getVersion();
}

const MetadataHandle& DelegatingImage::getMetadata() const {
    return inner().getMetadata();
}

MG2LevelStructure* DelegatingImage::getMG2Levels() const {
    return inner().getMG2Levels();
}

std::unique_ptr<RegionDecoder> DelegatingImage::createRegionDecoder() {
    return inner().createRegionDecoder();
}

} // namespace Quillmark
