/*
 * Reads and writes resource files that place an image. parseResourceHeader and
 * parseResourceDirectory decode the fixed 40-byte header and the 16-byte version-1 entries that
 * every reader and writer here starts from. readResourceRecord picks a reader by the header's
 * version: version 1 gives the image's own record, a named body or clip boundaries, and version 2
 * gives placement and colour. resourceV1Contents rebuilds a version-1 file around a new scrambled
 * record and leaves other entries' data where it lies. resourceV2Contents always emits a fresh
 * 174-byte file.
 */
#include "resource_file_format.h"

#include "byte_fields.h"
#include "clip_boundaries.h"
#include "stored_records.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace correlation {

namespace {

constexpr uint8_t kMagic[20] = {'K', 'V', 'R', ' ', 'R', 'E', 'S', 'O',  'U',  'R',
                                'C', 'E', ' ', 'F', 'I', 'L', 'E', 0x0D, 0x1A, 0x0D};
// Written as the byte-order mark at header offset 26 and in every entry this code creates;
// ResourceEntry::bigEndian treats any other mark as big-endian data.
constexpr uint16_t kLittleMark = 0x4949;
constexpr size_t kEntrySize = 16;
// A version-2 file is the 40-byte header plus four zero bytes, so its directory starts at 44;
// after the 2-byte count and eight 12-byte entries the values begin at 44 + 2 + 8 * 12 = 142,
// which kV2ValuesAt must match.
constexpr size_t kV2HeaderSize = 44;
constexpr uint16_t kV2Entries = 8;
constexpr size_t kV2EntrySize = 12;
constexpr uint32_t kV2ValuesAt = 142;

// What a version-2 file stores, in entry order.
struct V2Entry {
    uint16_t tag;
    uint16_t type;
};
// Tag and type pairs are written verbatim into the version-2 directory; readVersion2 checks only
// the entry count, not these values.
constexpr V2Entry kV2Layout[kV2Entries] = {{286, 12}, {287, 12}, {326, 12}, {327, 12},
                                           {328, 4},  {329, 1},  {330, 1},  {331, 1}};

// Tests that count bytes from offset fit in the file without computing offset + count, so a huge
// offset cannot wrap; for a 100-byte file, offset 90 with count 10 passes, count 11 fails, and
// offset 101 fails at once.
bool inside(ResourceBytes file, uint64_t offset, uint64_t count) {
    return offset <= file.size() && count <= file.size() - offset;
}

// 20 magic bytes, 6 zeros and the mark fill bytes 0 to 27, so version, count and directory offset
// land at 28, 30 and 32, the offsets parseResourceHeader reads and the writers below patch.
void appendHeader(ByteAppender& out, uint16_t version, uint16_t count, uint32_t directoryOffset,
                  uint32_t entrySize) {
    out.raw(kMagic, sizeof kMagic);
    out.zeros(6);
    out.u16(kLittleMark);
    out.u16(version);
    out.u16(count);
    out.u32(directoryOffset);
    out.u32(entrySize);
}

// The two reserved fields are always written as 0 and 1, so an entry rewritten from a parsed
// ResourceEntry loses whatever they held; offset and length sit at 8 and 12 as
// parseResourceDirectory expects.
void appendEntry(ByteAppender& out, const ResourceEntry& entry) {
    out.u16(entry.type);
    out.u16(0);
    out.u16(entry.mark);
    out.u16(1);
    out.u32(entry.offset);
    out.u32(entry.length);
}

// Overwrites an existing directory slot in place; at must point to 16 writable bytes.
void storeEntry(uint8_t* at, const ResourceEntry& entry) {
    std::vector<uint8_t> bytes;
    ByteAppender out(bytes);
    appendEntry(out, entry);
    std::copy(bytes.begin(), bytes.end(), at);
}

// The image's own record as stored: little-endian, nameless, scrambled. It
// keeps the record's rotation, and at 90, 180 and 270 degrees an origin less
// the shift that readers of the format add for the turn, so that the
// placement reads back as written. Writers that store rotation 0 and the
// record's own origin lose the rotation; a reader that ignores the stored
// rotation sees this image unrotated, and at right angles with its corner
// moved by that shift.
std::vector<uint8_t> storedUnnamedRecord(const CorrelationRecord& record) {
    std::vector<uint8_t> bytes = encodeUnnamedShortRecord(kLittleMark, record, {});
    scrambleRecord(bytes.data());
    return bytes;
}

// A directory right after the header can grow in place when everything after
// the header may move on by one entry: each entry's data lies wholly inside
// the header (it stays) or after the directory (it moves, and its offset
// with it).
bool entriesFollowTheHeader(const ResourceHeader& header,
                            const std::vector<ResourceEntry>& entries) {
    // The end of the current directory, e.g. 40 + 2 * 16 = 72 for two entries; non-empty data
    // starting between the header and this point overlaps the directory and rules out the move.
    const uint64_t directoryEnd = kResourceHeaderSize + uint64_t{header.count} * kEntrySize;
    return header.directoryOffset == kResourceHeaderSize &&
           std::all_of(entries.begin(), entries.end(), [&](const ResourceEntry& entry) {
               // Data wholly inside the header does not move, so its offset stays valid.
               if (entry.offset < kResourceHeaderSize)
                   return uint64_t{entry.offset} + entry.length <= kResourceHeaderSize;
               // Offsets that move gain 16, so they must leave that much room below UINT32_MAX;
               // empty entries may point anywhere past the header.
               return entry.offset <= UINT32_MAX - kEntrySize &&
                      (entry.length == 0 || entry.offset >= directoryEnd);
           });
}

// The new entry goes first in the directory and the record at the end; the
// old directory and data follow the new entry, and the entries pointing
// after the header follow their data.
std::optional<std::vector<uint8_t>> withEntryInserted(ResourceBytes file,
                                                      const ResourceHeader& header,
                                                      const std::vector<uint8_t>& stored) {
    // Every byte after the header moves on by one entry, so the old end lands at size + 16 and the
    // record is appended there; a 100-byte file gets its record at 116.
    const uint64_t recordAt = uint64_t{file.size()} + kEntrySize;
    if (recordAt + stored.size() > UINT32_MAX)
        return std::nullopt;
    std::vector<uint8_t> bytes(file.begin(), file.begin() + kResourceHeaderSize);
    ByteAppender out(bytes);
    appendEntry(out, {ResourceUnnamedRecord, kLittleMark, static_cast<uint32_t>(recordAt),
                      static_cast<uint32_t>(stored.size())});
    // The old directory and all data follow the new entry unchanged, now 16 bytes later.
    out.raw(file.data() + kResourceHeaderSize, file.size() - kResourceHeaderSize);
    out.raw(stored.data(), stored.size());
    // Only the count changes in the header; the directory stays at 40.
    storeValue<uint16_t>(bytes.data() + 30, static_cast<uint16_t>(header.count + 1));
    // Slot 0 holds the new entry, already correct; old entries now sit in slots 1 to count with
    // their offset 8 bytes in. Offsets into the header keep their value, the rest gain 16, so 72
    // becomes 88.
    for (size_t i = 1; i <= header.count; ++i) {
        uint8_t* offset = bytes.data() + kResourceHeaderSize + kEntrySize * i + 8;
        if (loadU32(offset) >= kResourceHeaderSize)
            storeValue<uint32_t>(offset, loadU32(offset) + static_cast<uint32_t>(kEntrySize));
    }
    return bytes;
}

// A directory elsewhere stays where it is, as do the data around it: a new
// directory with one more entry goes at the end, and the record after it.
std::optional<std::vector<uint8_t>> withDirectoryAppended(ResourceBytes file,
                                                          const ResourceHeader& header,
                                                          const std::vector<ResourceEntry>& entries,
                                                          const std::vector<uint8_t>& stored) {
    const uint64_t newDirectoryAt = file.size();
    // The new directory starts at the old end of file and the record follows its count + 1
    // entries: a 500-byte file with 3 entries gets its directory at 500 and its record at 564.
    const uint64_t recordAt = newDirectoryAt + (uint64_t{header.count} + 1) * kEntrySize;
    if (recordAt + stored.size() > UINT32_MAX)
        return std::nullopt;
    std::vector<uint8_t> bytes(file.begin(), file.end());
    ByteAppender out(bytes);
    for (const ResourceEntry& entry : entries)
        appendEntry(out, entry);
    appendEntry(out, {ResourceUnnamedRecord, kLittleMark, static_cast<uint32_t>(recordAt),
                      static_cast<uint32_t>(stored.size())});
    out.raw(stored.data(), stored.size());
    // The header is patched last; the old directory stays in the file, no longer referenced.
    storeValue<uint16_t>(bytes.data() + 30, static_cast<uint16_t>(header.count + 1));
    storeValue<uint32_t>(bytes.data() + 32, static_cast<uint32_t>(newDirectoryAt));
    return bytes;
}

// Applies every matching entry in directory order, so a later type-258 entry overrides an earlier
// one. Returns false on any out-of-range entry or failed clip read, else true only if a type-258
// (unnamed) or type-260 (named) entry was seen; clip boundaries alone leave it false.
bool readVersion1(ResourceBytes file, const ResourceHeader& header, bool unnamed,
                  ClipBoundaryStore& clips, CorrelationRecord& record) {
    const auto entries = parseResourceDirectory(file, header);
    if (!entries)
        return false;
    bool used = false;
    for (const ResourceEntry& entry : *entries) {
        if (entry.type == ResourceUnnamedRecord && unnamed) {
            if (!inside(file, entry.offset, kUnnamedShortRecordSize))
                return false;
            std::array<uint8_t, kUnnamedShortRecordSize> bytes;
            std::memcpy(bytes.data(), file.data() + entry.offset, bytes.size());
            // The stored bytes were scrambled after encoding, so they are unscrambled before any
            // byte swap and before the body past kRecordWordsSize is decoded.
            unscrambleRecord(bytes.data());
            if (entry.bigEndian())
                swapRecord(bytes.data(), bytes.size(), UnnamedShortRecordType);
            applyShortRecord(decodeShortBody(bytes.data() + kRecordWordsSize), record);
            used = true;
        } else if (entry.type == ResourceNamedBodies && !unnamed) {
            // A trailing partial body is ignored: only whole bodies are counted and checked
            // against the file.
            const size_t count = entry.length / kShortBodySize;
            if (!inside(file, entry.offset, uint64_t{count} * kShortBodySize))
                return false;
            for (size_t i = 0; i < count; ++i) {
                std::array<uint8_t, kShortBodySize> bytes;
                std::memcpy(bytes.data(), file.data() + entry.offset + i * kShortBodySize,
                            bytes.size());
                if (entry.bigEndian())
                    swapRecord(bytes.data(), bytes.size(), NamedShortBodyType);
                const ShortBody body = decodeShortBody(bytes.data());
                // The first body whose name equals record.entryName is applied; later duplicates
                // are skipped.
                if (body.name == record.entryName) {
                    applyShortRecord(body, record);
                    break;
                }
            }
            // Counts as used even when no body matched, leaving the record's earlier values in
            // place.
            used = true;
        } else if (entry.type == ResourceClipBoundaries && unnamed) {
            if (!inside(file, entry.offset, entry.length))
                return false;
            // The whole length was checked, but only whole items are copied and swapped one by
            // one.
            const size_t count = entry.length / kClipItemSize;
            std::vector<uint8_t> items(file.begin() + entry.offset,
                                       file.begin() + entry.offset + count * kClipItemSize);
            for (size_t i = 0; entry.bigEndian() && i < count; ++i)
                swapRecord(items.data() + i * kClipItemSize, kClipItemSize, ClipBoundaryItemType);
            if (!readClipBoundaries(items.data(), count, clips, record))
                return false;
        }
    }
    return used;
}

// Rotation is reset to 0 before anything else, so it stays 0 even when the read then fails.
bool readVersion2(ResourceBytes file, const ResourceHeader& header, CorrelationRecord& record) {
    record.rotation = 0;
    const uint64_t at = header.directoryOffset;
    // 98 bytes for the count and eight entries must fit at the directory, and the count must be
    // exactly 8.
    if (!inside(file, at, 2 + kV2Entries * kV2EntrySize) || loadU16(file.data() + at) != kV2Entries)
        return false;
    uint32_t values[kV2Entries];
    // Each value is the last u32 of its 12-byte entry, 8 bytes in.
    for (size_t i = 0; i < kV2Entries; ++i)
        values[i] = loadU32(file.data() + at + 2 + kV2EntrySize * i + 8);
    double placement[4];
    // The first four values are file offsets of the doubles, each needing 8 bytes in range.
    for (size_t i = 0; i < 4; ++i) {
        if (!inside(file, values[i], 8))
            return false;
        placement[i] = loadDouble(file.data() + values[i]);
    }
    record.originX = placement[0];
    record.originY = placement[1];
    record.scaleX = placement[2];
    record.scaleY = placement[3];
    if (record.imageKind == 1) {
        record.displayValue = 256;
    } else {
        for (size_t i = 0; i < 3; ++i)
            record.colourBytes[i] = static_cast<uint8_t>(values[5 + i] & 0xFF);
        // A flag of 0 reads back as 255 and anything else as 0; the writer stores 1 only for
        // colourBytes 3 of 0, so an alpha such as 128 round-trips as 255.
        record.colourBytes[3] = values[4] == 0 ? 255 : 0;
        record.colourFlag = 1;
    }
    return true;
}

} // namespace

