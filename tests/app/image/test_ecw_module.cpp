// A file service for tests standing for an ECW reader: files that start
// with "TESTECW1", then little-endian 32-bit width and height, claimed only
// when the caller names the format "ECW". Pixels: one grey band, x + y.

#include "little_endian.h"
#include "plain_tile_reader.h"
#include "px_attributes.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "px_no_throw.h"
#include "px_stream.h"

#include <cstdint>
#include <cstring>

namespace {

// Reads the 16-byte header from the stream's start: 8 bytes of magic, then width and height.
// Values at or above 2^31 turn negative when cast and, like zero, are refused.
bool readSize(PxStream* stream, int32_t& width, int32_t& height) {
    unsigned char b[16];
    stream->seek(0, 0);
    if (stream->read(b, sizeof b) != sizeof b || std::memcmp(b, "TESTECW1", 8) != 0)
        return false;
    width = int32_t(loadLittleEndian32(b + 8));
    height = int32_t(loadLittleEndian32(b + 12));
    return width > 0 && height > 0;
}

class EcwReader final : public PxFileReader {
public:
    explicit EcwReader(PxStream* stream) : stream_(stream) {}

    // Only mode 0 opens. The header is checked at open, so a reader on a file that fails readSize
    // never opens.
    int open(int mode) override {
        return pxNoThrow(
            [&] { return mode == 0 && stream_->open(0) && readSize(stream_, width_, height_); }, 0);
    }
    void close() override { stream_->close(); }

    int getAttribute(int id, void* value) override {
        return answerPlainTileAttribute(id, *static_cast<PxAttributeValue*>(value), width_, height_,
                                        1);
    }

    // Each pixel is (x + y) truncated to 8 bits, so pixel (200, 100) is 300 - 256 = 44. Every tile
    // index is filled and reported read.
    int readTile(int index, void* buffer) override {
        fillPlainTile(index, width_, 1, buffer,
                      [](int64_t x, int64_t y, int) { return uint8_t(x + y); });
        return 1;
    }

private:
    PxStream* stream_;
    int32_t width_ = 0, height_ = 0;
};

class EcwAnalyzer final : public PxFileAnalyzer {
public:
    // The claim strength is 2 only when the caller names "ECW" and the header is valid. A null or
    // other format name gives 0 without reading the stream, which is why content alone never
    // selects this reader.
    int identify(PxStream* stream, const char* formatName) override {
        return pxNoThrow(
            [&] {
                int32_t w = 0, h = 0;
                return formatName && std::strcmp(formatName, "ECW") == 0 && readSize(stream, w, h)
                           ? 2
                           : 0;
            },
            0);
    }
    PxFileReader* createReader(PxStream* stream) override { return pxNewOrNull<EcwReader>(stream); }
    const char* formatName() override { return "ECW"; }
};

} // namespace

// Index 0 gives the service kind, 1 the display name, and any other index null.
const char* moduleIdentify(int index) {
    return index == 0 ? kPxFileServiceKind : index == 1 ? "Test ECW Reader" : nullptr;
}

PxFileAnalyzer* newPxFileAnalyzer() {
    return pxNewOrNull<EcwAnalyzer>();
}
