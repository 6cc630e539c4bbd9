/*
 * Decodes LZW strips and tiles by having libtiff read only the raw bytes and passing those bytes
 * to codec modules obtained from pxRep. The constructor fetches a decoder for the modern form,
 * with or without the predictor, and one for the old-style form. begin picks between them for each
 * strip or tile from its first two bytes. For old-style data with predictor 2, the differencing is
 * undone here after each row. stripRow keeps one strip's decoder running, so rows read in order
 * continue from where they stopped, and an earlier row or another strip reloads.
 */
#include "tiff_lzw.h"

#include "px_codec_interface.h"
#include "px_format.h"
#include "px_repository.h"

#include <climits>

namespace {

std::shared_ptr<PxCodecInterface> decoderNamed(const char* name) {
    // Without a repository no decoder exists, and ready() can then be false.
    return pxRep ? pxRep->newDecoder(name) : nullptr;
}

void undoPredictor(uint8_t* row, uint32_t rowBytes, int bitsPerPixel) {
    // step is bytes per pixel rounded up, so 24 bits gives 3 and each byte gains the byte three
    // before it; 8 bits or fewer gives 1, and a step of 0 leaves the row unchanged.
    const uint32_t step = static_cast<uint32_t>(bitsPerPixel + 7) / 8;
    for (uint32_t i = step; step > 0 && i < rowBytes; ++i)
        row[i] = static_cast<uint8_t>(row[i] + row[i - step]);
}

} // namespace

TiffLzwDecoder::TiffLzwDecoder(TIFF* tif, uint64_t fileSize, bool predictor, int bitsPerPixel,
                               bool reverseBits)
    : tif_(tif), fileSize_(fileSize), predictor_(predictor), bitsPerPixel_(bitsPerPixel),
      reverseBits_(reverseBits) {
    modern_ = decoderNamed(predictor ? "TIFF LZW PREDICTOR" : "TIFF LZW");
    oldStyle_ = decoderNamed("LZW LSB-TO-MSB");
    ready_ = modern_ || oldStyle_;
}

TiffLzwDecoder::~TiffLzwDecoder() = default;

bool TiffLzwDecoder::loadRaw(uint32_t strile, bool tiled) {
    int err = 0;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(tif_, strile, &err);
    const uint64_t count = TIFFGetStrileByteCountWithErr(tif_, strile, &err);
    // The strip or tile is refused when its location cannot be read, when it is empty, when it
    // does not fit an int for the codec, when it lies past the file's end or when it exceeds the
    // memory budget.
    if (err || count == 0 || count > INT_MAX || offset > fileSize_ || count > fileSize_ - offset ||
        count > pxMemoryBudget())
        return false;
    raw_.resize(count);
    const tmsize_t n = tiled ? TIFFReadRawTile(tif_, strile, raw_.data(), tmsize_t(count))
                             : TIFFReadRawStrip(tif_, strile, raw_.data(), tmsize_t(count));
    if (n != tmsize_t(count))
        return false;
    if (reverseBits_)
        TIFFReverseBits(raw_.data(), tmsize_t(count));
    return true;
}

PxCodecInterface* TiffLzwDecoder::begin(uint32_t width) {
    // Old-style data is recognised by a first byte of 0 and a set low bit in the second byte;
    // fewer than 2 bytes counts as modern.
    const bool old = raw_.size() >= 2 && raw_[0] == 0 && (raw_[1] & 1);
    active_ = old ? oldStyle_.get() : modern_.get();
    hostPredictor_ = old && predictor_;
    if (!active_)
        return nullptr;
    active_->begin(static_cast<int>(width), bitsPerPixel_);
    active_->setData(raw_.data(), static_cast<int>(raw_.size()));
    return active_;
}

bool TiffLzwDecoder::decodeRow(uint8_t* row, uint32_t rowBytes) {
    if (!active_->processRow(row))
        return false;
    if (hostPredictor_)
        undoPredictor(row, rowBytes, bitsPerPixel_);
    return true;
}

bool TiffLzwDecoder::stripRow(uint32_t y, uint32_t width, uint32_t rowsPerStrip, uint8_t* row) {
    const uint32_t strip = y / rowsPerStrip;
    const uint32_t first = strip * rowsPerStrip;
    const auto rowBytes = static_cast<uint32_t>((uint64_t(width) * bitsPerPixel_ + 7) / 8);
    // first + nextRow_ is the next row the running decoder would give, so a y below it needs the
    // strip decoded again from the start.
    if (stripLoaded_ != strip || y < first + nextRow_ || !active_) {
        stripLoaded_ = -1;
        if (!loadRaw(strip, false) || !begin(width))
            return false;
        stripLoaded_ = strip;
        nextRow_ = 0;
    }
    // Rows before y in the strip are decoded into the same buffer.
    while (first + nextRow_ <= y) {
        if (!decodeRow(row, rowBytes)) {
            stripLoaded_ = -1;
            return false;
        }
        ++nextRow_;
    }
    return true;
}

bool TiffLzwDecoder::tile(uint32_t index, uint32_t tileWidth, uint32_t rows, uint8_t* out) {
    // The tile reuses the active decoder, so the strip state is dropped and the next stripRow
    // reloads.
    stripLoaded_ = -1;
    if (!loadRaw(index, true) || !begin(tileWidth))
        return false;
    const auto rowBytes = static_cast<uint32_t>((uint64_t(tileWidth) * bitsPerPixel_ + 7) / 8);
    for (uint32_t r = 0; r < rows; ++r)
        if (!decodeRow(out + uint64_t(r) * rowBytes, rowBytes))
            return false;
    return true;
}
