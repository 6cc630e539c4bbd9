/*
 * Runs libtiff's LZW codec on single strips through round trips via an in-memory TIFF. MemoryTiff
 * gives libtiff read, write, seek and size callbacks over its own byte vector. The encoder writes
 * pixels as a one-strip file and reads back the raw strip, and the decoder does the reverse. Each
 * round trip opens the same MemoryTiff twice, for writing and then for reading, so the writer must
 * be closed in between.
 */
#include "libtiff_lzw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace lzwtest {

namespace {

MemoryTiff& self(thandle_t handle) {
    return *static_cast<MemoryTiff*>(handle);
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryTiff& m = self(handle);
    // A position at or past the end reads nothing, and a short read answers the count actually
    // copied.
    const uint64_t available = m.position_ < m.bytes_.size() ? m.bytes_.size() - m.position_ : 0;
    const uint64_t n = std::min<uint64_t>(available, static_cast<uint64_t>(size));
    std::memcpy(buffer, m.bytes_.data() + m.position_, n);
    m.position_ += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryTiff& m = self(handle);
    const uint64_t end = m.position_ + static_cast<uint64_t>(size);
    // Writing past the end grows the vector; a gap left by an earlier seek beyond the end is
    // zero-filled by resize.
    if (end > m.bytes_.size())
        m.bytes_.resize(end);
    std::memcpy(m.bytes_.data() + m.position_, buffer, static_cast<size_t>(size));
    m.position_ = end;
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryTiff& m = self(handle);
    if (whence == SEEK_CUR)
        offset += m.position_;
    else if (whence == SEEK_END)
        offset += m.bytes_.size();
    // There is no range check: the position may go past the end, which reads then treat as empty.
    m.position_ = offset;
    return offset;
}

int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t handle) {
    return self(handle).bytes_.size();
}
// Answering 0 refuses memory mapping, so libtiff reads through readProc.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}

struct Closer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

void quiet(const char*, const char*, va_list) {}

} // namespace

TIFF* MemoryTiff::open(const char* mode) {
    // The handlers are process-wide, so libtiff stays silent for every later call too, not only
    // for this file.
    TIFFSetWarningHandler(quiet);
    TIFFSetErrorHandler(quiet);
    if (mode[0] == 'w')
        bytes_.clear();
    position_ = 0;
    return TIFFClientOpen("memory", mode, this, readProc, writeProc, seekProc, closeProc, sizeProc,
                          mapProc, unmapProc);
}

void setLzwTags(TIFF* tiff, const StripLayout& layout, uint32_t imageRows, uint32_t rowsPerStrip) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, imageRows);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 layout.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, layout.predictor ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
}

std::vector<uint8_t> libtiffEncodeStrip(const StripLayout& layout,
                                        const std::vector<uint8_t>& pixels) {
    MemoryTiff file;
    {
        std::unique_ptr<TIFF, Closer> out(file.open("w"));
        if (!out)
            throw std::runtime_error("libtiff cannot open a memory TIFF");
        // Rows per strip equal the image rows, so strip 0 holds the whole image.
        setLzwTags(out.get(), layout, layout.rows, layout.rows);
        std::vector<uint8_t> copy = pixels; // older libtiff difference in place
        if (TIFFWriteEncodedStrip(out.get(), 0, copy.data(), static_cast<tmsize_t>(copy.size())) <
            0)
            throw std::runtime_error("libtiff cannot write the strip");
    }
    // The scope above has closed the writer, making libtiff flush the strip and directory into
    // bytes_ before this reopen reads them.
    std::unique_ptr<TIFF, Closer> in(file.open("r"));
    if (!in)
        throw std::runtime_error("libtiff cannot reopen its memory TIFF");
    // The stored byte count of strip 0 is the size of the compressed data.
    const tmsize_t size = static_cast<tmsize_t>(TIFFGetStrileByteCount(in.get(), 0));
    std::vector<uint8_t> raw(static_cast<size_t>(size));
    if (size > 0 && TIFFReadRawStrip(in.get(), 0, raw.data(), size) != size)
        throw std::runtime_error("libtiff cannot read its raw strip");
    return raw;
}

std::optional<std::vector<uint8_t>> libtiffDecodeStrip(const StripLayout& layout,
                                                       const std::vector<uint8_t>& raw) {
    MemoryTiff file;
    {
        std::unique_ptr<TIFF, Closer> out(file.open("w"));
        if (!out)
            throw std::runtime_error("libtiff cannot open a memory TIFF");
        setLzwTags(out.get(), layout, layout.rows, layout.rows);
        std::vector<uint8_t> copy = raw;
        if (TIFFWriteRawStrip(out.get(), 0, copy.data(), static_cast<tmsize_t>(copy.size())) < 0)
            throw std::runtime_error("libtiff cannot write the raw strip");
    }
    std::unique_ptr<TIFF, Closer> in(file.open("r"));
    if (!in)
        throw std::runtime_error("libtiff cannot reopen its memory TIFF");
    // TIFFStripSize gives the decoded size the layout calls for, e.g. width 10, 3 samples, 8 bits
    // and 4 rows give 120 bytes; anything short of it counts as a decoding error.
    const tmsize_t size = TIFFStripSize(in.get());
    std::vector<uint8_t> pixels(static_cast<size_t>(size));
    if (TIFFReadEncodedStrip(in.get(), 0, pixels.data(), size) != size)
        return std::nullopt;
    return pixels;
}

} // namespace lzwtest
