#include "lzw_decoder.h"

#include "lzw_bytes.h"
#include "lzw_format.h"
#include "lzw_predictor.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pxlzw {

namespace {

// One table entry. A string of length L is kept as chunks of 8 bytes: the
// entry holds its last ((L - 1) % 8) + 1 bytes in `tail` (byte i at bits 8i)
// and names the code of its first 8 * ((L - 1) / 8) bytes, whose own tail
// is then exactly 8 bytes, as its ancestor. Writing a string costs one
// store per 8 bytes; every ancestor is a lower code, so a chain always ends.
// `meta` packs the length (bits 0-15), the ancestor (16-31) and the first
// byte (32-39); 0 stands for no string.
} // namespace

struct LzwDecoder::Entry {
    uint64_t tail;
    uint64_t meta;
};

namespace {

using Entry = LzwDecoder::Entry;

inline size_t lengthOf(uint64_t meta) {
    return static_cast<size_t>(meta & 0xffff);
}
inline unsigned ancestorOf(uint64_t meta) {
    return static_cast<unsigned>((meta >> 16) & 0xffff);
}
inline uint8_t firstOf(uint64_t meta) {
    return static_cast<uint8_t>(meta >> 32);
}

inline Entry literal(uint8_t byte) {
    return {byte, 1 | (uint64_t{byte} << 32)};
}

// Longest string: one literal plus one byte per added code.
constexpr size_t kMaxStringLength = kCodeLimit - kFirstFreeCode + 1;
// A chunk store may write up to 7 bytes beyond the string's end.
constexpr size_t kChunkSlack = 8;

} // namespace

struct LzwDecoder::Tables {
    Entry entries[kCodeLimit + 1]; // and a spare entry for a full table
    uint8_t held[kMaxStringLength + kChunkSlack];
};

namespace {

// Writes the string of entry `string` to out[0, length); may write up to 7
// bytes beyond it.
inline void writeString(const Entry* table, const Entry& string, uint8_t* out) {
    uint8_t* chunk = out + ((lengthOf(string.meta) - 1) & ~size_t{7});
    store64LittleEndian(chunk, string.tail);
    unsigned ancestor = ancestorOf(string.meta);
    while (chunk != out) {
        chunk -= 8;
        store64LittleEndian(chunk, table[ancestor].tail);
        ancestor = ancestorOf(table[ancestor].meta);
    }
}

// The string of `prefix` (its entry `p`) followed by `last`.
inline Entry extendString(const Entry& p, unsigned prefix, uint8_t last) {
    const unsigned used = static_cast<unsigned>(p.meta & 7);
    if (used)
        return {p.tail | (uint64_t{last} << (8 * used)), p.meta + 1};
    // p fills whole chunks: it becomes the ancestor.
    return {last, ((p.meta & ~uint64_t{0xffff0000}) | (uint64_t{prefix} << 16)) + 1};
}

// Loads whole bytes into the bit buffer until it holds at least 57 bits or
// the input ends. Bits past the end stay zero and are never counted.
template <bool LsbFirst>
inline void refill(uint64_t& bits, unsigned& count, const uint8_t*& in, const uint8_t* end) {
    if (end - in >= 8) {
        // Extra bits beyond the counted bytes are the next input bits, so
        // loading them again later changes nothing.
        if constexpr (LsbFirst)
            bits |= load64LittleEndian(in) << count;
        else
            bits |= load64BigEndian(in) >> count;
        const unsigned bytes = (63 - count) >> 3;
        in += bytes;
        count += bytes * 8;
        return;
    }
    while (count <= 56 && in != end) {
        if constexpr (LsbFirst)
            bits |= uint64_t{*in} << count;
        else
            bits |= uint64_t{*in} << (56 - count);
        ++in;
        count += 8;
    }
}

} // namespace

LzwDecoder::LzwDecoder(unsigned variant) : variant_(variant), flags_(kLzwVariants[variant].flags) {}

LzwDecoder::~LzwDecoder() = default;

void LzwDecoder::begin(int widthPixels, int bitsPerPixel) {
    state_ = State::Idle;
    const int64_t rowLength = lzwRowLength(widthPixels, bitsPerPixel);
    if (rowLength < 0)
        return;
    if (!tables_) {
        tables_.reset(new (std::nothrow) Tables);
        if (!tables_)
            return;
        for (unsigned c = 0; c < 256; ++c)
            tables_->entries[c] = literal(static_cast<uint8_t>(c));
    }
    rowLength_ = static_cast<size_t>(rowLength);
    pixelBytes_ = predictorPixelBytes(bitsPerPixel);
    inputPos_ = 0;
    bits_ = 0;
    bitCount_ = 0;
    pendingPos_ = pendingLength_ = 0;
    resetTable();
    state_ = State::Running;
}

void LzwDecoder::resetTable() {
    nextCode_ = kFirstFreeCode;
    codeWidth_ = kMinCodeWidth;
    widthThreshold_ = (1u << kMinCodeWidth) - ((flags_ & kNoEarlyChange) ? 1 : 2);
    previousCode_ = -1;
}

bool LzwDecoder::deliverPending(uint8_t*& out, uint8_t* rowEnd) {
    const size_t n = std::min(pendingLength_ - pendingPos_, static_cast<size_t>(rowEnd - out));
    std::memcpy(out, tables_->held + pendingPos_, n);
    out += n;
    pendingPos_ += n;
    return out == rowEnd;
}

uint8_t* LzwDecoder::holdString(Entry string, uint8_t* out, uint8_t* rowEnd) {
    writeString(tables_->entries, string, tables_->held);
    pendingLength_ = lengthOf(string.meta);
    pendingPos_ = 0;
    deliverPending(out, rowEnd);
    return out;
}

