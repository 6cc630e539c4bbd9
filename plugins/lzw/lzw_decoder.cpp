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
// byte (32-39); 0 stands for no string. The codes CLEAR and END and every
// code not yet defined keep meta 0, so one test on a code's length tells a
// short string from everything that needs a closer look.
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

// Tails and metas apart, so that both are reached from one base address.
// Each has a spare entry past the last code for a full table.
struct LzwDecoder::Tables {
    uint64_t tails[kCodeLimit + 1];
    uint64_t metas[kCodeLimit + 1];
    uint8_t held[kMaxStringLength + kChunkSlack];

    Entry operator[](unsigned code) const { return {tails[code], metas[code]}; }
    void define(unsigned code, const Entry& e) {
        tails[code] = e.tail;
        metas[code] = e.meta;
    }
};

namespace {

// Writes the string of entry `string` to out[0, length); may write up to 7
// bytes beyond it.
inline void writeString(const LzwDecoder::Tables& table, const Entry& string, uint8_t* out) {
    uint8_t* chunk = out + ((lengthOf(string.meta) - 1) & ~size_t{7});
    store64LittleEndian(chunk, string.tail);
    unsigned ancestor = ancestorOf(string.meta);
    while (chunk != out) {
        chunk -= 8;
        store64LittleEndian(chunk, table.tails[ancestor]);
        ancestor = ancestorOf(table.metas[ancestor]);
    }
}

// Undefines the codes from the first free one up to `next`.
inline void forgetStrings(LzwDecoder::Tables& table, unsigned next) {
    if (next > kFirstFreeCode)
        std::fill(table.metas + kFirstFreeCode, table.metas + std::min(next, kCodeLimit), 0);
}

// The string of `prefix` (its entry `p`) followed by `last`.
inline Entry extendString(const Entry& p, unsigned prefix, uint8_t last) {
    const unsigned used = static_cast<unsigned>(p.meta & 7);
    if (used)
        return {p.tail | (uint64_t{last} << (8 * used)), p.meta + 1};
    // p fills whole chunks: it becomes the ancestor.
    return {last, ((p.meta & ~uint64_t{0xffff0000}) | (uint64_t{prefix} << 16)) + 1};
}

// Codes are read straight from the input at a bit position: the 8 bytes
// from the position's byte hold the whole code, as a code is at most 12 bits
// and starts at most 7 bits into its first byte.
template <bool LsbFirst> inline uint64_t wordAt(const uint8_t* bytes) {
    if constexpr (LsbFirst)
        return load64LittleEndian(bytes);
    else
        return load64BigEndian(bytes);
}

template <bool LsbFirst> inline unsigned codeIn(uint64_t word, uint64_t bitPos, unsigned width) {
    const unsigned skip = static_cast<unsigned>(bitPos & 7);
    if constexpr (LsbFirst)
        return static_cast<unsigned>((word >> skip) & ((1u << width) - 1));
    else
        return static_cast<unsigned>((word << skip) >> (64 - width));
}

// The word at byteOffset when fewer than 8 bytes follow it: bytes past the
// end read as zero.
template <bool LsbFirst>
uint64_t wordNearEnd(const uint8_t* input, size_t size, size_t byteOffset) {
    uint8_t bytes[8] = {};
    std::memcpy(bytes, input + byteOffset, std::min<size_t>(8, size - byteOffset));
    return wordAt<LsbFirst>(bytes);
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
        tables_.reset(new (std::nothrow) Tables{});
        if (!tables_)
            return;
        for (unsigned c = 0; c < 256; ++c)
            tables_->define(c, literal(static_cast<uint8_t>(c)));
    }
    rowLength_ = static_cast<size_t>(rowLength);
    pixelBytes_ = predictorPixelBytes(bitsPerPixel);
    bitPos_ = 0;
    pendingPos_ = pendingLength_ = 0;
    resetTable();
    state_ = State::Running;
}

void LzwDecoder::resetTable() {
    forgetStrings(*tables_, nextCode_);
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
    writeString(*tables_, string, tables_->held);
    pendingLength_ = lengthOf(string.meta);
    pendingPos_ = 0;
    deliverPending(out, rowEnd);
    return out;
}

