/*
 * Builds stored georeference records, colour blocks and clip items as byte vectors in either byte
 * order. Each public function makes its own ByteWriter and returns its bytes. The short and long
 * bodies share the templates bodyBytes and unnamedRecordBytes, which pick the matching writeBody
 * overload. polygonItems spreads a polygon's points over several clip items.
 */
#include "stored_record_writer.h"

#include "byte_writer.h"

#include <algorithm>

namespace correlation_test {

namespace {

// The words an unnamed record starts with: mark, 0, height, width.
void writeUnnamedPrefix(ByteWriter& out, uint16_t mark, int16_t height, int16_t width) {
    // Eight bytes in all; height and width keep their bit patterns when cast to unsigned, so -1 is
    // written as 0xFFFF.
    out.word(mark);
    out.word(0);
    out.word(static_cast<uint16_t>(height));
    out.word(static_cast<uint16_t>(width));
}

void writeBody(ByteWriter& out, const ShortBodyFields& body) {
    // 5 doubles (40) + 6 words (12) + the long (4) + the 144-byte name = 200 bytes.
    for (double value : {body.originX, body.originY, body.scale, body.resolution, body.rotation})
        out.real(value);
    for (int16_t value : body.words)
        out.word(static_cast<uint16_t>(value));
    out.longWord(static_cast<uint32_t>(body.longValue));
    out.name(body.name);
}

void writeBody(ByteWriter& out, const LongBodyFields& body) {
    // 6 doubles (48) + 7 words (14) + 50 zero bytes + the 144-byte name = 256 bytes.
    for (double value :
         {body.originX, body.originY, body.scale, body.resolution, body.rotation, body.gamma})
        out.real(value);
    for (int16_t value : body.words)
        out.word(static_cast<uint16_t>(value));
    out.zeros(50);
    out.name(body.name);
}

// Overload resolution on Body picks the short or long layout; a body type without a writeBody
// overload does not compile.
template <class Body> std::vector<uint8_t> bodyBytes(const Body& body, ByteOrder order) {
    ByteWriter out(order);
    writeBody(out, body);
    return out.take();
}

template <class Body>
std::vector<uint8_t> unnamedRecordBytes(uint16_t mark, int16_t height, int16_t width,
                                        const Body& body, ByteOrder order) {
    ByteWriter out(order);
    writeUnnamedPrefix(out, mark, height, width);
    writeBody(out, body);
    return out.take();
}

} // namespace

std::vector<uint8_t> shortBodyBytes(const ShortBodyFields& body, ByteOrder order) {
    return bodyBytes(body, order);
}

std::vector<uint8_t> unnamedShortRecordBytes(uint16_t mark, int16_t height, int16_t width,
                                             const ShortBodyFields& body, ByteOrder order) {
    return unnamedRecordBytes(mark, height, width, body, order);
}

std::vector<uint8_t> longBodyBytes(const LongBodyFields& body, ByteOrder order) {
    return bodyBytes(body, order);
}

std::vector<uint8_t> unnamedLongRecordBytes(uint16_t mark, int16_t height, int16_t width,
                                            const LongBodyFields& body, ByteOrder order) {
    return unnamedRecordBytes(mark, height, width, body, order);
}

std::vector<uint8_t> colourBlockBytes(int16_t flagWord, const std::array<uint8_t, 256>& table,
                                      ByteOrder order) {
    ByteWriter out(order);
    // 2 + 256 = 258 bytes.
    out.word(static_cast<uint16_t>(flagWord));
    for (uint8_t level : table)
        out.byte(level);
    return out.take();
}

std::vector<uint8_t> clipItemBytes(const ClipItemFields& item, ByteOrder order) {
    ByteWriter out(order);
    // 1 + 1 + 2 + 4 zero bytes + 20 doubles (160) = 168 bytes; all 20 value slots are written,
    // whatever the count says.
    out.byte(item.kind);
    out.byte(item.flag);
    out.word(static_cast<uint16_t>(item.count));
    out.zeros(4);
    for (double value : item.values)
        out.real(value);
    return out.take();
}

std::vector<uint8_t> polygonItems(int pointCount, uint8_t flag, ByteOrder order) {
    std::vector<uint8_t> bytes;
    int remaining = pointCount;
    int point = 0;
    bool first = true;
    // A do-while, so a polygon with no points still yields one item with count 0.
    do {
        ClipItemFields item;
        item.kind = 1;
        // Only the first item carries the caller's flag and the total count; continuation items
        // get flag 6 and their own count. For 23 points the counts are 23, 10 and 3: three items
        // of 168 bytes.
        item.flag = first ? flag : 6;
        item.count = static_cast<int16_t>(first ? pointCount : std::min(remaining, 10));
        // Point k gets x = 100 + k and y = 200 + k, numbered across all items; slots past an
        // item's points stay zero because item is fresh on each pass.
        for (int j = 0; j < std::min(remaining, 10); ++j, ++point) {
            item.values[2 * j] = 100.0 + point;
            item.values[2 * j + 1] = 200.0 + point;
        }
        remaining -= std::min(remaining, 10);
        const auto itemBytes = clipItemBytes(item, order);
        bytes.insert(bytes.end(), itemBytes.begin(), itemBytes.end());
        first = false;
    } while (remaining > 0);
    return bytes;
}

} // namespace correlation_test
