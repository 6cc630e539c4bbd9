#include "ecw_file_reader.h"

#include "ecw_address.h"
#include "px_attributes.h"
#include "px_no_throw.h"
#include "px_stream.h"
#include "px_tiled_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ecw {

namespace {

constexpr uint64_t kTile = kPxTileSide;

// Pixels per unit of a cell size; 0 when the size gives none.
double pixelsPerUnit(double unitsPerPixel, double cellSize) {
    const double resolution = unitsPerPixel / std::fabs(cellSize);
    return std::isfinite(resolution) && resolution > 0 ? resolution : 0;
}

uint32_t load32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

void store32(uint8_t* bytes, uint32_t value) {
    std::memcpy(bytes, &value, 4);
}

// Pixel i of three bytes at from to four bytes at to.
void expandPixel(const uint8_t* from, uint8_t* to, uint32_t i) {
    const uint8_t* in = from + 3 * uint64_t(i);
    const uint8_t r = in[0], g = in[1], b = in[2];
    uint8_t* out = to + 4 * uint64_t(i);
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = 0;
}

// Three bytes a pixel to four, the fourth 0, from the right: into another
// buffer, or in place (from == to). Each step loads its bytes before it
// stores, and stores only at or right of what it loaded, so nothing still
// to be read is overwritten.
void expandRgb(const uint8_t* from, uint8_t* to, uint32_t width) {
    uint32_t i = width;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i % 4 != 0; --i)
            expandPixel(from, to, i - 1);
        // Four pixels at a time: r0 g0 b0 r1 | g1 b1 r2 g2 | b2 r3 g3 b3.
        for (; i > 0; i -= 4) {
            const uint8_t* in = from + 3 * uint64_t(i - 4);
            const uint32_t a = load32(in), b = load32(in + 4), c = load32(in + 8);
            uint8_t* out = to + 4 * uint64_t(i - 4);
            store32(out + 12, c >> 8);
            store32(out + 8, (b >> 16) | ((c & 0xFF) << 16));
            store32(out + 4, (a >> 24) | ((b & 0xFFFF) << 8));
            store32(out, a & 0xFFFFFF);
        }
    }
    for (; i > 0; --i)
        expandPixel(from, to, i - 1);
}

#if defined(__x86_64__)
// Into another buffer, sixteen bytes at a time with a byte shuffle.
__attribute__((target("ssse3"))) void expandRgbShuffled(const uint8_t* from, uint8_t* to,
                                                        uint32_t width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    uint32_t i = 0;
    // Each load reads 16 bytes for 12: stop while 16 remain.
    for (; uint64_t(i) * 3 + 16 <= uint64_t(width) * 3; i += 4) {
        const __m128i in =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * uint64_t(i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * uint64_t(i)),
                         _mm_shuffle_epi8(in, spread));
    }
    for (; i < width; ++i)
        expandPixel(from, to, i);
}
#endif

// Three bytes a pixel to four, the fourth 0, into another buffer.
void expandRgbInto(const uint8_t* from, uint8_t* to, uint32_t width) {
#if defined(__x86_64__)
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    if (shuffle) {
        expandRgbShuffled(from, to, width);
        return;
    }
#endif
    expandRgb(from, to, width);
}

} // namespace

EcwFileReader::~EcwFileReader() {
    close();
}

