#include "lzw_encoder.h"

#include "lzw_code_writer.h"
#include "lzw_format.h"
#include "lzw_predictor.h"

#include <climits>
#include <cstring>
#include <new>

namespace pxlzw {

namespace {

// The string table: open addressing over the keys (prefix << 8 | byte), at
// most 3836 strings in 8192 slots. A slot's tagged key and its code sit in
// two arrays, so that a hit loads the next prefix directly.
constexpr unsigned kHashBits = 13;
constexpr size_t kHashSize = size_t{1} << kHashBits;
constexpr unsigned kHashMask = kHashSize - 1;
// Marks a used slot: keys have 20 bits.
constexpr uint32_t kKeyTag = 1u << 20;
// The table is cleared when the next code would be this one.
constexpr unsigned kTableFullCode = kCodeLimit - 2;
constexpr int64_t kRatioCheckGap = 10000;

// The first slot of (prefix, byte): the byte spread over all 13 bits, the
// prefix (12 bits) laid over it. The byte is known before the prefix (the
// previous byte's match), so only the XOR lies on the path from one byte's
// hit to the next byte's lookup, which bounds the speed on content that
// compresses well, where nearly every byte is a hit. The spread keeps bytes
// of a narrow range (a photograph's) from crowding half of the slots.
inline unsigned firstSlot(unsigned prefix, unsigned byte) {
    return ((byte * 0x9E3779B1u) >> (32 - kHashBits)) ^ prefix;
}

// The probe step after a collision: odd, so that a probe visits every slot,
// and different for different keys, so that clusters do not grow together.
inline unsigned probeStep(uint32_t key) {
    return ((key * 0x9E3779B1u) >> (32 - kHashBits)) | 1;
}

// Input bytes per output bit, as a fixed-point number with 8 fraction bits.
inline int64_t compressionRatio(int64_t inCount, int64_t outCount) {
    if (inCount > 0x007fffff) {
        const int64_t scaled = outCount >> 8;
        return scaled == 0 ? 0x7fffffff : inCount / scaled;
    }
    return (inCount << 8) / outCount;
}

} // namespace

struct LzwEncoder::Table {
    uint32_t keys[kHashSize]; // kKeyTag | key, 0 when the slot is empty
    uint16_t codes[kHashSize];
};

LzwEncoder::LzwEncoder(unsigned variant) : variant_(variant), flags_(kLzwVariants[variant].flags) {}

LzwEncoder::~LzwEncoder() = default;

void LzwEncoder::begin(int widthPixels, int bitsPerPixel) {
    state_ = State::Idle;
    const int64_t rowLength = lzwRowLength(widthPixels, bitsPerPixel);
    if (rowLength < 0)
        return;
    if (!table_) {
        table_.reset(new (std::nothrow) Table);
        if (!table_)
            return;
    }
    if ((flags_ & kHorizontalPredictor) && scratchSize_ < static_cast<size_t>(rowLength)) {
        scratch_.reset(new (std::nothrow) uint8_t[rowLength]);
        scratchSize_ = scratch_ ? static_cast<size_t>(rowLength) : 0;
        if (!scratch_)
            return;
    }
    rowLength_ = static_cast<size_t>(rowLength);
    pixelBytes_ = predictorPixelBytes(bitsPerPixel);
    writer_.pos = 0;
    writer_.bits = 0;
    writer_.count = 0;
    prefix_ = -1;
    checkpoint_ = kRatioCheckGap;
    clearTable();
    state_ = State::Running;
}

void LzwEncoder::clearTable() {
    std::memset(table_->keys, 0, sizeof table_->keys);
    nextCode_ = kFirstFreeCode;
    codeWidth_ = kMinCodeWidth;
    maxCode_ = firstMaxCode();
    inCount_ = 0;
    outCount_ = 0;
    ratio_ = 0;
}

unsigned LzwEncoder::firstMaxCode() const {
    return maxCodeForWidth(kMinCodeWidth);
}

unsigned LzwEncoder::maxCodeForWidth(unsigned width) const {
    return (1u << width) - ((flags_ & kNoEarlyChange) ? 0 : 1);
}

bool LzwEncoder::put(unsigned code) {
    outCount_ += codeWidth_;
    return writer_.put(code, codeWidth_);
}

bool LzwEncoder::encode(const uint8_t* p, size_t count) {
    if (count == 0)
        return true;
    const uint8_t* const end = p + count;
    if (prefix_ < 0) {
        if (!put(kClearCode))
            return false;
        prefix_ = *p++;
        ++inCount_;
    }
    Table& table = *table_;
    // The loop works on copies that stay in registers; every exit stores
    // them back. The bytes since the last clear are inCount plus those from
    // `counted` to p, so that a hit costs no count.
    CodeWriter w = writer_;
    unsigned prefix = static_cast<unsigned>(prefix_);
    unsigned next = nextCode_;
    unsigned width = codeWidth_;
    unsigned maxCode = maxCode_;
    int64_t inCount = inCount_;
    const uint8_t* counted = p;
    int64_t outCount = outCount_;
    bool ok = true;

    auto store = [&] {
        writer_ = w;
        prefix_ = static_cast<int>(prefix);
        nextCode_ = next;
        codeWidth_ = width;
        maxCode_ = maxCode;
        inCount_ = inCount + (p - counted);
        outCount_ = outCount;
    };
    auto load = [&] {
        w = writer_;
        next = nextCode_;
        width = codeWidth_;
        maxCode = maxCode_;
        inCount = inCount_;
        counted = p;
        outCount = outCount_;
    };

    while (p != end) {
        const unsigned c = *p++;
        const uint32_t key = kKeyTag | (prefix << 8) | c;
        unsigned slot = firstSlot(prefix, c);
        uint32_t found = table.keys[slot];
        if (found == key) {
            prefix = table.codes[slot];
            continue;
        }
        if (found != 0) {
            const unsigned step = probeStep(key);
            do {
                slot = (slot + step) & kHashMask;
                found = table.keys[slot];
            } while (found != key && found != 0);
            if (found == key) {
                prefix = table.codes[slot];
                continue;
            }
        }

        // A new string: emit what matched so far and remember the string.
        outCount += width;
        if (!w.put(prefix, width)) {
            ok = false;
            break;
        }
        table.keys[slot] = key;
        table.codes[slot] = static_cast<uint16_t>(next);
        prefix = c;
        ++next;
        if (next == kTableFullCode) {
            store();
            ok = restartTable();
            load();
            if (!ok)
                break;
        } else if (next > maxCode) {
            ++width;
            maxCode = maxCodeForWidth(width);
        } else if (inCount + (p - counted) >= checkpoint_) {
            // Start afresh when the ratio stopped improving.
            const int64_t bytes = inCount + (p - counted);
            checkpoint_ = bytes + kRatioCheckGap;
            const int64_t ratio = compressionRatio(bytes, outCount);
            if (ratio <= ratio_) {
                store();
                ok = restartTable();
                load();
                if (!ok)
                    break;
            } else {
                ratio_ = ratio;
            }
        }
    }
    store();
    return ok;
}

// Emits CLEAR at the current width and starts a new table.
bool LzwEncoder::restartTable() {
    std::memset(table_->keys, 0, sizeof table_->keys);
    inCount_ = 0;
    outCount_ = 0;
    ratio_ = 0;
    const bool ok = put(kClearCode);
    nextCode_ = kFirstFreeCode;
    codeWidth_ = kMinCodeWidth;
    maxCode_ = firstMaxCode();
    return ok;
}

int LzwEncoder::processRow(uint8_t* row) {
    if (state_ != State::Running)
        return 0;
    if (!row && rowLength_ > 0) {
        state_ = State::Failed;
        return 0;
    }
    const uint8_t* bytes = row;
    if (flags_ & kHorizontalPredictor) {
        applyHorizontalDifference(row, scratch_.get(), rowLength_, pixelBytes_);
        bytes = scratch_.get();
    }
    if (!encode(bytes, rowLength_)) {
        state_ = State::Failed;
        return 0;
    }
    return 1;
}

int LzwEncoder::end() {
    if (state_ != State::Running)
        return 0;
    bool ok = true;
    if (prefix_ >= 0) {
        ok = put(static_cast<unsigned>(prefix_));
        prefix_ = -1;
        // The decoder adds a string for this last code and widens, or meets
        // a full table, before it reads what follows.
        const unsigned next = nextCode_ + 1;
        if (next == kTableFullCode) {
            outCount_ = 0;
            ok = ok && put(kClearCode);
            codeWidth_ = kMinCodeWidth;
        } else if (next > maxCode_) {
            ++codeWidth_;
        }
    }
    ok = ok && put(kEndCode) && writer_.flush();
    if (!ok) {
        state_ = State::Failed;
        return 0;
    }
    state_ = State::Ended;
    return byteCount();
}

void LzwEncoder::setData(uint8_t* data, int bytes) {
    capacity_ = data && bytes > 0 ? static_cast<size_t>(bytes) : 0;
    writer_.out = data;
    writer_.usable = capacity_ > 0 ? capacity_ - 1 : 0;
    writer_.pos = 0;
}

int LzwEncoder::byteCount() {
    return static_cast<int>(capacity_ - writer_.pos);
}

const char* LzwEncoder::name() {
    return kLzwVariants[variant_].name;
}

int LzwEncoder::isDecoder() {
    return 0;
}

int LzwEncoder::maxOutputSize(int n) {
    // At most one code of 12 bits per input byte, plus the CLEAR codes (one
    // per 3836 strings or 10000 bytes), the final codes and the byte kept free.
    if (n < 0)
        return 0;
    const int64_t bytes = int64_t{n} + n / 2 + n / 256 + 16;
    return bytes <= INT_MAX ? static_cast<int>(bytes) : INT_MAX;
}

int LzwEncoder::extra9(int) {
    return 1;
}

PxCodecInterface* LzwEncoder::clone() {
    return new (std::nothrow) LzwEncoder(variant_);
}

} // namespace pxlzw