std::optional<ResourceHeader> parseResourceHeader(ResourceBytes file) {
    // Only size and magic are checked; the mark at 26 and the entry size at 36 are not read.
    if (file.size() < kResourceHeaderSize || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    return ResourceHeader{loadU16(file.data() + 28), loadU16(file.data() + 30),
                          loadU32(file.data() + 32)};
}

std::optional<std::vector<ResourceEntry>> parseResourceDirectory(ResourceBytes file,
                                                                 const ResourceHeader& header) {
    // Only the directory itself is checked against the file; entry offsets are checked by callers
    // when used. A count of 0 gives an empty list.
    if (!inside(file, header.directoryOffset, uint64_t{header.count} * kEntrySize))
        return std::nullopt;
    std::vector<ResourceEntry> entries;
    entries.reserve(header.count);
    for (size_t i = 0; i < header.count; ++i) {
        const uint8_t* e = file.data() + header.directoryOffset + kEntrySize * i;
        entries.push_back({loadU16(e), loadU16(e + 4), loadU32(e + 8), loadU32(e + 12)});
    }
    return entries;
}

void scrambleRecord(uint8_t* record) {
    std::array<uint8_t, kUnnamedShortRecordSize> moved;
    for (size_t i = 0; i < moved.size(); ++i)
        moved[(i + kScrambleShift) % moved.size()] = record[i];
    for (size_t i = 0; i < moved.size(); ++i)
        record[i] =
            static_cast<uint8_t>((moved[i] >> kScrambleBits) | (moved[i] << (8 - kScrambleBits)));
}

void unscrambleRecord(uint8_t* record) {
    std::array<uint8_t, kUnnamedShortRecordSize> turned;
    for (size_t i = 0; i < turned.size(); ++i)
        turned[i] =
            static_cast<uint8_t>((record[i] << kScrambleBits) | (record[i] >> (8 - kScrambleBits)));
    // Reading from (i + 77) mod 208 undoes the move, so record[0] takes the byte stored at 77.
    for (size_t i = 0; i < turned.size(); ++i)
        record[i] = turned[(i + kScrambleShift) % turned.size()];
}

bool readResourceRecord(ResourceBytes file, bool unnamed, ClipBoundaryStore& clips,
                        CorrelationRecord& record) {
    const auto header = parseResourceHeader(file);
    if (!header)
        return false;
    if (header->version == 1)
        return readVersion1(file, *header, unnamed, clips, record);
    if (header->version == 2)
        return readVersion2(file, *header, record);
    return false;
}

std::optional<CorrelationNameList> resourceRecordNames(ResourceBytes file) {
    const auto header = parseResourceHeader(file);
    if (!header)
        return std::nullopt;
    CorrelationNameList names;
    // Any version other than 1, including unknown ones, yields an empty list rather than nothing.
    if (header->version != 1)
        return names;
    const auto entries = parseResourceDirectory(file, *header);
    if (!entries)
        return std::nullopt;
    for (const ResourceEntry& entry : *entries) {
        if (entry.type != ResourceNamedBodies)
            continue;
        const size_t count = entry.length / kShortBodySize;
        if (!inside(file, entry.offset, uint64_t{count} * kShortBodySize))
            return std::nullopt;
        for (size_t i = 0; i < count; ++i) {
            std::array<uint8_t, kShortBodySize> bytes;
            std::memcpy(bytes.data(), file.data() + entry.offset + i * kShortBodySize,
                        bytes.size());
            if (entry.bigEndian())
                swapRecord(bytes.data(), bytes.size(), NamedShortBodyType);
            // Names come in file order across all type-260 entries, duplicates kept.
            names.push_back(decodeShortBody(bytes.data()).name);
        }
    }
    return names;
}

std::optional<std::vector<uint8_t>> resourceV1Contents(const std::optional<ResourceBytes>& existing,
                                                       const CorrelationRecord& record) {
    const std::vector<uint8_t> stored = storedUnnamedRecord(record);
    std::vector<uint8_t> bytes;
    ByteAppender out(bytes);
    // With no file or an empty one a fresh file is built: header, one entry at 40, and the record
    // at 40 + 16 = 56.
    if (!existing || existing->empty()) {
        const uint32_t recordAt = kResourceHeaderSize + kEntrySize;
        appendHeader(out, 1, 1, kResourceHeaderSize, kEntrySize);
        appendEntry(out, {ResourceUnnamedRecord, kLittleMark, recordAt,
                          static_cast<uint32_t>(stored.size())});
        out.raw(stored.data(), stored.size());
        return bytes;
    }
    const auto header = parseResourceHeader(*existing);
    // A non-version-1 file or a directory past the end gives nothing, so the file is not replaced.
    const auto entries =
        header && header->version == 1 ? parseResourceDirectory(*existing, *header) : std::nullopt;
    if (!entries)
        return std::nullopt;

    // The last type-258 entry is the one a read applies last.
    std::optional<size_t> old;
    for (size_t i = 0; i < entries->size(); ++i) {
        if ((*entries)[i].type == ResourceUnnamedRecord)
            old = i;
    }
    if (!old) {
        // The 16-bit count cannot take another entry.
        if (header->count == UINT16_MAX)
            return std::nullopt;
        return entriesFollowTheHeader(*header, *entries)
                   ? withEntryInserted(*existing, *header, stored)
                   : withDirectoryAppended(*existing, *header, *entries, stored);
    }

    bytes.assign(existing->begin(), existing->end());
    const uint64_t size = bytes.size();
    const uint32_t directoryAt = header->directoryOffset;
    const uint64_t directoryEnd = uint64_t{directoryAt} + uint64_t{header->count} * kEntrySize;
    ResourceEntry entry = (*entries)[*old];
    const uint64_t from = entry.offset;
    const uint64_t to = from + stored.size();
    // The old place is reused only if the record fits its old length and the file, starts after
    // the header and misses the directory; an old record at 200 spanning 200 to 408 qualifies when
    // the directory ends at 88.
    bool inPlace = entry.length >= stored.size() && to <= size && from >= kResourceHeaderSize &&
                   (to <= directoryAt || from >= directoryEnd);
    // The span must also miss every other non-empty entry's data, or rewriting would change it.
    for (size_t i = 0; inPlace && i < entries->size(); ++i) {
        const ResourceEntry& other = (*entries)[i];
        inPlace = i == *old || other.length == 0 || uint64_t{other.offset} >= to ||
                  uint64_t{other.offset} + other.length <= from;
    }
    // A moved record is appended at the old end, which must stay within 32-bit offsets.
    if (!inPlace && size + stored.size() > UINT32_MAX)
        return std::nullopt;
    // Only this directory slot is rewritten, keeping the entry's position and so its last-applied
    // priority; a moved record's old bytes stay in the file unreferenced.
    entry.offset = inPlace ? entry.offset : static_cast<uint32_t>(size);
    entry.length = static_cast<uint32_t>(stored.size());
    entry.mark = kLittleMark; // the record is now stored little-endian
    storeEntry(bytes.data() + directoryAt + kEntrySize * *old, entry);
    if (inPlace)
        std::copy(stored.begin(), stored.end(), bytes.begin() + static_cast<long>(from));
    else
        out.raw(stored.data(), stored.size());
    return bytes;
}

std::optional<std::vector<uint8_t>> resourceV2Contents(const std::optional<ResourceBytes>& existing,
                                                       const CorrelationRecord& record) {
    // Only an absent or empty file, a version-2 file, or a version-1 file whose entries are all
    // type 258 (including none) may be replaced; the old contents are discarded entirely.
    if (existing && !existing->empty()) {
        const auto header = parseResourceHeader(*existing);
        if (!header || (header->version != 1 && header->version != 2))
            return std::nullopt;
        if (header->version == 1) {
            const auto entries = parseResourceDirectory(*existing, *header);
            if (!entries || std::any_of(entries->begin(), entries->end(), [](const auto& e) {
                    return e.type != ResourceUnnamedRecord;
                }))
                return std::nullopt;
        }
    }
    std::vector<uint8_t> bytes;
    ByteAppender out(bytes);
    // The header records count 0, directory 44 and entry size 0; the four zero bytes pad it out to
    // 44.
    appendHeader(out, 2, 0, kV2HeaderSize, 0);
    out.u32(0);
    out.u16(kV2Entries);
    // Offsets of the four doubles, then the transparency flag and the red, green and blue bytes
    // stored directly as values.
    const uint32_t values[kV2Entries] = {kV2ValuesAt,
                                         kV2ValuesAt + 8,
                                         kV2ValuesAt + 16,
                                         kV2ValuesAt + 24,
                                         record.colourBytes[3] == 0 ? 1u : 0u,
                                         record.colourBytes[0],
                                         record.colourBytes[1],
                                         record.colourBytes[2]};
    for (size_t i = 0; i < kV2Entries; ++i) {
        out.u16(kV2Layout[i].tag);
        out.u16(kV2Layout[i].type);
        out.u32(1);
        out.u32(values[i]);
    }
    // The doubles fill bytes 142 to 173, making the file 174 bytes.
    for (double value : {record.originX, record.originY, record.scaleX, record.scaleY})
        out.real(value);
    return bytes;
}

} // namespace correlation
