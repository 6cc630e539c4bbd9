#pragma once

#include <cstdint>
#include <memory>
#include <tiffio.h>
#include <vector>

class PxCodecInterface;

// Decodes LZW-compressed TIFF strips and tiles (compression 5) through the
// loaded codec modules: "TIFF LZW", "TIFF LZW PREDICTOR" for predictor 2,
// and "LZW LSB-TO-MSB" for old-style data (first byte 0, low bit of the
// second set). libtiff only reads the raw bytes.
class TiffLzwDecoder {
public:
    // False from ready() when no loaded module decodes the file's variant.
    TiffLzwDecoder(TIFF* tif, uint64_t fileSize, bool predictor, int bitsPerPixel,
                   bool reverseBits);
    ~TiffLzwDecoder();
    bool ready() const { return ready_; }

    // Row y of a strip image, (width x bitsPerPixel + 7) / 8 bytes.
    bool stripRow(uint32_t y, uint32_t width, uint32_t rowsPerStrip, uint8_t* row);
    // The first `rows` rows of a tile, each (tileWidth x bitsPerPixel + 7) / 8
    // bytes.
    bool tile(uint32_t index, uint32_t tileWidth, uint32_t rows, uint8_t* out);

private:
    bool loadRaw(uint32_t strile, bool tiled);
    PxCodecInterface* begin(uint32_t width);
    bool decodeRow(uint8_t* row, uint32_t rowBytes);

    TIFF* tif_;
    uint64_t fileSize_;
    bool predictor_;
    int bitsPerPixel_;
    bool reverseBits_;
    bool ready_ = false;
    std::shared_ptr<PxCodecInterface> modern_;
    std::shared_ptr<PxCodecInterface> oldStyle_;
    PxCodecInterface* active_ = nullptr;
    bool hostPredictor_ = false; // old-style data with predictor 2
    std::vector<uint8_t> raw_;
    int64_t stripLoaded_ = -1;
    uint32_t nextRow_ = 0; // next row of the loaded strip
};
