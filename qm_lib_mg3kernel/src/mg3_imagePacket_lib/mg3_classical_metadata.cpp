/*
 * Parses a block of classical metadata records into a ClassicalTagTable, up to the record named by
 * kEndName; each record holds a name, a value type, a value count, dimension sizes and the values.
 * The same parser runs over a stream or an in-memory span through the Source interface. When
 * Source's left count is known, it caps allocations before any bytes are read. Numbers in the
 * block are big-endian and are decoded byte by byte. Removals of replaced entries are deferred
 * during a parse and settled when it returns, whatever the outcome.
 */
#include "mg3_classical_metadata.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_metadataValue.h"
#include "qm_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Quillmark {

namespace {

constexpr MessageCode kInitialisingMetadata = 0x1000042;
// Marks a stream whose remaining length is unknown; consume then neither limits nor decrements.
constexpr uint64_t kUnknownLength = std::numeric_limits<uint64_t>::max();
constexpr size_t kChunk = 65536;
constexpr size_t kTextStep = 1000;
// Cap on the dimension product: 2^33 exceeds any 32-bit count, so a saturated product never equals
// one.
constexpr uint64_t kProductCap = uint64_t(1) << 33;
constexpr char kEndName[] = "IMAGE::EOM";

[[noreturn]] void throwUnusableTable() {
    const std::string text =
        std::string("MG3ClassicalMetadata:  ") + lookupMessage(kInitialisingMetadata);
    throw Exception(text.c_str());
}

// The bytes from the stream's position to its end, or kUnknownLength when
// the stream cannot tell; the position is kept.
uint64_t bytesToEnd(Stream& stream) {
    if (!stream.isSeekable())
        return kUnknownLength;
    if (stream.has64BitOffsets()) {
        int64_t at = 0;
        int64_t end = 0;
        // On success the position is moved back to at; any failing step, or end before at, makes
        // the length unknown.
        if (!stream.tell64(at) || !stream.seek64(0, seekFromEnd) || !stream.tell64(end) ||
            !stream.seek64(at, seekFromBeginning) || end < at || at < 0)
            return kUnknownLength;
        return uint64_t(end - at);
    }
    int32_t at = 0;
    int32_t end = 0;
    if (!stream.tell(at) || !stream.seek(0, seekFromEnd) || !stream.tell(end) ||
        !stream.seek(at, seekFromBeginning) || end < at || at < 0)
        return kUnknownLength;
    return uint64_t(end - at);
}

// Element width of a value type with a fixed width; 0 for texts and for
// types whose values take no bytes.
size_t widthOf(uint32_t type) {
    return size_t(classicalTagElementBytes(type));
}

// Big-endian elements of width bytes to the machine's order, in place.
void toNativeOrder(std::vector<uint8_t>& bytes, size_t width) {
    // On little-endian machines each element's bytes are reversed. With width 4, 00 00 01 02
    // becomes 02 01 00 00, which reads as 258.
    if constexpr (std::endian::native == std::endian::little)
        for (size_t i = 0; i + width <= bytes.size(); i += width)
            std::reverse(bytes.begin() + std::ptrdiff_t(i),
                         bytes.begin() + std::ptrdiff_t(i + width));
}

} // namespace

// Where the block's bytes come from, with an upper bound of what is left.
class MG3ClassicalMetadata::Source {
public:
    virtual ~Source() = default;
    // Exactly count bytes, or false.
    virtual bool take(void* out, size_t count) = 0;
    uint64_t left() const { return left_; }
    bool bounded() const { return left_ != kUnknownLength; }

protected:
    explicit Source(uint64_t left) : left_(left) {}
    bool consume(size_t count) {
        // For an unbounded source left_ is the maximum, so no count fails here and left_ stays
        // unchanged.
        if (count > left_)
            return false;
        if (bounded())
            left_ -= count;
        return true;
    }

private:
    uint64_t left_;
};

namespace {

class SpanSource final : public MG3ClassicalMetadata::Source {
public:
    explicit SpanSource(std::span<const uint8_t> block) : Source(block.size()), block_(block) {}
    bool take(void* out, size_t count) override {
        if (!consume(count))
            return false;
        // memcpy is skipped for zero bytes, where the span's data may be null.
        if (count > 0)
            std::memcpy(out, block_.data() + position_, count);
        position_ += count;
        return true;
    }
    size_t position() const { return position_; }

private:
    std::span<const uint8_t> block_;
    size_t position_ = 0;
};

class StreamSource final : public MG3ClassicalMetadata::Source {
public:
    explicit StreamSource(Stream& stream) : Source(bytesToEnd(stream)), stream_(stream) {}
    bool take(void* out, size_t count) override {
        return consume(count) && (count == 0 || stream_.read(out, count));
    }

private:
    Stream& stream_;
};

} // namespace

