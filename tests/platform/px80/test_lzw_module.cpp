// A small LZW decoder module standing in for the product's codec in tests.
// Variants by index: 0 "TIFF LZW", 1 "TIFF LZW PREDICTOR", 2 "LZW",
// 3 "LZW LSB-TO-MSB". It decodes the whole input at the first row and then
// hands rows out; written from the TIFF description of LZW.

#include "px_codec_interface.h"
#include "px_module_exports.h"
#include "px_no_throw.h"

#include <cstring>
#include <vector>

namespace {

const char* const kNames[] = {"TIFF LZW", "TIFF LZW PREDICTOR", "LZW", "LZW LSB-TO-MSB"};

class TestDecoder final : public PxCodecInterface {
public:
    explicit TestDecoder(unsigned variant) : variant_(variant) {}

    // Rounds bits up to whole bytes. For example, 10 pixels of 1 bit make 10 bits, so rowBytes_ is
    // 2; pixelBytes_ is 3 for 24 bits and 1 for any depth up to 8. Clearing decoded_ and done_
    // makes the next processRow decode the input afresh.
    void begin(int widthPixels, int bitsPerPixel) override {
        rowBytes_ = (size_t(widthPixels) * size_t(bitsPerPixel) + 7) / 8;
        pixelBytes_ = size_t(bitsPerPixel + 7) / 8;
        decoded_.clear();
        done_ = false;
        next_ = 0;
    }
    int processRow(uint8_t* row) override {
        // The whole input is decoded on the first row call, so setData must come before it and its
        // buffer must still hold the data then; later calls only copy out of decoded_.
        if (!done_) {
            decodeAll();
            done_ = true;
        }
        // next_ never passes decoded_.size(), so the difference cannot wrap; a trailing part
        // shorter than a row is never handed out, and the call answers 0.
        if (decoded_.size() - next_ < rowBytes_)
            return 0;
        std::memcpy(row, &decoded_[next_], rowBytes_);
        next_ += rowBytes_;
        // Variant 1 undoes horizontal differencing: each byte adds the byte one pixel earlier, so
        // with pixelBytes_ 1 the bytes 10, 2, 3 become 10, 12, 15.
        if (variant_ == 1)
            for (size_t i = pixelBytes_; i < rowBytes_; ++i)
                row[i] = uint8_t(row[i] + row[i - pixelBytes_]);
        return 1;
    }
    int end() override { return 1; }
    void setData(uint8_t* data, int bytes) override {
        data_ = data;
        size_ = size_t(bytes);
    }
    int byteCount() override { return int(size_); }
    const char* name() override { return kNames[variant_]; }
    int isDecoder() override { return 1; }
    int maxOutputSize(int) override { return 0; }
    int extra9(int) override { return 1; }
    PxCodecInterface* clone() override { return pxNewOrNull<TestDecoder>(variant_); }

private:
    // Reads width bits starting at bit and advances bit past them. When fewer bits remain it
    // answers 257, the end code, so running out of input ends decoding the way an end code does.
    // Variant 3 takes bits from the low end of each byte and puts the first one in the code's low
    // bit; the other variants take the high bit first and shift it up.
    int readCode(size_t& bit, int width) const {
        if (bit + size_t(width) > size_ * 8)
            return 257;
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit) {
            const int b = variant_ == 3 ? (data_[bit / 8] >> (bit % 8)) & 1
                                        : (data_[bit / 8] >> (7 - bit % 8)) & 1;
            code = variant_ == 3 ? code | (b << i) : (code << 1) | b;
        }
        return code;
    }

    // The table holds the 256 single bytes, then two empty entries standing for codes 256 (clear)
    // and 257 (end), so the first string added gets code 258.
    void decodeAll() {
        std::vector<std::vector<uint8_t>> table;
        const bool early = variant_ < 2;
        size_t bit = 0;
        int width = 9, previous = -1;
        auto reset = [&] {
            table.assign(258, {});
            for (int i = 0; i < 256; ++i)
                table[i] = {uint8_t(i)};
            width = 9;
            previous = -1;
        };
        reset();
        for (;;) {
            const int code = readCode(bit, width);
            if (code == 257)
                return;
            if (code == 256) {
                reset();
                continue;
            }
            std::vector<uint8_t> entry;
            if (code < int(table.size()) && code != 256 && code != 257) {
                entry = table[code];
                // The first code after a reset adds no entry, because there is no previous string
                // to extend.
                if (previous >= 0) {
                    auto added = table[previous];
                    added.push_back(entry[0]);
                    table.push_back(added);
                }
            } else if (code == int(table.size()) && previous >= 0) {
                // A code one past the table is the string being defined by this very step: the
                // previous string plus its own first byte.
                entry = table[previous];
                entry.push_back(entry[0]);
                table.push_back(entry);
            } else {
                return; // damaged data
            }
            decoded_.insert(decoded_.end(), entry.begin(), entry.end());
            previous = code;
            // The TIFF variants switch width one code early: at width 9 the width grows when the
            // table reaches 511 entries rather than 512. The width stops growing at 12.
            const size_t limit = (size_t(1) << width) - (early ? 1 : 0);
            if (table.size() >= limit && width < 12)
                ++width;
        }
    }

    unsigned variant_;
    size_t rowBytes_ = 0, pixelBytes_ = 1;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::vector<uint8_t> decoded_;
    size_t next_ = 0;
    bool done_ = false;
};

} // namespace

const char* moduleIdentify(int index) {
    return index == 0 ? kPxCodecServiceKind : index == 1 ? "PX Image Decoder" : nullptr;
}

PxCodecInterface* newPxCodecInterface(int kind, unsigned variant) {
    if (kind != 1 || variant > 3)
        return nullptr;
    return pxNewOrNull<TestDecoder>(variant);
}
