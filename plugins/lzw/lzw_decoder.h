#pragma once

#include "px_codec_interface.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pxlzw {

// Expands an LZW-compressed strip row by row, for every variant of
// kLzwVariants. A string that does not fit into the current row is held and
// delivered at the start of the next one.
//
// Damaged data never makes it read or write out of bounds: a code above the
// next free code, a string code before any literal, or the data running out
// ends the row with 0, and so does every later row until the next begin.
class LzwDecoder final : public PxCodecInterface {
public:
    explicit LzwDecoder(unsigned variant);
    ~LzwDecoder() override;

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

    struct Entry;
    struct Tables;

private:
    enum class State { Idle, Running, Finished };

    template <bool LsbFirst, bool EarlyChange> bool decodeInto(uint8_t* out, uint8_t* rowEnd);
    void resetTable();
    bool deliverPending(uint8_t*& out, uint8_t* rowEnd);
    // Holds a string that does not fit the rest of the row and delivers
    // what fits; answers the new end of the row's output.
    [[gnu::noinline]] uint8_t* holdString(Entry string, uint8_t* out, uint8_t* rowEnd);

    unsigned variant_;
    uint32_t flags_;
    State state_ = State::Idle;
    size_t rowLength_ = 0;
    size_t pixelBytes_ = 0;
    std::unique_ptr<Tables> tables_;

    const uint8_t* input_ = nullptr;
    size_t inputSize_ = 0;
    uint64_t bitPos_ = 0; // of the next code in the input

    unsigned nextCode_ = 0;
    unsigned codeWidth_ = 0;
    unsigned widthThreshold_ = 0; // the width grows when the next code exceeds it
    int previousCode_ = -1;       // -1 at the start and after CLEAR

    size_t pendingPos_ = 0; // bytes of the held string already delivered
    size_t pendingLength_ = 0;
};

} // namespace pxlzw
