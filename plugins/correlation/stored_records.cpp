/*
 * Holds the byte layouts of the stored record types, swaps record bytes by them, decodes short and
 * long bodies, looks up a named body in a stream, applies bodies to a correlation record and
 * encodes a type-2 record. walkLayout does both sizing (no record and an unbounded size) and
 * in-place swapping. Placement always goes through applyPlacement and then shiftForRightAngles.
 * encodeUnnamedShortRecord runs the same path on a copy, so the stored origin is the one a reader
 * turns back into the record's.
 */
#include "stored_records.h"

#include "byte_fields.h"
#include "stream_bytes.h"

#include <algorithm>
#include <cstring>

namespace correlation {

namespace {

// Indexed by record type. Each letter is one value of its width, and digits repeat the next
// letter. An empty string means no layout, and swapRecord leaves such types as they are.
constexpr const char* kLayouts[kLayoutTypes] = {
    "",                              // 0
    "",                              // 1
    "ssss(2d2ddssssssl144c)",        // 2
    "ssss256l",                      // 3
    "2d2ddssssssl144c",              // 4
    "2cs4c20d",                      // 5
    "ssss(2d2d2d2dddsscc144c16c2c)", // 6
    "",                              // 7
    "ssss(2d2ddssssssl144c)",        // 8
    "",                              // 9
    "ssss(2d2ddssssssl144c)",        // 10
    "",                              // 11
    "s256c",                         // 12
    "ss256l",                        // 13
    "ssss(ddddddsssssss50c144c)",    // 14
    "s6cl4cd32c32c",                 // 15
    "",                              // 16
    "",                              // 17
    "ddddddsssssss50c144c",          // 18
    "s256c256c256c",                 // 19
};

// Capping a repeat count keeps count * 10 and values * width far from overflow.
constexpr size_t kMaxLayoutCount = 1u << 20;

// Reverses each of `count` consecutive values of `width` bytes in place, turning one byte order
// into the other.
void reverseEach(uint8_t* values, size_t count, size_t width) {
    for (size_t i = 0; i < count; ++i)
        std::reverse(values + i * width, values + (i + 1) * width);
}

// Walks a descriptor over `size` bytes, swapping when `record` is not null.
// Answers the bytes covered, or nothing when the descriptor is malformed or
// runs past the end.
std::optional<size_t> walkLayout(std::string_view descriptor, uint8_t* record, size_t size) {
    size_t at = 0;
    size_t count = 0;
    bool counted = false;
    for (char c : descriptor) {
        // Digits build a count that only the next letter consumes.
        if (c >= '0' && c <= '9') {
            count = count * 10 + static_cast<size_t>(c - '0');
            counted = true;
            if (count > kMaxLayoutCount)
                return std::nullopt;
            continue;
        }
        // Parentheses change no offsets: "ssss(2d)" covers the same 24 bytes as "ssss2d". A count
        // in front of one, as in "2(", is malformed.
        if (c == '(' || c == ')') {
            if (counted)
                return std::nullopt;
            continue;
        }
        const size_t width = c == 'c' ? 1 : c == 's' ? 2 : c == 'l' ? 4 : c == 'd' ? 8 : 0;
        if (width == 0)
            return std::nullopt;
        const size_t values = counted ? count : 1;
        // Written as size - at, which cannot overflow because at never exceeds size. For example,
        // "2d" needs 16 bytes left.
        if (values * width > size - at)
            return std::nullopt;
        // Single bytes have no order to reverse.
        if (record && width > 1)
            reverseEach(record + at, values, width);
        at += values * width;
        count = 0;
        counted = false;
    }
    // A count at the end, with no letter after it, is malformed.
    if (counted)
        return std::nullopt;
    return at;
}

// The name runs to the first zero byte, or all 144 bytes when there is none.
std::string fixedName(const uint8_t* bytes) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, kRecordNameSize));
}

// Moves the origin only for rotations of exactly 90, 180 or 270, by the image's ground extent.
// With width 100, scaleX 1 and pixelsPerUnitX 2, across is 50, so 180 adds 50 to originX and up to
// originY. Any other angle leaves the origin as it is.
void shiftForRightAngles(CorrelationRecord& record) {
    const double across = record.scaleX * record.width / record.pixelsPerUnitX;
    const double up = record.scaleY * record.height / record.pixelsPerUnitY;
    if (record.rotation == 90) {
        record.originX += up;
    } else if (record.rotation == 180) {
        record.originX += across;
        record.originY += up;
    } else if (record.rotation == 270) {
        record.originY += across;
    }
}

// Both axes get the same scale and pixels per unit, and the shift must come last because it reads
// those fields.
void applyPlacement(double originX, double originY, double scale, double pixelsPerUnit,
                    double rotation, CorrelationRecord& record) {
    record.pixelsPerUnitX = pixelsPerUnit;
    record.pixelsPerUnitY = pixelsPerUnit;
    record.originX = originX;
    record.originY = originY;
    record.scaleX = scale;
    record.scaleY = scale;
    record.groundUnits = GroundUnitsNotStated;
    record.rotation = rotation;
    shiftForRightAngles(record);
}

} // namespace

std::string_view layoutDescriptor(int type) {
    return type >= 0 && type < kLayoutTypes ? kLayouts[type] : "";
}

std::optional<size_t> layoutSize(std::string_view descriptor) {
    // With SIZE_MAX as the size, only a malformed descriptor fails. For example, "ssss256l" gives
    // 8 + 1024 = 1032.
    return walkLayout(descriptor, nullptr, SIZE_MAX);
}

bool swapByLayout(std::string_view descriptor, uint8_t* record, size_t size) {
    return walkLayout(descriptor, record, size).has_value();
}