namespace {

using Source = MG3ClassicalMetadata::Source;

bool takeUInt16(Source& source, uint16_t& value) {
    uint8_t bytes[2];
    if (!source.take(bytes, 2))
        return false;
    // Big-endian: bytes 01 02 give 0x0102, which is 258.
    value = uint16_t(bytes[0] << 8 | bytes[1]);
    return true;
}

bool takeUInt32(Source& source, uint32_t& value) {
    uint8_t bytes[4];
    if (!source.take(bytes, 4))
        return false;
    value =
        uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return true;
}

// total bytes into out. Never asks for more than the source has left; when
// the source cannot tell, the buffer grows only as the bytes arrive.
bool takeBytes(Source& source, uint64_t total, std::vector<uint8_t>& out) {
    out.clear();
    if (total > source.left())
        return false;
    // With a known bound, total was already checked against it, so one resize covers the whole
    // run.
    if (source.bounded()) {
        out.resize(size_t(total));
        return source.take(out.data(), out.size());
    }
    // Unbounded sources grow the buffer in 65536-byte chunks, so a large claimed total is
    // allocated only as data arrives. For example, 150000 bytes come in as 65536, 65536 and 18928.
    while (out.size() < total) {
        const size_t start = out.size();
        const size_t count = size_t(std::min<uint64_t>(kChunk, total - start));
        out.resize(start + count);
        if (!source.take(out.data() + start, count))
            return false;
    }
    return true;
}

// One zero-terminated text appended to pool (with its zero byte). The
// buffer grows by 1000 bytes at a time, never beyond what the source has
// left.
bool takeText(Source& source, std::string& pool) {
    for (;;) {
        if (pool.size() == pool.capacity()) {
            const uint64_t room = std::min<uint64_t>(kTextStep, source.left());
            // Growth is capped by left, so a text never makes the pool reserve much more than the
            // source can supply. reserve may move the pool's bytes, which is why parse keeps
            // offsets until all texts are in.
            pool.reserve(pool.size() + size_t(std::max<uint64_t>(room, 1)));
        }
        char c = 0;
        if (!source.take(&c, 1))
            return false;
        pool.push_back(c);
        if (c == '\0')
            return true;
    }
}

// The key name: at most 100 characters before its zero byte.
bool takeName(Source& source, char (&name)[classicalTagMaxNameLength + 1]) {
    // Reads up to classicalTagMaxNameLength + 1 bytes; a name with no zero byte among them fails,
    // so on success name is terminated.
    for (int32_t i = 0; i <= classicalTagMaxNameLength; ++i) {
        if (!source.take(&name[i], 1))
            return false;
        if (name[i] == '\0')
            return true;
    }
    return false;
}

} // namespace

MG3ClassicalMetadata::MG3ClassicalMetadata() {
    // The table is freed before throwing, because the destructor does not run for a constructor
    // that throws.
    if (initClassicalTagTable(&table_) != 0 || checkClassicalTagTable(&table_) != 0) {
        freeClassicalTagTable(&table_);
        throwUnusableTable();
    }
}

MG3ClassicalMetadata::~MG3ClassicalMetadata() {
    freeClassicalTagTable(&table_);
}

bool MG3ClassicalMetadata::isReadableStream(Stream& stream) {
    return stream.hasBeenOpened() && stream.isSeekable() && stream.isDuplicable() &&
           stream.capability();
}

int32_t MG3ClassicalMetadata::read(Stream& stream) {
    // The table is checked again on each read, and an unusable table throws rather than returning
    // a status.
    if (checkClassicalTagTable(&table_) != 0)
        throwUnusableTable();
    stream.setBigEndian(true);
    StreamSource source(stream);
    return parse(source);
}

int32_t MG3ClassicalMetadata::read(std::span<const uint8_t> block, size_t* consumed) {
    if (checkClassicalTagTable(&table_) != 0)
        throwUnusableTable();
    SpanSource source(block);
    const int32_t result = parse(source);
    if (consumed)
        *consumed = source.position();
    return result;
}

