#pragma once

#include "ecw_tile_geometry.h"
#include "ncs_view.h"
#include "px_file_reader.h"
#include "tile_byte_counts.h"
#include "tile_run_cache.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PxStream;

namespace ecw {

// One opened ECW image, delivered at the output width the host sets as
// 128 x 128 tiles: one byte a pixel for images of one or two bands, else
// red, green, blue and a zero byte. Every tile of a row of tiles comes from
// one window across the whole output width, held until another row is asked
// for, so a tile has the same pixels however it is asked for; down, rows
// are read on through one view where the output grid allows. Rows too wide
// to hold are read a tile at a time.
class EcwFileReader final : public PxFileReader {
public:
    explicit EcwFileReader(PxStream* stream) : stream_(stream) {}
    ~EcwFileReader() override;

    int open(int mode) override;
    void close() override;
    int beginAccess() override;
    void endAccess() override;
    int readTile(int tileIndex, void* buffer) override;
    int getAttribute(int id, void* value) override;
    int setAttribute(int id, const void* value) override;

private:
    bool resize(int32_t requestedWidth);
    // Sets the decoder's view to the window.
    bool setView(const EcwWindow& window);
    // Reads the view's next line of width pixels. Packed: colour pixels
    // stay three bytes (a strip, expanded as tiles are copied out); else the
    // tile layout.
    bool readLine(uint8_t* line, uint32_t width, bool packed);
    // Reads the view's next `lines` lines into the first of the 128 rows of
    // out, stride bytes apart; pixels beyond them are zero.
    bool readLines(uint8_t* out, uint64_t stride, uint32_t width, uint32_t lines, bool packed);
    // Bytes a pixel takes in a strip.
    int32_t stripPixelBytes() const { return bytesPerPixel_ == 1 ? 1 : 3; }
    // Bytes of a whole row of tiles in a strip.
    uint64_t stripBytes() const;
    bool readAlone(int32_t row, int32_t column, uint8_t* out);
    bool readRow(int32_t row, uint8_t* out, uint64_t stride);
    // Makes the strip hold row; false (holding none) when it cannot.
    bool holdRow(int32_t row);
    void copyTile(int32_t column, uint8_t* out) const;
    void dropStrip();

    PxStream* stream_;
    ncsecw::FileView view_;
    std::string path_;
    int32_t bitsPerSample_ = 0;
    int32_t bytesPerPixel_ = 0;
    int32_t bandCount_ = 0;
    std::vector<uint32_t> bands_;
    EcwOutput output_;
    TileByteCounts tileByteCounts_;
    // The row of tiles held (stripRow_, -1 for none), three bytes a colour
    // pixel.
    std::unique_ptr<uint8_t[]> strip_;
    int32_t stripRow_ = -1;
    // The view is a whole-grid window whose next line is output line
    // nextLine_.
    bool gridView_ = false;
    uint32_t nextLine_ = 0;
    float xResolution_ = 0, yResolution_ = 0;
    int32_t resolutionUnit_ = 1;
};

} // namespace ecw
