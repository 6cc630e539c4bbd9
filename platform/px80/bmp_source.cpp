/*
 * Serves the pixels of an uncompressed BMP file one stored row at a time. init checks the headers,
 * loads any palette and fills format_. readRows maps each image row to its stored row, reads it
 * into row_ with pread and converts it through toLayout, so no more than one stored row is held.
 */
#include "bmp_source.h"

#include "byte_order.h"
#include "px_attributes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using pw::loadValue;

// Uncompressed Windows bitmaps: 1, 4 and 8 bits through a palette, 24 and
// 32 bits as RGB; rows stored bottom-up (or top-down for a negative
// height), each padded to four bytes.
class BmpSource final : public ImageSource {
public:
    ~BmpSource() override {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool init(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0)
            return false;
        const auto fileSize = uint64_t(st.st_size);
        uint8_t h[54] = {};
        // Reads the 14-byte file header and the first 40 bytes of the info header in one call, so
        // a shorter file fails here.
        if (::pread(fd_, h, sizeof h, 0) != ssize_t(sizeof h) || h[0] != 'B' || h[1] != 'M')
            return false;
        const uint32_t dataOffset = loadValue<uint32_t>(h + 10),
                       infoSize = loadValue<uint32_t>(h + 14);
        if (infoSize != 40 && infoSize != 108 && infoSize != 124)
            return false;
        const auto width = loadValue<int32_t>(h + 18), height = loadValue<int32_t>(h + 22);
        bits_ = loadValue<uint16_t>(h + 28);
        const uint32_t compression = loadValue<uint32_t>(h + 30);
        uint32_t colours = loadValue<uint32_t>(h + 46);
        // Only one plane is accepted, and INT32_MIN is refused because its absolute value does not
        // fit in int32_t.
        if (loadValue<uint16_t>(h + 26) != 1 || width <= 0 || height == 0 || height == INT32_MIN)
            return false;
        uint32_t masks[3] = {0, 0, 0};
        // Bit-field 32-bit files are accepted only when their masks give each channel its own byte
        // in the same order as plain 32-bit rows, so toLayout reads both the same way. Any other
        // compression fails.
        if (compression == 3 && bits_ == 32) {
            uint8_t m[12];
            if (::pread(fd_, m, 12, 54) != 12)
                return false;
            for (int i = 0; i < 3; ++i)
                masks[i] = loadValue<uint32_t>(m + 4 * i);
            if (masks[0] != 0xFF0000 || masks[1] != 0xFF00 || masks[2] != 0xFF)
                return false;
        } else if (compression != 0) {
            return false;
        }
        topDown_ = height < 0;
        format_.size = {width, std::abs(height)};
        // Stored rows are padded to whole 32-bit words: 10 pixels of 24 bits need 30 bytes and
        // take (240 + 31) / 32 * 4 = 32.
        stride_ = (uint64_t(width) * bits_ + 31) / 32 * 4;
        const uint64_t dataBytes = stride_ * uint64_t(format_.size.height);
        // The check subtracts rather than adds, so a large offset plus data size cannot wrap past
        // the file size.
        if (dataOffset > fileSize || dataBytes > fileSize - dataOffset)
            return false;
        dataOffset_ = dataOffset;
        if (bits_ == 24 || bits_ == 32) {
            format_.pixelType = 3;
            format_.colorSpaceId = 4;
        } else if (bits_ == 1 || bits_ == 4 || bits_ == 8) {
            // A count of zero, or more than the depth allows, means the full table: 16 entries for
            // 4 bits.
            if (colours == 0 || colours > (1u << bits_))
                colours = 1u << bits_;
            std::vector<uint8_t> quads(colours * 4);
            const uint64_t at = 14 + uint64_t(infoSize);
            if (at + quads.size() > dataOffset ||
                ::pread(fd_, quads.data(), quads.size(), off_t(at)) != ssize_t(quads.size()))
                return false;
            // Unused entries of the 256-entry palette stay zero. Each file entry has four bytes;
            // the first three are taken in reverse order and the fourth is skipped.
            format_.palette.assign(256 * 3, 0);
            for (uint32_t i = 0; i < colours; ++i)
                for (int c = 0; c < 3; ++c)
                    format_.palette[3 * i + c] = quads[4 * i + 2 - c];
            mapPalette(colours);
        } else {
            return false;
        }
        row_.resize(stride_);
        return format_.plausible() &&
               pxBudgetedBytes(std::max(format_.rowBytes(), stride_), kPxTileSide);
    }

