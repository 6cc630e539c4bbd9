#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Image files that end in a georeference trailer: image data, records, and
// the 344-byte trailer (signature 00 x 8, 1A 1A 55 64 73 82 43 4A; the
// words 0x4949, 0xFFFF, 2 and the entry count; 20 entries of 16 bytes:
// type, word 2, word 3, item count, u32 offset, u32 length), little-endian.
namespace correlation_test {

struct TrailerEntryFields {
    uint16_t type = 0;
    uint16_t word2 = 0;
    uint16_t word3 = 2;
    uint16_t items = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

// The 344 bytes; entries beyond the 20 slots are dropped, unused slots zero.
std::vector<uint8_t> trailerBytes(const std::vector<TrailerEntryFields>& entries,
                                  uint16_t storedCount);

class TrailerImageBuilder {
public:
    // `dataSize` bytes of image data (a fixed pattern), described by entry 0
    // {type 1, word 2 = codingKind}.
    explicit TrailerImageBuilder(uint32_t dataSize, uint16_t codingKind = 2);
    // Appends a record's bytes after what is there and adds its entry.
    // Answers the record's offset.
    uint32_t add(uint16_t type, uint16_t items, const std::vector<uint8_t>& bytes);
    // An entry pointing anywhere, without bytes of its own.
    void addEntry(const TrailerEntryFields& entry) { entries_.push_back(entry); }
    // Stores this count instead of the number of entries.
    void storeCount(uint16_t count) { storedCount_ = count; }
    std::vector<TrailerEntryFields>& entries() { return entries_; }
    std::vector<uint8_t> bytes() const;

private:
    std::vector<uint8_t> body_;
    std::vector<TrailerEntryFields> entries_;
    int storedCount_ = -1;
};

// The fixed pattern of image data byte i.
uint8_t imageDataByte(size_t i);

} // namespace correlation_test
