#include "mg2_huffman_decoder.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_processCallbacks.h"

#include <algorithm>
#include <cstring>

namespace Quillmark {
namespace {

[[noreturn]] void failDecompression() {
    throw DataFormatException(lookupMessage(Message::decompressionError));
}

// Bits of a block's stream, most significant first, with the stuffing and
// marker rules of the format.
class BitReader {
public:
    BitReader(const uint8_t* data, std::size_t size, const MG2BlockState& state)
        : data_(data), size_(size), offset_(std::size_t(state.offset)), byte_(state.byte),
          bit_(state.bit) {}

    MG2BlockState state(int64_t position) const {
        return {int32_t(offset_), uint8_t(byte_), bit_, position};
    }

    uint32_t bit() {
        const uint32_t value = (byte_ >> (7 - bit_)) & 1u;
        if (++bit_ == 8)
            nextByte();
        return value;
    }

    uint32_t bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | bit();
        return value;
    }

    // On a marker or past the end of the bytes: every further bit is a one.
    bool exhausted() const { return byte_ == 0xFF && !stuffedByteFollows(); }

private:
    bool stuffedByteFollows() const { return offset_ < size_ && data_[offset_] == 0x00; }

    void nextByte() {
        bit_ = 0;
        if (byte_ == 0xFF) {
            if (!stuffedByteFollows())
                return; // stay on the marker's 0xFF
            ++offset_;
        }
        if (offset_ < size_) {
            byte_ = data_[offset_++];
        } else {
            byte_ = 0xFF; // the bytes ran out: read as a marker
        }
    }

    const uint8_t* data_;
    std::size_t size_;
    std::size_t offset_;
    uint32_t byte_;
    int32_t bit_;
};

// Symbols between two questions whether to stop.
constexpr int32_t kSymbolsPerInterruptTest = 65536;

// The number of extra bits after a symbol's code.
int extraBitsOf(int32_t symbol) {
    switch (symbol) {
    case 101:
    case 102:
    case 105:
        return 8;
    case 103:
    case 104:
    case 106:
        return 16;
    default:
        return 0;
    }
}

// What a symbol with its extra bits stands for: a run of zeros, or one
// coefficient.
struct SymbolMeaning {
    bool isRun;
    int64_t run;
    int32_t value;
};

SymbolMeaning meaningOf(int32_t symbol, uint32_t extra) {
    if (symbol <= 100)
        return {true, symbol, 0};
    switch (symbol) {
    case 101:
        return {false, 0, int32_t(extra)};
    case 102:
        return {false, 0, -int32_t(extra)};
    case 103:
        return {false, 0, int32_t(int16_t(uint16_t(extra)))};
    case 104:
        return {false, 0, -int32_t(int16_t(uint16_t(extra)))};
    case 105:
    case 106:
        return {true, int64_t(extra), 0};
    default:
        return {false, 0, symbol - 180};
    }
}

// The symbol of a leaf entry; no branch is a bit sequence that is no code.
int32_t leafSymbol(int16_t entry) {
    if (entry == MG2HuffmanDecoder::noBranch)
        failDecompression();
    return entry - MG2HuffmanDecoder::leafBase;
}

// The symbol that endless one-bits give, with its extra bits.
SymbolMeaning paddingMeaning(const MG2HuffmanDecoder& decoder) {
    int32_t node = 0;
    for (int32_t depth = 0; depth < MG2HuffmanDecoder::maxNodes; ++depth) {
        const int16_t entry = decoder.oneBranch(node);
        if (entry >= MG2HuffmanDecoder::leafBase) {
            const int32_t symbol = leafSymbol(entry);
            return meaningOf(symbol, (1u << extraBitsOf(symbol)) - 1);
        }
        node = entry;
    }
    failDecompression();
}

} // namespace

MG2HuffmanDecoder::MG2HuffmanDecoder(const std::array<uint8_t, 16>& counts, const uint8_t* symbols,
                                     std::size_t symbolCount) {
    zero_.fill(noBranch);
    one_.fill(noBranch);
    std::size_t codeCount = 0;
    for (uint8_t count : counts)
        codeCount += count;
    if (codeCount > 256 || symbolCount < codeCount || (codeCount > 0 && symbols == nullptr))
        failDecompression();

    // Canonical assignment: one more than the previous code, shifted left by
    // the difference on each length change.
    uint32_t code = 0;
    std::size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < counts[std::size_t(length - 1)]; ++i, ++k, ++code) {
            if (code >= (1u << length))
                failDecompression(); // the codes of this length overflow it
            int32_t node = 0;
            for (int b = length - 1; b > 0; --b) {
                int16_t& branch =
                    ((code >> b) & 1u) ? one_[std::size_t(node)] : zero_[std::size_t(node)];
                if (branch == noBranch) {
                    if (nodeCount_ == maxNodes)
                        failDecompression();
                    branch = int16_t(nodeCount_++);
                } else if (branch >= leafBase) {
                    failDecompression(); // a shorter code is a prefix of this one
                }
                node = branch;
            }
            int16_t& last = (code & 1u) ? one_[std::size_t(node)] : zero_[std::size_t(node)];
            if (last != noBranch)
                failDecompression();
            last = int16_t(leafBase + symbols[k]);
        }
        code <<= 1;
    }
}

