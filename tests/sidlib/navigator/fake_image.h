#pragma once

#include "qm_imageDecoder.h"
#include "qm_metadataHandle.h"
#include "qm_mrsidImage.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Quillmark::test {

struct ImageShape {
    int32_t width = 1000;
    int32_t height = 601;
    int32_t bands = 3;
    int32_t levels = 4;
};

// An image of a given shape and metadata that makes no region decoders.
class FakeImage : public MrSIDImage {
public:
    explicit FakeImage(const ImageShape& shape, std::unique_ptr<MetadataHandle> metadata = nullptr);

    int32_t getWidth() const override { return shape_.width; }
    int32_t getHeight() const override { return shape_.height; }
    int32_t getNumBands() const override { return shape_.bands; }
    int32_t getNumLevels() const override { return shape_.levels; }
    // Version 3.2.1 with high bits set, which the dump masks off.
    std::array<uint8_t, 3> getVersion() const override { return {0x83, 0x02, 0x81}; }
    const MetadataHandle& getMetadata() const override { return *metadata_; }
    std::unique_ptr<RegionDecoder> createRegionDecoder() override { return nullptr; }

private:
    ImageShape shape_;
    std::unique_ptr<MetadataHandle> metadata_;
};

} // namespace Quillmark::test
