#pragma once

#include "px_file_reader.h"
#include "sid_level.h"
#include "sid_region_source.h"
#include "tile_byte_counts.h"
#include "tile_run_cache.h"

#include <cstdint>
#include <memory>
#include <vector>

class PxStream;

namespace Quillmark {
class MrSIDImage;
}

namespace sid {

// One opened MrSID file, served as 128 x 128 tiles of 8-bit samples (one a
// pixel for Grayscale images, else red, green, blue and a fourth sample
// left 0xFF) at the coarsest level that reaches the width the host sets.
// The first row of tiles is decoded tile by tile, every following row as
// one strip over the run of tiles; parts of tiles beyond the image keep
// 0xFF.
class SidFileReader final : public PxFileReader {
public:
    // The source decodes the image, which it may refer to.
    SidFileReader(PxStream* stream, std::unique_ptr<Quillmark::MrSIDImage> image,
                  std::unique_ptr<SidRegionSource> source);
    ~SidFileReader() override;

    int open(int mode) override;
    void close() override;
    int beginAccess() override;
    void endAccess() override;
    int readTile(int tileIndex, void* buffer) override;
    int getAttribute(int id, void* value) override;
    int setAttribute(int id, const void* value) override;

private:
    bool setWidth(int32_t requested);
    uint64_t tileBytes() const;
    // Decodes tile row `row`, columns first to last, into out (0xFF first).
    bool decodeRun(int32_t row, int32_t first, int32_t last, uint8_t* out, uint64_t bytes);
    void copyTile(const ecw::TileRunCache::Strip& strip, int32_t column, uint8_t* out) const;

    PxStream* stream_;
    std::unique_ptr<Quillmark::MrSIDImage> image_;
    std::unique_ptr<SidRegionSource> source_;
    bool opened_ = false;
    int32_t bitsPerSample_ = 0;
    int32_t samplesPerPixel_ = 0;
    SidLevel output_;
    ecw::TileByteCounts tileByteCounts_;
    ecw::TileRunCache cache_;
};

} // namespace sid
