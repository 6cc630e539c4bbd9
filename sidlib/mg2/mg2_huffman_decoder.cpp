#include "mg2_huffman_decoder.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"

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

    MG2BlockState state(int32_t position) const {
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
                     MG2BlockState& state) {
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
        if (run == 0 && reader.exhausted())
            failDecompression(); // the same symbol would come back forever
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

    while (position <= last) {
        int32_t node = 0;
        int32_t symbol;
        for (;;) {
            const int16_t entry = reader.bit() ? decoder.oneBranch(node) : decoder.zeroBranch(node);
            if (entry >= MG2HuffmanDecoder::leafBase) {
                if (entry == MG2HuffmanDecoder::noBranch)
                    failDecompression();
                symbol = entry - MG2HuffmanDecoder::leafBase;
                break;
            }
            node = entry;
        }
        if (symbol <= 100) {
            advance(symbol);
        } else if (symbol == 101) {
            put(int32_t(reader.bits(8)));
        } else if (symbol == 102) {
            put(-int32_t(reader.bits(8)));
        } else if (symbol == 103) {
            put(int32_t(int16_t(uint16_t(reader.bits(16)))));
        } else if (symbol == 104) {
            put(-int32_t(int16_t(uint16_t(reader.bits(16)))));
        } else if (symbol == 105) {
            advance(reader.bits(8));
        } else if (symbol == 106) {
            advance(reader.bits(16));
        } else {
            put(symbol - 180);
        }
    }
    state = reader.state(int32_t(position));
    return true;
}

} // namespace Quillmark