int EcwFileReader::open(int mode) {
    return pxNoThrow(
        [&] {
            if (mode != 0 || !stream_ || !stream_->path())
                return 0;
            path_ = viewPathFor(stream_->path());
            if (!view_.open(path_))
                return 0;
            const NcsFileInfo& info = view_.info();
            if (info.nBands == 0 || info.nSizeX == 0 || info.nSizeY == 0) {
                view_.close();
                return 0;
            }
            bitsPerSample_ = 8;
            // Two bands are read as one; more than three as the first three.
            bandCount_ = info.nBands < 3 ? 1 : 3;
            bytesPerPixel_ = bandCount_ == 1 ? 1 : 4;
            bands_.clear();
            for (int32_t b = 0; b < bandCount_; ++b)
                bands_.push_back(uint32_t(b));
            // Pixels per centimetre for metres, per inch for feet.
            double unitsPerPixel = 1;
            resolutionUnit_ = 1;
            if (info.eCellSizeUnits == NcsCellUnitsMeters) {
                unitsPerPixel = 0.01;
                resolutionUnit_ = 3;
            } else if (info.eCellSizeUnits == NcsCellUnitsFeet) {
                unitsPerPixel = 1.0 / 12.0;
                resolutionUnit_ = 2;
            }
            xResolution_ = float(pixelsPerUnit(unitsPerPixel, info.fCellIncrementX));
            yResolution_ = float(pixelsPerUnit(unitsPerPixel, info.fCellIncrementY));
            return 1;
        },
        0);
}

void EcwFileReader::close() {
    dropStrip();
    view_.close();
    bands_.clear();
}

int EcwFileReader::beginAccess() {
    return pxNoThrow([&] { return stream_ ? stream_->beginAccess() : 0; }, 0);
}

void EcwFileReader::endAccess() {
    pxNoThrow(
        [&] {
            if (stream_)
                stream_->endAccess();
            return 0;
        },
        0);
}

bool EcwFileReader::resize(int32_t requestedWidth) {
    if (!view_.isOpen())
        return false;
    const auto output = outputFor(view_.info().nSizeX, view_.info().nSizeY, requestedWidth);
    if (!output)
        return false;
    output_ = *output;
    tileByteCounts_.reset(int64_t(output->tilesAcross) * output->tilesDown,
                          int32_t(bytesPerPixel_ * kTile * kTile));
    dropStrip();
    return true;
}

int EcwFileReader::setAttribute(int id, const void* value) {
    return pxNoThrow(
        [&] {
            if (id != ImageWidth || !value)
                return 0;
            return resize(static_cast<const PxAttributeValue*>(value)->integer) ? 1 : 0;
        },
        0);
}

int EcwFileReader::getAttribute(int id, void* value) {
    return pxNoThrow(
        [&] {
            if (!value)
                return 0;
            auto& slot = *static_cast<PxAttributeValue*>(value);
            PxTiledImage image;
            image.width = int32_t(output_.width);
            image.height = int32_t(output_.height);
            image.bitsPerSample = bitsPerSample_;
            // The samples of a tile pixel: with three colours, four.
            image.samplesPerPixel = bytesPerPixel_;
            image.tileByteCounts = id == StripByteCounts ? tileByteCounts_.data() : nullptr;
            const int answered = pxAnswerTiledAttribute(id, slot, image);
            if (answered >= 0)
                return answered;
            switch (id) {
            case XResolution:
                slot.real = xResolution_;
                return 1;
            case YResolution:
                slot.real = yResolution_;
                return 1;
            case ResolutionUnit:
                slot.integer = resolutionUnit_;
                return 1;
            default:
                return 0;
            }
        },
        0);
}

bool EcwFileReader::setView(const EcwWindow& window) {
    gridView_ = false;
    return NCScbmSetFileView(view_.view(), uint32_t(bandCount_), bands_.data(), window.left,
                             window.top, window.right, window.bottom, window.width,
                             window.height) == NcsSuccess;
}

bool EcwFileReader::readLine(uint8_t* line, uint32_t width, bool packed) {
    if (bytesPerPixel_ == 1)
        return NCScbmReadViewLineBIL(view_.view(), &line) == NcsSuccess;
    if (NCScbmReadViewLineRGB(view_.view(), line) != NcsSuccess)
        return false;
    if (!packed)
        expandRgb(line, line, width);
    return true;
}

