#pragma once

#include "lzw_code_writer.h"
#include "px_codec_interface.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pxlzw {

// Compresses rows into LZW codes, most-significant bit first, for the
// variants of kLzwVariants that have an encoder. For TIFF LZW the output is
// the one the common TIFF writers produce: the table is cleared when it
// reaches its last code or when the compression ratio, checked every 10000
// input bytes, stops improving; the END code has the width the decoder
// expects, and the final partly filled byte is part of the output.
//
// The output never runs past the buffer given to setData: when it is full,
// processRow and end answer 0, and so does every later call until the next
// begin. The buffer's last byte is kept free, so that a successful end
// always answers at least 1 byte left.
class LzwEncoder final : public PxCodecInterface {
public:
    explicit LzwEncoder(unsigned variant);
    ~LzwEncoder() override;

    void begin(int widthPixels, int bitsPerPixel) override;
    int processRow(uint8_t* row) override;
    int end() override;
    void setData(uint8_t* data, int bytes) override;
    int byteCount() override;
    const char* name() override;
    int isDecoder() override;
    int maxOutputSize(int n) override;
    int extra9(int) override;
    PxCodecInterface* clone() override;

private:
    enum class State { Idle, Running, Ended, Failed };

    bool encode(const uint8_t* bytes, size_t count);
    bool put(unsigned code); // at the current width
    void clearTable();
    bool restartTable();
    unsigned firstMaxCode() const;
    unsigned maxCodeForWidth(unsigned width) const;

    unsigned variant_;
    uint32_t flags_;
    State state_ = State::Idle;
    size_t rowLength_ = 0;
    size_t pixelBytes_ = 0;
    struct Table;
    std::unique_ptr<Table> table_;       // the string table
    std::unique_ptr<uint8_t[]> scratch_; // the differenced row for the predictor
    size_t scratchSize_ = 0;

    size_t capacity_ = 0;
    CodeWriter writer_; // usable: the capacity less the byte kept free

    unsigned nextCode_ = 0;
    int prefix_ = -1; // code of the string matched so far, -1 before the first byte
    unsigned codeWidth_ = 0;
    unsigned maxCode_ = 0; // the width grows when the next code exceeds it

    // Compression ratio check, as the TIFF writers do it.
    int64_t inCount_ = 0;  // bytes since the last clear
    int64_t outCount_ = 0; // bits since the last clear
    int64_t checkpoint_ = 0;
    int64_t ratio_ = 0;
};

} // namespace pxlzw
