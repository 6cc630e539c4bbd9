#pragma once

#include "qm_mrsidImage.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Quillmark {

class MG2LevelStructure;
class MetadataHandle;
class Stream;

// A generation-2 MrSID image over a stream: its level structure (over its
// own duplicate of the stream) and its metadata, with the properties of the
// image base class taken from the header and the metadata.
//
// Memory models 0 to 7 choose whether the file stays open between decodes
// (odd models), whether records are found through an index (all but 2 and
// 3) and whether record tables are cached (6 and 7).
class MG2Image final : public MrSIDImage {
public:
    // The stream is not owned and must outlive the image; it is left
    // closed. Throws Exception "[4][2422]Invalid MrSID Memory Model." for a
    // model outside 0 to 7, IOException kind 3 when the stream cannot
    // be duplicated or reopened, and the exceptions of MG2MetadataReader,
    // MG2LevelStructure and MrSIDImage::initFromMetadata.
    MG2Image(Stream& stream, int32_t memoryModel);
    ~MG2Image() override;

    int32_t getWidth() const override;
    int32_t getHeight() const override;
    int32_t getNumBands() const override;
    int32_t getNumLevels() const override;
    std::array<uint8_t, 3> getVersion() const override;
    const MetadataHandle& getMetadata() const override;
    MG2LevelStructure* getMG2Levels() const override { return levels_.get(); }
    // A new MG2RegionDecoder, reading through its own clone of the level
    // structure.
    std::unique_ptr<RegionDecoder> createRegionDecoder() override;

    int32_t memoryModel() const { return memoryModel_; }

private:
    int32_t memoryModel_;
    std::unique_ptr<MG2LevelStructure> levels_;
    std::unique_ptr<MetadataHandle> metadata_;
};

} // namespace Quillmark