bool swapRecord(uint8_t* record, size_t size, int type) {
    const std::string_view layout = layoutDescriptor(type);
    // A type with no layout counts as swapped.
    return layout.empty() || swapByLayout(layout, record, size);
}

void swapShorts(uint8_t* values, size_t count) {
    reverseEach(values, count, 2);
}
void swapLongs(uint8_t* values, size_t count) {
    reverseEach(values, count, 4);
}
void swapDoubles(uint8_t* values, size_t count) {
    reverseEach(values, count, 8);
}

// Five doubles at 0 to 32, six int16 words at 40 to 50 and an int32 at 52. The name takes bytes 56
// to 199.
ShortBody decodeShortBody(const uint8_t* b) {
    ShortBody body;
    body.originX = loadValue<double>(b);
    body.originY = loadValue<double>(b + 8);
    body.scale = loadValue<double>(b + 16);
    body.resolution = loadValue<double>(b + 24);
    body.rotation = loadValue<double>(b + 32);
    body.word1 = loadValue<int16_t>(b + 40);
    body.word2 = loadValue<int16_t>(b + 42);
    body.quarterTurns = loadValue<int16_t>(b + 44);
    body.word4 = loadValue<int16_t>(b + 46);
    body.displayValue = loadValue<int16_t>(b + 48);
    body.word6 = loadValue<int16_t>(b + 50);
    body.longValue = loadValue<int32_t>(b + 52);
    body.name = bodyName(b, kShortBodySize);
    return body;
}

// Bytes 50 and 56 are not read here. The name takes bytes 112 to 255.
LongBody decodeLongBody(const uint8_t* b) {
    LongBody body;
    body.originX = loadValue<double>(b);
    body.originY = loadValue<double>(b + 8);
    body.scale = loadValue<double>(b + 16);
    body.resolution = loadValue<double>(b + 24);
    body.rotation = loadValue<double>(b + 32);
    body.gamma = loadValue<double>(b + 40);
    body.brightness = loadValue<int16_t>(b + 48);
    body.quarterTurns = loadValue<int16_t>(b + 52);
    body.flags = loadValue<int16_t>(b + 54);
    body.colourIndex = loadValue<int16_t>(b + 58);
    body.name = bodyName(b, kLongBodySize);
    return body;
}

std::string bodyName(const uint8_t* bytes, size_t bodySize) {
    return fixedName(bytes + bodySize - kRecordNameSize);
}

// One buffer is reused for every body, and only the match is returned. nullopt means a read
// failed, and an empty vector means no body matched.
std::optional<std::vector<uint8_t>> findNamedBody(PxStream& stream, uint64_t offset, uint64_t count,
                                                  size_t bodySize, const std::string& name) {
    std::vector<uint8_t> body(bodySize);
    for (uint64_t i = 0; i < count; ++i) {
        if (!readAt(stream, offset + i * bodySize, body.data(), bodySize))
            return std::nullopt;
        if (bodyName(body.data(), bodySize) == name)
            return body;
    }
    return std::vector<uint8_t>();
}

void applyShortRecord(const ShortBody& body, CorrelationRecord& record) {
    // A zero resolution becomes 1, so the extent in shiftForRightAngles never divides by zero
    // here.
    const double pixelsPerUnit = body.resolution == 0 ? 1.0 : body.resolution;
    applyPlacement(body.originX, body.originY, body.scale, pixelsPerUnit,
                   body.quarterTurns * 90.0 + body.rotation, record);
    record.displayValue = body.displayValue;
    record.colourFlag = 0;
}

void applyLongRecord(const LongBody& body, CorrelationRecord& record) {
    applyPlacement(body.originX, body.originY, body.scale, body.resolution,
                   body.quarterTurns * 90.0 + body.rotation, record);
}

std::vector<uint8_t> encodeUnnamedShortRecord(uint16_t mark, const CorrelationRecord& record,
                                              std::string_view name) {
    // Where a reader would move an origin of (0, 0): the stored origin is
    // the record's less that shift.
    ShortBody stored;
    // The stored body has origin 0 and 0 quarter turns, so shifted's origin afterwards is exactly
    // the shift a reader adds. That shift uses scaleX and pixelsPerUnitX for both axes, as a
    // reader of a short body would.
    stored.scale = record.scaleX;
    stored.resolution = record.pixelsPerUnitX;
    stored.rotation = record.rotation;
    CorrelationRecord shifted = record;
    applyShortRecord(stored, shifted);

    std::vector<uint8_t> bytes;
    bytes.reserve(kUnnamedShortRecordSize);
    ByteAppender out(bytes);
    out.u16(mark);
    out.u16(0);
    // Height before width, each kept to its low 16 bits.
    out.u16(static_cast<uint16_t>(record.height));
    out.u16(static_cast<uint16_t>(record.width));
    for (double value : {record.originX - shifted.originX, record.originY - shifted.originY,
                         record.scaleX, record.pixelsPerUnitX, record.rotation})
        out.real(value);
    // The third word is quarterTurns, written as 0, so a reader takes the whole rotation from the
    // double above.
    for (int16_t word :
         {int16_t{-1}, int16_t{0}, int16_t{0}, int16_t{1}, record.displayValue, int16_t{0}})
        out.u16(static_cast<uint16_t>(word));
    out.u32(0);
    // The name is cut to 144 bytes and padded with zeros, so the record is 8 + 40 + 12 + 4 + 144 =
    // 208 bytes.
    const size_t length = std::min(name.size(), kRecordNameSize);
    out.raw(name.data(), length);
    out.zeros(kRecordNameSize - length);
    return bytes;
}

} // namespace correlation
