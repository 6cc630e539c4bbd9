/*
 * Builds a generation-2 image over a caller's stream and forwards the image properties to its
 * level structure. The constructor checks that the stream is open and duplicable, closes it, makes
 * a duplicate for the level structure and calls reopenIfOpen on the original. It then builds the
 * metadata reader over the original and sets up dither. Next it picks the level structure from the
 * memory model and only then initialises the base class from metadata.
 */
#include "mg2_image.h"

#include "mg2_level_structure.h"
#include "mg2_metadata_reader.h"
#include "mg2_region_decoder.h"
#include "mg2_stream_access.h"

#include "qm_exception.h"
#include "qm_imageDecoder.h"
#include "qm_messageCatalogue.h"
#include "qm_metadataHandle.h"
#include "qm_stream.h"

namespace Quillmark {

namespace {

constexpr MessageCode kInvalidMemoryModel = 0x10001a5;

} // namespace

MG2Image::MG2Image(Stream& stream, int32_t memoryModel) : memoryModel_(memoryModel) {
    // The level structure reads through its own duplicate of the stream.
    if (!stream.hasBeenOpened() || !stream.isDuplicable())
        throw IOException(kStreamNotUsable);
    // The original is closed before it is duplicated. A failed duplicate throws before
    // reopenIfOpen is reached.
    stream.close();
    std::unique_ptr<Stream> duplicate(stream.duplicate(nullptr, nullptr));
    if (!duplicate)
        throw IOException(IOException::kindOpen);
    stream.reopenIfOpen(nullptr, nullptr);

    metadata_ = std::make_unique<MetadataHandle>(std::make_unique<MG2MetadataReader>(stream));
    initDither();

    // The model is checked only after the metadata reader and dither exist, so those are built
    // even for a model that then throws.
    if (memoryModel < 0 || memoryModel > 7)
        throw Exception(lookupMessage(kInvalidMemoryModel));
    // For example, model 5 gives keepOpen true and cache false, with the indexed structure; model
    // 2 gives the plain structure with neither flag.
    const bool keepOpen = memoryModel % 2 == 1;
    const bool cache = memoryModel == 6 || memoryModel == 7;
    if (memoryModel == 2 || memoryModel == 3)
        levels_ =
            std::make_unique<MG2LevelStructure>(std::move(duplicate), dither_, keepOpen, cache);
    else
        levels_ = std::make_unique<MG2IndexedLevelStructure>(std::move(duplicate), dither_,
                                                             keepOpen, cache);
    // Runs last, once levels_ and metadata_ are both set.
    initFromMetadata();
}

MG2Image::~MG2Image() = default;

// Every getter dereferences levels_, which a constructor that returned has always set.
int32_t MG2Image::getWidth() const {
    return levels_->width();
}

int32_t MG2Image::getHeight() const {
    return levels_->height();
}

int32_t MG2Image::getNumBands() const {
    return levels_->bands();
}

int32_t MG2Image::getNumLevels() const {
    return levels_->levels();
}

std::array<uint8_t, 3> MG2Image::getVersion() const {
    return levels_->version();
}

const MetadataHandle& MG2Image::getMetadata() const {
    return *metadata_;
}

std::unique_ptr<RegionDecoder> MG2Image::createRegionDecoder() {
    return std::make_unique<MG2RegionDecoder>(*this);
}

} // namespace Quillmark
