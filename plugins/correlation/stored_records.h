#pragma once

#include "correlation_protocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PxStream;

// The fixed-layout georeference records that image trailers, private TIFF
// directories and resource files store, little-endian unless swapped.
namespace correlation {

// Record types that carry data the plug-in reads.
enum StoredRecordType : int {
    UnnamedShortRecordType = 2, // 4 words, then a short body
    NamedShortBodyType = 4,
    ClipBoundaryItemType = 5,
    ColourBlockType = 12,
    UnnamedLongRecordType = 14, // 4 words, then a long body
    NamedLongBodyType = 18,
};

inline constexpr size_t kShortBodySize = 200;
inline constexpr size_t kLongBodySize = 256;
inline constexpr size_t kRecordWordsSize = 8; // the 4 words in front of types 2 and 14
inline constexpr size_t kClipItemSize = 168;
inline constexpr size_t kRecordNameSize = 144;
inline constexpr size_t kUnnamedShortRecordSize = kRecordWordsSize + kShortBodySize; // 208
inline constexpr size_t kUnnamedLongRecordSize = kRecordWordsSize + kLongBodySize;   // 264
inline constexpr int kLayoutTypes = 20;

// The layout of a record type ("" for types without one, and for types
// outside 0..19). Widths: s int16, l int32, d double, c one byte; a decimal
// count may precede a letter; parentheses group once.
std::string_view layoutDescriptor(int type);

// The bytes a descriptor covers; nothing for a malformed descriptor.
std::optional<size_t> layoutSize(std::string_view descriptor);

// Reverses the bytes of every value the descriptor names, walking the
// record from its start. False, with the swap stopped there, for a malformed
// descriptor or one that runs past `size`.
bool swapByLayout(std::string_view descriptor, uint8_t* record, size_t size);

// Swaps a record by the layout of its type; other types stay unchanged.
bool swapRecord(uint8_t* record, size_t size, int type);

void swapShorts(uint8_t* values, size_t count);
void swapLongs(uint8_t* values, size_t count);
void swapDoubles(uint8_t* values, size_t count);

struct ShortBody {
    double originX = 0, originY = 0, scale = 0, resolution = 0, rotation = 0;
    int16_t word1 = 0, word2 = 0, quarterTurns = 0, word4 = 0, displayValue = 0, word6 = 0;
    int32_t longValue = 0;
    std::string name;
};

struct LongBody {
    double originX = 0, originY = 0, scale = 0, resolution = 0, rotation = 0, gamma = 0;
    int16_t brightness = 0, quarterTurns = 0, flags = 0, colourIndex = 0;
    std::string name;
};

// Bodies decoded from little-endian bytes (kShortBodySize, kLongBodySize).
// A name runs to its first zero byte, or fills its field.
ShortBody decodeShortBody(const uint8_t* bytes);
LongBody decodeLongBody(const uint8_t* bytes);

// The name of a short or long body of `bodySize` bytes: the last 144 bytes
// of either.
std::string bodyName(const uint8_t* bytes, size_t bodySize);

// The first of `count` bodies of `bodySize` bytes from `offset` on whose
// name is `name`, read one by one up to the match; empty when none matches.
// Nothing when a body before the match lies beyond the end of the file.
std::optional<std::vector<uint8_t>> findNamedBody(PxStream& stream, uint64_t offset, uint64_t count,
                                                  size_t bodySize, const std::string& name);

// Fill a record from a body: origin, scale, pixels per unit, rotation with
// its quarter turns, and the origin shift of right-angle rotations. The
// short body also sets displayValue and clears colourFlag.
void applyShortRecord(const ShortBody& body, CorrelationRecord& record);
void applyLongRecord(const LongBody& body, CorrelationRecord& record);

// The 208-byte type-2 record a writer stores for `record`, little-endian:
// the words mark, 0, height, width, then a short body with the record's
// origin, scaleX, pixelsPerUnitX and rotation, the words -1, 0, 0, 1,
// displayValue, 0, the long 0 and `name` (cut to its field, zero-padded).
// For a rotation of exactly 90, 180 or 270 degrees the stored origin is the
// one that applyShortRecord turns back into the record's origin.
std::vector<uint8_t> encodeUnnamedShortRecord(uint16_t mark, const CorrelationRecord& record,
                                              std::string_view name);

} // namespace correlation
