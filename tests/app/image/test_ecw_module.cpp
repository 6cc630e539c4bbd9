// A file service for tests standing for an ECW reader: files that start
// with "TESTECW1", then little-endian 32-bit width and height, claimed only
// when the caller names the format "ECW". Pixels: one grey band, x + y.

#include "px_attributes.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "px_no_throw.h"
#include "px_stream.h"

#include <cstdint>
#include <cstring>

namespace {

bool readSize(PxStream* stream, int32_t& width, int32_t& height) {
    unsigned char b[16];
    stream->seek(0, 0);
    if (stream->read(b, sizeof b) != sizeof b || std::memcmp(b, "TESTECW1", 8) != 0)
        return false;
    const auto le32 = [&](int at) {
        return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                       uint32_t(b[at + 3]) << 24);
    };
    width = le32(8);
    height = le32(12);
    return width > 0 && height > 0;
}

class EcwReader final : public PxFileReader {
public:
    explicit EcwReader(PxStream* stream) : stream_(stream) {}

    int open(int mode) override {
        return pxNoThrow(
            [&] { return mode == 0 && stream_->open(0) && readSize(stream_, width_, height_); }, 0);
    }
    void close() override { stream_->close(); }

    int getAttribute(int id, void* value) override {
        auto* slot = static_cast<PxAttributeValue*>(value);
        switch (id) {
        case ImageWidth:
            slot->integer = width_;
            return 1;
        case ImageLength:
            slot->integer = height_;
            return 1;
        case SamplesPerPixel:
            slot->integer = 1;
            return 1;
        case BitsPerSample:
            slot->integer = 8;
            return 1;
        case TileWidth:
        case TileLength:
            slot->integer = kPxTileSide;
            return 1;
        case Compression:
            slot->pointer = "UNCOMPRESSED";
            return 1;
        default:
            return 0;
        }
    }

    int readTile(int index, void* buffer) override {
        const int32_t across = (width_ + kPxTileSide - 1) / kPxTileSide;
        const int32_t x0 = index % across * kPxTileSide, y0 = index / across * kPxTileSide;
        auto* out = static_cast<uint8_t*>(buffer);
        for (int y = 0; y < kPxTileSide; ++y)
            for (int x = 0; x < kPxTileSide; ++x)
                *out++ = uint8_t(x0 + x + y0 + y);
        return 1;
    }

private:
    PxStream* stream_;
    int32_t width_ = 0, height_ = 0;
};

class EcwAnalyzer final : public PxFileAnalyzer {
public:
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

const char* moduleIdentify(int index) {
    return index == 0 ? kPxFileServiceKind : index == 1 ? "Test ECW Reader" : nullptr;
}

PxFileAnalyzer* newPxFileAnalyzer() {
    return pxNewOrNull<EcwAnalyzer>();
}
