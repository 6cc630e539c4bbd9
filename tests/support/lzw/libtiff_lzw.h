#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <tiffio.h>

// libtiff as the peer LZW implementation: strips compressed and expanded by
// libtiff's own LZW through a TIFF held in memory.
namespace lzwtest {

struct StripLayout {
    uint32_t width = 0;
    uint32_t rows = 0;
    uint16_t samples = 1;
    uint16_t bitsPerSample = 8;
    bool predictor = false; // TIFF predictor 2, horizontal differencing
};

// A TIFF file in memory that libtiff reads and writes through TIFFClientOpen.
class MemoryTiff {
public:
    // Mode "w" starts an empty file; "r" reads the bytes written so far.
    TIFF* open(const char* mode);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
};

// Sets the tags of an LZW image of one strip per `rowsPerStrip` rows.
void setLzwTags(TIFF* tiff, const StripLayout& layout, uint32_t imageRows, uint32_t rowsPerStrip);

// The raw strip libtiff writes for `pixels` (one strip of layout.rows rows).
std::vector<uint8_t> libtiffEncodeStrip(const StripLayout& layout,
                                        const std::vector<uint8_t>& pixels);
// libtiff's pixels for a raw LZW strip; nullopt when libtiff reports an error.
std::optional<std::vector<uint8_t>> libtiffDecodeStrip(const StripLayout& layout,
                                                       const std::vector<uint8_t>& raw);

} // namespace lzwtest
