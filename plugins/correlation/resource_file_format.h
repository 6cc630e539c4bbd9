#pragma once

#include "correlation_protocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Resource files (".res"), little-endian. A 40-byte header: the magic
// "KVR RESOURCE FILE" CR 0x1A CR, 6 zero bytes, 0x4949, the version, the
// directory entry count, the directory offset and the entry size (16).
//
// Version 1: 16-byte directory entries {u16 type, u16 0, u16 byte-order mark
// of the entry's data (0x4949 little-endian, else big-endian), u16 1, u32
// offset, u32 length}. Type 258 holds the image's own 208-byte type-2
// record, stored scrambled; type 260 named 200-byte short bodies; type 261
// the clip-boundary items of the image's own record.
//
// Version 2 (written with a 44-byte header): at the directory offset 44 the
// entry count 8 and eight 12-byte tag entries, then the doubles origin x,
// origin y, scale x and scale y at 142, 150, 158 and 166; entries 5 to 8 hold
// a transparency flag (1 when colourBytes 3 is 0) and the red, green and
// blue bytes.
namespace correlation {

inline constexpr size_t kResourceHeaderSize = 40;
inline constexpr size_t kMaxResourceFileBytes = size_t{64} << 20;

enum ResourceEntryType : uint16_t {
    ResourceUnnamedRecord = 258,
    ResourceNamedBodies = 260,
    ResourceClipBoundaries = 261,
};

struct ResourceHeader {
    uint16_t version = 0;
    uint16_t count = 0;
    uint32_t directoryOffset = 0;
};

struct ResourceEntry {
    uint16_t type = 0;
    uint16_t mark = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    bool bigEndian() const { return mark != 0x4949; }
};

using ResourceBytes = std::span<const uint8_t>;

// The header of a resource file; nothing for a short file or another magic.
std::optional<ResourceHeader> parseResourceHeader(ResourceBytes file);

// The version-1 directory; nothing when an entry lies beyond the file.
std::optional<std::vector<ResourceEntry>> parseResourceDirectory(ResourceBytes file,
                                                                 const ResourceHeader& header);

// The stored form of a type-258 record and its inverse: the bytes move
// kScrambleShift places on (modulo 208) and the bits of each byte are rotated
// right by kScrambleBits.
inline constexpr size_t kScrambleShift = 77;
inline constexpr unsigned kScrambleBits = 3;
void scrambleRecord(uint8_t* record);
void unscrambleRecord(uint8_t* record);

// Fills the record from a resource file's contents: version 1 from its
// image's own record (with its clip boundaries) or from the named body the
// record asks for, version 2 from its placement and colour.
bool readResourceRecord(ResourceBytes file, bool unnamed, class ClipBoundaryStore& clips,
                        CorrelationRecord& record);

// The names of the named bodies of a version-1 file (none for version 2);
// nothing for a damaged file.
std::optional<CorrelationNameList> resourceRecordNames(ResourceBytes file);

// The whole new contents of a resource file holding `record`, from the
// existing contents (nothing: no file). Version 1 keeps every other entry
// and its data and refuses (nothing) an existing file that is not a
// version-1 file or whose directory lies beyond its end; a new image record
// goes first into a directory that follows the header, moving what follows
// on by one entry, and into a new directory at the end of any other file.
// Version 2 refuses to replace a file that holds anything besides the
// image's own record.
std::optional<std::vector<uint8_t>> resourceV1Contents(const std::optional<ResourceBytes>& existing,
                                                       const CorrelationRecord& record);
std::optional<std::vector<uint8_t>> resourceV2Contents(const std::optional<ResourceBytes>& existing,
                                                       const CorrelationRecord& record);

} // namespace correlation