bool decodeBlockPart(const MG2HuffmanDecoder& decoder, const uint8_t* data, std::size_t size,
                     const MG2BlockPart& part, const MG2BlockState* resume, int32_t* output,
                     MG2BlockState& state, QM_ProcessCallbacks* callbacks) {
    const int32_t outWidth = part.width();
    const int32_t outHeight = part.height();
    if (outWidth <= 0 || outHeight <= 0 || part.x0 < 0 || part.y0 < 0 ||
        part.x1 >= part.blockWidth || part.y1 >= part.blockHeight)
        throw InvalidArgumentException("block part outside the block");
    std::fill_n(output, std::size_t(outWidth) * std::size_t(outHeight), 0);

    MG2BlockState start;
    if (resume) {
        start = *resume;
        if (start.offset < 0 || std::size_t(start.offset) > size || start.bit < 0 ||
            start.bit > 7 || start.position < 0)
            throw InvalidArgumentException("block state outside the block");
    } else {
        if (size < 2 || data[0] != 0xFF || data[1] != 0xA3)
            throw DataFormatException(lookupMessage(Message::unexpectedMarker));
        if (size < 3 || (data[2] == 0xFF && (size < 4 || data[3] != 0x00)))
            return false; // the next marker follows at once: no data
        start = {3, data[2], 0, 0};
    }

    BitReader reader(data, size, start);
    const int64_t width = part.blockWidth;
    const int64_t blockSize = width * part.blockHeight;
    const int64_t last = int64_t(part.y1) * width + part.x1;
    int64_t position = start.position;
    int64_t row = position / width;
    int64_t column = position - row * width;

    const auto advance = [&](int64_t run) {
        position = std::min(position + run, blockSize);
        row = position / width;
        column = position - row * width;
    };
    const auto put = [&](int32_t value) {
        if (row >= part.y0 && row <= part.y1 && column >= part.x0 && column <= part.x1)
            output[(row - part.y0) * outWidth + (column - part.x0)] = value;
        ++position;
        if (++column == width) {
            column = 0;
            ++row;
        }
    };
    // The bytes are exhausted: the padding's symbol up to the end of the
    // wanted part, as decoding it over and over would give.
    const auto repeatPadding = [&] {
        const SymbolMeaning repeated = paddingMeaning(decoder);
        if (repeated.isRun) {
            if (repeated.run == 0)
                failDecompression(); // no progress, ever
            const int64_t runs = (last + 1 - position + repeated.run - 1) / repeated.run;
            advance(runs * repeated.run);
            return;
        }
        for (int64_t y = std::max<int64_t>(row, part.y0); y <= part.y1; ++y) {
            const int64_t from = std::max<int64_t>(y == row ? column : 0, part.x0);
            int32_t* out = output + (y - part.y0) * outWidth;
            for (int64_t x = from; x <= part.x1; ++x)
                out[x - part.x0] = repeated.value;
        }
        advance(last + 1 - position);
    };

    int32_t untilInterruptTest = kSymbolsPerInterruptTest;
    while (position <= last) {
        if (reader.exhausted()) {
            repeatPadding();
            break;
        }
        if (--untilInterruptTest == 0) {
            untilInterruptTest = kSymbolsPerInterruptTest;
            if (callbacks && callbacks->isInterrupted())
                throw Interrupt();
        }
        int32_t node = 0;
        int32_t symbol;
        for (;;) {
            const int16_t entry = reader.bit() ? decoder.oneBranch(node) : decoder.zeroBranch(node);
            if (entry >= MG2HuffmanDecoder::leafBase) {
                symbol = leafSymbol(entry);
                break;
            }
            node = entry;
        }
        const SymbolMeaning meaning = meaningOf(symbol, reader.bits(extraBitsOf(symbol)));
        if (meaning.isRun)
            advance(meaning.run);
        else
            put(meaning.value);
    }
    state = reader.state(position);
    return true;
}

} // namespace Quillmark