namespace {

// Replaced entries leave their slots free while a block is parsed; the
// table is settled however the parse ends.
class DeferredRemovals {
public:
    explicit DeferredRemovals(ClassicalTagTable& table) : table_(table) {
        // Removals are deferred for the lifetime of this object and settled in its destructor, so
        // every return path out of parse settles the table.
        deferClassicalTagRemovals(&table_);
    }
    ~DeferredRemovals() { settleClassicalTagTable(&table_); }
    DeferredRemovals(const DeferredRemovals&) = delete;
    DeferredRemovals& operator=(const DeferredRemovals&) = delete;

private:
    ClassicalTagTable& table_;
};

} // namespace

int32_t MG3ClassicalMetadata::parse(Source& source) {
    using namespace ClassicalMetadataResult;
    const DeferredRemovals deferred(table_);
    uint16_t version = 0;
    uint16_t second = 0;
    if (!takeUInt16(source, version) || !takeUInt16(source, second))
        return readFailure;
    // The version is compared as a signed 16-bit value; the second field is read only to move past
    // it.
    if (int16_t(version) > 1)
        return unsupportedVersion;

    std::vector<uint8_t> values;
    std::string texts;
    std::vector<const char*> textStarts;
    // records counts the end record too: two tags followed by the end record return 3.
    for (int32_t records = 1;; ++records) {
        uint32_t unused = 0;
        char name[classicalTagMaxNameLength + 1];
        uint32_t type = 0;
        uint32_t count = 0;
        uint32_t dimensionCount = 0;
        if (!takeUInt32(source, unused) || !takeName(source, name) || !takeUInt32(source, type) ||
            !takeUInt32(source, count) || !takeUInt32(source, dimensionCount))
            return readFailure;
        // Counts above classicalTagMaxDimensions are refused before any size is read into the
        // fixed dimensions array.
        if (int32_t(dimensionCount) < 0 || dimensionCount > uint32_t(classicalTagMaxDimensions))
            return badDimensionCount;
        int32_t dimensions[classicalTagMaxDimensions] = {};
        uint64_t product = 1;
        bool sizesFit = true;
        for (uint32_t i = 0; i < dimensionCount; ++i) {
            uint32_t size = 0;
            if (!takeUInt32(source, size))
                return readFailure;
            sizesFit = sizesFit && size <= uint32_t(std::numeric_limits<int32_t>::max());
            // Held below 2^33 (more than any count): no wrap-around.
            product = size != 0 && product > kProductCap / size ? kProductCap : product * size;
            dimensions[i] = int32_t(size);
        }

        // Values: every count is checked against the bytes left first.
        const void* elements = nullptr;
        // supplied stays 0 for types that are not text and have width 0; these read no value bytes
        // and pass a null value pointer.
        uint32_t supplied = 0;
        values.clear();
        texts.clear();
        textStarts.clear();
        if (type == uint32_t(MetadataType::ascii)) {
            // For an unbounded source left is the maximum, so this check limits only span reads
            // and streams of known length.
            if (count > source.left()) // every text takes at least its zero byte
                return readFailure;
            std::vector<size_t> offsets;
            for (uint32_t i = 0; i < count; ++i) {
                offsets.push_back(texts.size());
                if (!takeText(source, texts))
                    return readFailure;
            }
            // Pointers are taken only after every text is in, because takeText may reallocate
            // texts.
            for (size_t offset : offsets)
                textStarts.push_back(texts.data() + offset);
            elements = textStarts.data();
            supplied = count;
        } else if (const size_t width = widthOf(type); width > 0) {
            // count * width is computed in 64 bits, so it cannot wrap before takeBytes checks it
            // against the bytes left.
            if (!takeBytes(source, uint64_t(count) * width, values))
                return readFailure;
            toNativeOrder(values, width);
            elements = values.data();
            supplied = count;
        }

        // The end record's values are consumed before its name is checked, so the consumed count
        // of a span read includes them.
        if (std::strcmp(name, kEndName) == 0)
            return records;
        // A record whose sizes do not multiply to count, or whose count exceeds int32 range, is
        // skipped with its bytes already taken, and parsing goes on. For example, dimensions 2 by
        // 3 with count 5 are dropped.
        const bool shaped = dimensionCount == 0 || (sizesFit && product == count);
        if (shaped && count <= uint32_t(std::numeric_limits<int32_t>::max()))
            addClassicalTag(&table_, name, type, int32_t(dimensionCount), dimensions,
                            supplied > 0 ? elements : nullptr, int32_t(supplied));
    }
}

} // namespace Quillmark