bool EcwFileReader::readLines(uint8_t* out, uint64_t stride, uint32_t width, uint32_t lines,
                              bool packed) {
    const uint64_t lineBytes = uint64_t(width) * (packed ? stripPixelBytes() : bytesPerPixel_);
    for (uint32_t y = 0; y < kTile; ++y) {
        uint8_t* line = out + y * stride;
        if (y >= lines) {
            std::memset(line, 0, stride);
            continue;
        }
        if (!readLine(line, width, packed))
            return false;
        std::memset(line + lineBytes, 0, stride - lineBytes);
    }
    return true;
}

uint64_t EcwFileReader::stripBytes() const {
    return uint64_t(output_.tilesAcross) * kTile * kTile * uint64_t(stripPixelBytes());
}

bool EcwFileReader::readAlone(int32_t row, int32_t column, uint8_t* out) {
    const EcwWindow window = windowOf(output_, row, column, column);
    return setView(window) &&
           readLines(out, kTile * bytesPerPixel_, window.width, window.height, false);
}

// The whole width in one window: the decoder resamples the row with the
// ratio and origin of the whole output, so every tile's pixels are the ones
// the output grid gives them, whichever tile is asked for first. Down, a
// whole-grid view reads on from the row before when it can.
bool EcwFileReader::readRow(int32_t row, uint8_t* out, uint64_t stride) {
    const auto grid = wholeGridWindow(output_, row);
    const EcwWindow window = grid ? *grid : windowOf(output_, row, 0, output_.tilesAcross - 1);
    const uint32_t first = uint32_t(kTile * row);
    const uint32_t lines = std::min<uint32_t>(uint32_t(kTile), output_.height - first);
    // Unless a new view would start nearer the row.
    const bool readOn = grid && gridView_ && nextLine_ >= window.firstLine && nextLine_ <= first;
    if (!readOn) {
        if (!setView(window))
            return false;
        nextLine_ = window.firstLine;
    }
    gridView_ = false;
    for (; nextLine_ < first; ++nextLine_)
        if (!readLine(out, output_.width, true))
            return false;
    if (!readLines(out, stride, output_.width, lines, true))
        return false;
    nextLine_ = first + lines;
    gridView_ = grid.has_value();
    return true;
}

bool EcwFileReader::holdRow(int32_t row) {
    if (stripRow_ == row)
        return true;
    stripRow_ = -1;
    if (!strip_)
        strip_.reset(new (std::nothrow) uint8_t[stripBytes()]);
    if (!strip_ || !readRow(row, strip_.get(), stripBytes() / kTile))
        return false;
    stripRow_ = row;
    return true;
}

void EcwFileReader::copyTile(int32_t column, uint8_t* out) const {
    const uint64_t tileRow = kTile * stripPixelBytes();
    const uint64_t stride = stripBytes() / kTile;
    const uint8_t* from = strip_.get() + uint64_t(column) * tileRow;
    const uint64_t outRow = kTile * bytesPerPixel_;
    for (uint64_t y = 0; y < kTile; ++y) {
        if (bytesPerPixel_ == 1)
            std::memcpy(out + y * outRow, from + y * stride, outRow);
        else
            expandRgbInto(from + y * stride, out + y * outRow, kTile);
    }
}

void EcwFileReader::dropStrip() {
    strip_.reset();
    stripRow_ = -1;
    gridView_ = false;
}

int EcwFileReader::readTile(int tileIndex, void* buffer) {
    return pxNoThrow(
        [&] {
            const int64_t tiles = int64_t(output_.tilesAcross) * output_.tilesDown;
            if (!view_.isOpen() || !buffer || tileIndex < 0 || tileIndex >= tiles)
                return 0;
            const int32_t row = tileIndex / output_.tilesAcross;
            const int32_t column = tileIndex % output_.tilesAcross;
            auto* out = static_cast<uint8_t*>(buffer);
            if (stripBytes() > kMaxStripBytes)
                return readAlone(row, column, out) ? 1 : 0;
            if (!holdRow(row))
                return 0;
            copyTile(column, out);
            return 1;
        },
        0);
}

} // namespace ecw