    const char* formatName() const override { return "BMP"; }
    const char* encodingName() const override { return "UNCOMPRESSED"; }
    int getAttribute(int id, void* value) override {
        if (id == Compression) {
            putPointerAttribute(value, encodingName());
            return 1;
        }
        return answerLayoutAttribute(format_, id, value);
    }

    // Rows are counted from the top: in a bottom-up file of height 100, row 0 is stored row 99. A
    // short read fails the whole call, even after earlier rows were written to out.
    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        for (int32_t i = 0; i < count; ++i) {
            const int64_t stored = topDown_ ? y + i : format_.size.height - 1 - (y + i);
            const off_t at = off_t(dataOffset_ + uint64_t(stored) * stride_);
            if (::pread(fd_, row_.data(), stride_, at) != ssize_t(stride_))
                return false;
            toLayout(out + uint64_t(i) * format_.rowBytes());
        }
        return true;
    }

private:
    // Black-and-white palettes of one bit are bitonal data; the rest index.
    void mapPalette(uint32_t colours) {
        const auto& p = format_.palette;
        auto isGrey = [&](int i, uint8_t v) {
            return p[3 * i] == v && p[3 * i + 1] == v && p[3 * i + 2] == v;
        };
        // Only a one-bit, two-entry palette of pure black and pure white becomes bitonal; a grey
        // 8-bit palette stays indexed. The entry that is black sets the photometric value, and the
        // palette is dropped.
        if (bits_ == 1 && colours == 2 &&
            ((isGrey(0, 0) && isGrey(1, 255)) || (isGrey(0, 255) && isGrey(1, 0)))) {
            format_.pixelType = 1;
            format_.colorSpaceId = 1;
            format_.photometric = isGrey(0, 0) ? kPhotometricBlackIsZero : kPhotometricWhiteIsZero;
            format_.palette.clear();
            return;
        }
        format_.pixelType = 2;
        format_.colorSpaceId = 2;
    }

    void toLayout(uint8_t* out) const {
        const int32_t width = format_.size.width;
        // Bitonal rows are copied as stored, then the bits after the last pixel are cleared: for
        // width 10, out[1] is masked with the low byte of 0xFF00 >> 2, keeping its top two bits.
        if (format_.pixelType.code() == 1) {
            std::memcpy(out, row_.data(), format_.rowBytes());
            if (width % 8)
                out[width / 8] &= uint8_t(0xFF00 >> (width % 8));
        } else if (bits_ <= 8) {
            // Indices are unpacked high bits first, one byte per pixel: with 4 bits, pixel 2 is
            // byte 1 shifted by 8 - 4 * 1 = 4, and pixel 3 is byte 1 shifted by 0.
            const unsigned perByte = 8 / bits_, mask = (1u << bits_) - 1;
            for (int32_t x = 0; x < width; ++x)
                out[x] = uint8_t(row_[x / perByte] >> (8 - bits_ * (x % perByte + 1)) & mask);
        } else {
            // A stored pixel has three or four bytes; the first three are written in reverse order
            // and a fourth is dropped.
            const int step = bits_ / 8;
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = row_[size_t(x) * step + 2 - c];
        }
    }

    int fd_ = -1;
    uint16_t bits_ = 0;
    bool topDown_ = false;
    uint64_t stride_ = 0, dataOffset_ = 0;
    std::vector<uint8_t> row_;
};

} // namespace

// On a failed init the source is released here, and its destructor closes the descriptor.
std::shared_ptr<ImageSource> openBmpSource(const std::string& path) {
    auto source = std::make_shared<BmpSource>();
    return source->init(path) ? source : nullptr;
}
