#pragma once

#include "correlation_source.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class PxStream;

// The georeference trailer of RLC, QDS and QD4 images: the last 344 bytes
// of the file, little-endian: a 16-byte signature, the words 0x4949, 0xFFFF,
// 2, the entry count, then 20 directory entries of 16 bytes (type, word 2,
// word 3, item count, u32 offset, u32 length) of records stored elsewhere
// in the file. Entry 0 is the image data; its word 2 (the coding kind) is 2,
// 5 or 262. Only the first 20 entries count, whatever the stored count says.
namespace correlation {

inline constexpr size_t kTrailerSize = 344;
inline constexpr size_t kTrailerEntries = 20;

struct TrailerEntry {
    uint16_t type = 0;
    uint16_t word2 = 0;
    uint16_t word3 = 0;
    uint16_t items = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct Trailer {
    TrailerEntry first; // entry 0, whatever the count
    // The entries in use: the first (stored count) of the 20, at most 20.
    std::vector<TrailerEntry> entries;
    bool readable() const; // entry 0 carries a known coding kind
};

// The trailer at the end of the stream; nothing for a file shorter than a
// trailer or without the signature.
std::optional<Trailer> readTrailerAtEnd(PxStream& stream);

// The 344 bytes of a trailer with these entries (at most 20).
std::array<uint8_t, kTrailerSize> encodeTrailer(const std::vector<TrailerEntry>& entries);

// "Image File" of "RLC", "QDS" and "QD4" images. Named records are short
// bodies (type 4) in RLC and QD4 images, long bodies in QDS images, and long
// bodies (type 18) in all three. Only RLC images are written.
class TrailerSource final : public CorrelationSource {
public:
    bool isPresent(CorrelationFile& file) const override;
    bool read(CorrelationFile& file, CorrelationRecord& record) const override;
    bool entryNames(CorrelationFile& file, CorrelationNameList& names) const override;
    bool canWrite(const CorrelationFile& file) const override;
    // Stores the image's own record as a type-2 record. The image data is
    // never touched: the old record is patched in place only when it sits
    // right before the trailer and nothing else lies in its bytes; otherwise
    // the record and a new trailer are appended. Every other entry is kept.
    // A file without a readable trailer is not written. The changed file is
    // written as a whole beside the old one, which it replaces only when
    // complete: a failed or interrupted write leaves the old bytes.
    bool write(CorrelationFile& file, const CorrelationRecord& record) const override;
};

} // namespace correlation