template <bool LsbFirst, bool EarlyChange>
bool LzwDecoder::decodeInto(uint8_t* out, uint8_t* const rowEnd) {
    Entry* const table = tables_->entries;
    const uint8_t* in = input_ + inputPos_;
    const uint8_t* const inEnd = input_ + inputSize_;
    constexpr unsigned widthLag = EarlyChange ? 2 : 1;
    uint64_t bits = bits_;
    unsigned count = bitCount_;
    unsigned next = nextCode_;
    unsigned width = codeWidth_;
    unsigned threshold = widthThreshold_;
    // The previous string, kept in registers; meta 0 when there is none
    // (start of the strip, after CLEAR).
    unsigned previous = previousCode_ < 0 ? 0 : static_cast<unsigned>(previousCode_);
    Entry last = previousCode_ < 0 ? Entry{} : table[previous];
    bool filled = false;

    // Defines the next code. Once every code is defined, the strings go to
    // the spare entry past the last code, which no code can name.
    auto define = [&](const Entry& e) {
        table[next] = e;
        if (++next > threshold) [[unlikely]] {
            if (width < kMaxCodeWidth) {
                ++width;
                threshold = (1u << width) - widthLag;
            } else {
                // Full at 12 bits: stay on the spare entry.
                threshold = kCodeLimit - 1;
                next = std::min(next, kCodeLimit);
            }
        }
    };

    for (;;) {
        if (count < width) {
            refill<LsbFirst>(bits, count, in, inEnd);
            if (count < width) [[unlikely]] // too few bits left for a code: the data ended
                break;
        }
        unsigned code;
        if constexpr (LsbFirst) {
            code = static_cast<unsigned>(bits & ((1u << width) - 1));
            bits >>= width;
        } else {
            code = static_cast<unsigned>(bits >> (64 - width));
            bits <<= width;
        }
        count -= width;

        // Literals take the short way: no table entry to read.
        if (code < 256) {
            const uint8_t byte = static_cast<uint8_t>(code);
            if (last.meta)
                define(extendString(last, previous, byte));
            last = literal(byte);
            previous = code;
            *out++ = byte;
            if (out == rowEnd) {
                filled = true;
                break;
            }
            continue;
        }
        if (code - kClearCode < 2) [[unlikely]] {
            if (code == kEndCode)
                break;
            next = kFirstFreeCode;
            width = kMinCodeWidth;
            threshold = (1u << kMinCodeWidth) - widthLag;
            last = Entry{};
            continue;
        }
        // A string code. It is defined only once a previous string exists
        // (the next code is 258 until then), and the new string is the
        // previous one plus this one's first byte.
        Entry current;
        if (code < next) [[likely]] {
            // Two scalar loads keep the entry in registers.
            current.tail = table[code].tail;
            current.meta = table[code].meta;
            define(extendString(last, previous, firstOf(current.meta)));
        } else {
            // Only the code being defined may follow: the previous string
            // plus its own first byte.
            if (code > next || !last.meta)
                break;
            current = extendString(last, previous, firstOf(last.meta));
            define(current);
        }
        last = current;
        previous = code;

        const size_t length = lengthOf(current.meta);
        if (static_cast<size_t>(rowEnd - out) >= length + kChunkSlack) [[likely]] {
            writeString(table, current, out);
            out += length;
            continue;
        }
        out = holdString(current, out, rowEnd);
        if (out == rowEnd) {
            filled = true;
            break;
        }
    }

    bits_ = bits;
    bitCount_ = count;
    inputPos_ = static_cast<size_t>(in - input_);
    nextCode_ = next;
    codeWidth_ = width;
    widthThreshold_ = threshold;
    previousCode_ = last.meta ? static_cast<int>(previous) : -1;
    return filled;
}

int LzwDecoder::processRow(uint8_t* row) {
    if (state_ == State::Idle || !row)
        return 0;
    uint8_t* out = row;
    uint8_t* const rowEnd = row + rowLength_;
    bool filled = deliverPending(out, rowEnd);
    if (!filled && state_ == State::Running) {
        switch (flags_ & (kLsbFirst | kNoEarlyChange)) {
        case 0:
            filled = decodeInto<false, true>(out, rowEnd);
            break;
        case kNoEarlyChange:
            filled = decodeInto<false, false>(out, rowEnd);
            break;
        case kLsbFirst:
            filled = decodeInto<true, true>(out, rowEnd);
            break;
        default:
            filled = decodeInto<true, false>(out, rowEnd);
        }
        if (!filled)
            state_ = State::Finished;
    }
    if (!filled)
        return 0;
    if (flags_ & kHorizontalPredictor)
        undoHorizontalDifference(row, rowLength_, pixelBytes_);
    return 1;
}

int LzwDecoder::end() {
    return 0;
}

void LzwDecoder::setData(uint8_t* data, int bytes) {
    input_ = data;
    inputSize_ = data && bytes > 0 ? static_cast<size_t>(bytes) : 0;
    inputPos_ = 0;
    bits_ = 0;
    bitCount_ = 0;
}

int LzwDecoder::byteCount() {
    return static_cast<int>(inputSize_);
}

const char* LzwDecoder::name() {
    return kLzwVariants[variant_].name;
}

int LzwDecoder::isDecoder() {
    return 1;
}

int LzwDecoder::maxOutputSize(int) {
    return 0;
}

int LzwDecoder::extra9(int) {
    return 1;
}

PxCodecInterface* LzwDecoder::clone() {
    return new (std::nothrow) LzwDecoder(variant_);
}

} // namespace pxlzw