template <bool LsbFirst, bool EarlyChange>
bool LzwDecoder::decodeInto(uint8_t* out, uint8_t* const rowEnd) {
    Tables& table = *tables_;
    const uint8_t* const input = input_;
    constexpr unsigned widthLag = EarlyChange ? 2 : 1;
    // Below fastEnd a whole word follows the position's byte; below
    // bitsEnd a code of the current width still fits.
    const uint64_t bitsEnd = uint64_t{inputSize_} * 8;
    const uint64_t fastEnd = inputSize_ >= 8 ? uint64_t{inputSize_ - 7} * 8 : 0;
    uint64_t bitPos = bitPos_;
    unsigned next = nextCode_;
    unsigned width = codeWidth_;
    unsigned threshold = widthThreshold_;
    // The previous string, kept in registers; meta 0 when there is none
    // (start of the strip, after CLEAR).
    unsigned previous = previousCode_ < 0 ? 0 : static_cast<unsigned>(previousCode_);
    Entry last = previousCode_ < 0 ? Entry{} : table[previous];
    bool filled = false;
    // The short way below needs a previous string and room for a whole
    // chunk: out at most rowLimit. Without a previous string the limit is
    // 0, which sends every code the long way.
    const uintptr_t rowLimit =
        rowEnd - out >= 8 ? reinterpret_cast<uintptr_t>(rowEnd) - 8 : uintptr_t{0};
    auto shortWayLimit = [&] { return last.meta ? rowLimit : uintptr_t{0}; };
    uintptr_t fastLimit = shortWayLimit();

    // Defines the next code as the previous string plus `byte`. Once every
    // code is defined, the strings go to the spare entry past the last
    // code, which no code can name.
    auto define = [&](uint8_t byte) {
        table.define(next, extendString(last, previous, byte));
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

    // The loop's invariant: at the top of every turn the row still wants
    // bytes (out < rowEnd), so a code is read only for a row that is not
    // full. Every way that writes keeps it: the short way stores 8 bytes at
    // out <= rowEnd - 8 and may end exactly at rowEnd, so it checks; the
    // long way writes whole strings only when they end at least 8 bytes
    // before rowEnd; holdString ends the row and holds the rest. A turn that
    // fills the row leaves with `filled` at once, before the next code: at
    // the end of a strip that code is END or the end of the data.
    for (;;) {
        uint64_t word;
        if (bitPos < fastEnd) [[likely]] {
            word = wordAt<LsbFirst>(input + (bitPos >> 3));
        } else {
            if (bitPos + width > bitsEnd) [[unlikely]] // the data ended
                break;
            word = wordNearEnd<LsbFirst>(input, inputSize_, static_cast<size_t>(bitPos >> 3));
        }
        const unsigned code = codeIn<LsbFirst>(word, bitPos, width);
        bitPos += width;

        // Literals and defined strings of up to 8 bytes: one store. The
        // tail holds the whole string, its first byte lowest.
        Entry current{table.tails[code], table.metas[code]};
        const size_t length = lengthOf(current.meta);
        if (length - 1 < 8 && reinterpret_cast<uintptr_t>(out) <= fastLimit) [[likely]] {
            define(static_cast<uint8_t>(current.tail));
            store64LittleEndian(out, current.tail);
            out += length;
            last = current;
            previous = code;
            if (out == rowEnd) [[unlikely]] { // a string of 8 bytes ended the row
                filled = true;
                break;
            }
            continue;
        }

        if (code - kClearCode < 2) [[unlikely]] {
            if (code == kEndCode)
                break;
            forgetStrings(table, next);
            next = kFirstFreeCode;
            width = kMinCodeWidth;
            threshold = (1u << kMinCodeWidth) - widthLag;
            last = Entry{};
            fastLimit = 0;
            continue;
        }
        if (code < next) {
            if (last.meta)
                define(firstOf(current.meta));
        } else {
            // Only the code being defined may follow: the previous string
            // plus its own first byte.
            if (code > next || !last.meta)
                break;
            current = extendString(last, previous, firstOf(last.meta));
            define(firstOf(last.meta));
        }
        last = current;
        previous = code;
        fastLimit = shortWayLimit();

        if (static_cast<size_t>(rowEnd - out) >= lengthOf(current.meta) + kChunkSlack) [[likely]] {
            writeString(table, current, out);
            out += lengthOf(current.meta);
            continue;
        }
        out = holdString(current, out, rowEnd);
        if (out == rowEnd) {
            filled = true;
            break;
        }
    }

    bitPos_ = bitPos;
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
    bitPos_ = 0;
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
