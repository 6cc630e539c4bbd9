#include "trailer_source.h"

#include "byte_fields.h"
#include "correlation_file.h"
#include "px_stream.h"
#include "stored_colour.h"
#include "stored_records.h"
#include "stream_bytes.h"

#include <algorithm>
#include <cstring>

namespace correlation {

namespace {

constexpr uint8_t kSignature[16] = {0,    0,    0,    0,    0,    0,    0,    0,
                                    0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A};
constexpr size_t kEntrySize = 16;
constexpr size_t kEntriesAt = 24;
constexpr uint16_t kWrittenRecordWord3 = 2;
constexpr uint16_t kRlcRecordMark = 0x4D4D; // "MM"

bool isQds(const CorrelationFile& file) {
    return file.formatName() == "QDS";
}

// Named records of a type-4 entry: long bodies in QDS images, short bodies
// otherwise; of a type-18 entry: long bodies.
bool namedBodiesAreLong(const CorrelationFile& file, uint16_t type) {
    return type == NamedLongBodyType || isQds(file);
}

size_t namedBodySize(const CorrelationFile& file, const TrailerEntry& entry) {
    return namedBodiesAreLong(file, entry.type) ? kLongBodySize : kShortBodySize;
}

std::optional<std::vector<uint8_t>> recordAt(PxStream& stream, const TrailerEntry& entry,
                                             size_t size) {
    return readBytesAt(stream, entry.offset, size);
}

bool isNamedEntry(uint16_t type) {
    return type == NamedShortBodyType || type == NamedLongBodyType;
}

// What one read collects from the entries in order; later entries overwrite
// what earlier ones set.
struct TrailerRead {
    bool placed = false;   // a record placed the image
    bool longRead = false; // a long record was applied
    std::optional<LongBody> colourBody;
    ColourBlock colour;
};

// Applies the first body whose name is the wanted entry's. The bodies are
// read one by one up to the match: an item count that runs past the end of
// the file fails only when no body before the end matches.
bool applyNamed(CorrelationFile& file, const TrailerEntry& entry, CorrelationRecord& record,
                TrailerRead& state) {
    const size_t bodySize = namedBodySize(file, entry);
    const auto found =
        findNamedBody(*file.stream(), entry.offset, entry.items, bodySize, record.entryName);
    if (!found)
        return false;
    if (found->empty())
        return true;
    if (bodySize == kLongBodySize) {
        const LongBody body = decodeLongBody(found->data());
        applyLongRecord(body, record);
        state.colourBody = body;
        state.longRead = state.longRead || entry.type == NamedLongBodyType;
    } else {
        applyShortRecord(decodeShortBody(found->data()), record);
    }
    return true;
}

bool applyEntry(CorrelationFile& file, const TrailerEntry& entry, bool unnamed,
                CorrelationRecord& record, TrailerRead& state) {
    PxStream& stream = *file.stream();
    switch (entry.type) {
    case UnnamedShortRecordType: {
        if (!unnamed)
            return true;
        const auto bytes = recordAt(stream, entry, kUnnamedShortRecordSize);
        if (!bytes)
            return false;
        applyShortRecord(decodeShortBody(bytes->data() + kRecordWordsSize), record);
        state.placed = true;
        return true;
    }
    case NamedShortBodyType:
    case NamedLongBodyType:
        return unnamed || applyNamed(file, entry, record, state);
    case ClipBoundaryItemType: {
        if (!unnamed)
            return true;
        if (uint64_t{entry.items} * kClipItemSize > entry.length)
            return false;
        const auto bytes = recordAt(stream, entry, entry.length);
        return bytes &&
               readClipBoundaries(bytes->data(), entry.items, file.clipBoundaries(), record);
    }
    case ColourBlockType: {
        const auto bytes = recordAt(stream, entry, kColourBlockSize);
        if (!bytes)
            return false;
        state.colour = decodeColourBlock(bytes->data());
        return true;
    }
    case UnnamedLongRecordType: {
        if (!unnamed)
            return true;
        const auto bytes = recordAt(stream, entry, kUnnamedLongRecordSize);
        if (!bytes)
            return false;
        const LongBody body = decodeLongBody(bytes->data() + kRecordWordsSize);
        applyLongRecord(body, record);
        state.colourBody = body;
        state.longRead = true;
        state.placed = true;
        return true;
    }
    default:
        return true;
    }
}

bool overlaps(const TrailerEntry& entry, uint64_t from, uint64_t to) {
    const uint64_t start = entry.offset;
    const uint64_t end = start + entry.length;
    return entry.length > 0 && start < to && from < end;
}

} // namespace

bool Trailer::readable() const {
    return first.word2 == 2 || first.word2 == 5 || first.word2 == 262;
}

std::optional<Trailer> readTrailerAtEnd(PxStream& stream) {
    const int64_t size = stream.size();
    if (size < static_cast<int64_t>(kTrailerSize))
        return std::nullopt;
    uint8_t bytes[kTrailerSize];
    if (!readAt(stream, static_cast<uint64_t>(size) - kTrailerSize, bytes, kTrailerSize) ||
        std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return std::nullopt;
    const auto entryAt = [&](size_t i) {
        const uint8_t* e = bytes + kEntriesAt + kEntrySize * i;
        return TrailerEntry{loadU16(e),     loadU16(e + 2), loadU16(e + 4),
                            loadU16(e + 6), loadU32(e + 8), loadU32(e + 12)};
    };
    Trailer trailer;
    trailer.first = entryAt(0);
    const size_t count = std::min<size_t>(loadU16(bytes + 22), kTrailerEntries);
    for (size_t i = 0; i < count; ++i)
        trailer.entries.push_back(entryAt(i));
    return trailer;
}

std::array<uint8_t, kTrailerSize> encodeTrailer(const std::vector<TrailerEntry>& entries) {
    std::vector<uint8_t> bytes;
    bytes.reserve(kTrailerSize);
    ByteAppender out(bytes);
    out.raw(kSignature, sizeof kSignature);
    out.u16(0x4949);
    out.u16(0xFFFF);
    out.u16(2);
    const size_t count = std::min(entries.size(), kTrailerEntries);
    out.u16(static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const TrailerEntry& e = entries[i];
        for (uint16_t word : {e.type, e.word2, e.word3, e.items})
            out.u16(word);
        out.u32(e.offset);
        out.u32(e.length);
    }
    out.zeros(kTrailerSize - bytes.size());
    std::array<uint8_t, kTrailerSize> trailer{};
    std::copy(bytes.begin(), bytes.end(), trailer.begin());
    return trailer;
}

bool TrailerSource::isPresent(CorrelationFile& file) const {
    const auto trailer = file.stream() ? readTrailerAtEnd(*file.stream()) : std::nullopt;
    if (!trailer)
        return false;
    return std::any_of(trailer->entries.begin(), trailer->entries.end(), [](const auto& e) {
        return e.type == UnnamedShortRecordType || e.type == UnnamedLongRecordType;
    });
}

bool TrailerSource::read(CorrelationFile& file, CorrelationRecord& record) const {
    const auto trailer = file.stream() ? readTrailerAtEnd(*file.stream()) : std::nullopt;
    if (!trailer || !trailer->readable())
        return false;
    const bool unnamed = file.wantsUnnamedEntry(record);
    TrailerRead state;
    for (const TrailerEntry& entry : trailer->entries) {
        if (!applyEntry(file, entry, unnamed, record, state))
            return false;
    }
    // The image's own record must be there; a named one may be missing.
    if (unnamed && !state.placed)
        return false;
    if (!isQds(file))
        return true;
    if (state.longRead && state.colourBody)
        applyStoredColour(*state.colourBody, state.colour, ColourLevels::ThroughGamma, record);
    else
        record.colourFlag = 0;
    return true;
}

bool TrailerSource::entryNames(CorrelationFile& file, CorrelationNameList& names) const {
    names.clear();
    const auto trailer = file.stream() ? readTrailerAtEnd(*file.stream()) : std::nullopt;
    if (!trailer)
        return true;
    if (!trailer->readable())
        return false;
    for (const TrailerEntry& entry : trailer->entries) {
        if (!isNamedEntry(entry.type))
            continue;
        const size_t bodySize = namedBodySize(file, entry);
        const auto bodies =
            readBytesAt(*file.stream(), entry.offset, uint64_t{entry.items} * bodySize);
        if (!bodies)
            return false;
        for (size_t i = 0; i < entry.items; ++i)
            names.push_back(bodyName(bodies->data() + i * bodySize, bodySize));
    }
    return true;
}

bool TrailerSource::canWrite(const CorrelationFile& file) const {
    return file.formatName() == "RLC";
}

bool TrailerSource::write(CorrelationFile& file, const CorrelationRecord& record) const {
    PxStream* stream = file.stream();
    if (!canWrite(file) || !stream)
        return false;
    const auto trailer = readTrailerAtEnd(*stream);
    if (!trailer || !trailer->readable() || trailer->entries.empty())
        return false;
    const uint64_t fileSize = static_cast<uint64_t>(stream->size());
    const uint64_t trailerAt = fileSize - kTrailerSize;

    std::vector<TrailerEntry> entries = trailer->entries;
    // Clip boundaries lie in the ground coordinates of the placement being
    // replaced: they go with it. Named records keep their own placements.
    entries.erase(
        std::remove_if(entries.begin() + 1, entries.end(),
                       [](const TrailerEntry& e) { return e.type == ClipBoundaryItemType; }),
        entries.end());
    // The last type-2 entry is the one a read applies last.
    std::optional<size_t> old;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].type == UnnamedShortRecordType)
            old = i;
    }
    bool inPlace = false;
    if (old) {
        const TrailerEntry& e = entries[*old];
        const uint64_t end = uint64_t{e.offset} + kUnnamedShortRecordSize;
        inPlace = end == trailerAt && e.length == kUnnamedShortRecordSize;
        // Other entries of the same record (entry 0 naming it too) may stay.
        const auto sameRecord = [&](const TrailerEntry& other) {
            return other.type == e.type && other.offset == e.offset && other.length == e.length;
        };
        for (size_t i = 0; inPlace && i < entries.size(); ++i)
            inPlace = sameRecord(entries[i]) || !overlaps(entries[i], e.offset, end);
    }
    const uint64_t recordAtOffset = inPlace ? entries[*old].offset : fileSize;
    if (recordAtOffset + kUnnamedShortRecordSize + kTrailerSize > UINT32_MAX)
        return false; // beyond what a trailer offset holds

    const TrailerEntry written{UnnamedShortRecordType,
                               0,
                               kWrittenRecordWord3,
                               1,
                               static_cast<uint32_t>(recordAtOffset),
                               static_cast<uint32_t>(kUnnamedShortRecordSize)};
    // The written record's entry goes last, so that no unnamed long record
    // read after it hides it. Entry 0 carries the coding kind that makes the
    // trailer readable and stays as it is, even when it is the old record
    // itself (patched in place, it then names the new record too).
    if (old && *old != 0)
        entries.erase(entries.begin() + static_cast<long>(*old));
    if (entries.size() >= kTrailerEntries)
        return false;
    entries.push_back(written);

    std::vector<uint8_t> bytes = encodeUnnamedShortRecord(kRlcRecordMark, record, file.imagePath());
    const auto trailerBytes = encodeTrailer(entries);
    bytes.insert(bytes.end(), trailerBytes.begin(), trailerBytes.end());
    // The new file, its image data and other records copied, replaces the
    // old one only when complete: at every moment one of the two trailers
    // is what the file ends in. The descriptor then reads the new file.
    if (!rewriteFile(*stream, file.streamPath(), recordAtOffset, bytes))
        return false;
    file.reopenStream();
    return true;
}

} // namespace correlation
