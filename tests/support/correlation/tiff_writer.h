#pragma once

#include "byte_writer.h"

#include <cstdint>
#include <vector>

// Classic TIFF files laid out by hand in either byte order: the header
// ("II" or "MM", 42, offset of the first directory), a 1 x 1 grey image,
// data blocks, and the first directory at the end (entries sorted by tag:
// u16 tag, u16 type, u32 count, 4-byte value or offset).
namespace correlation_test {

struct TiffEntryFields {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t valueOrOffset; // a SHORT value goes in the first two bytes
};

class TiffBuilder {
public:
    explicit TiffBuilder(ByteOrder order);
    ByteOrder order() const { return order_; }
    // Appends bytes after what is there; answers their offset.
    uint32_t block(const std::vector<uint8_t>& bytes);
    void entry(const TiffEntryFields& entry) { entries_.push_back(entry); }
    // Tags whose values are doubles (type 12, stored in a block).
    void doubles(uint16_t tag, const std::vector<double>& values);
    // Tags of more than two SHORT values (type 3), stored in a block (the GeoTIFF
    // key directory: version 1, revision 1.0, key count, then keys of four
    // SHORTs: id, location, count, value).
    void shorts(uint16_t tag, const std::vector<uint16_t>& values);
    // A tag with one LONG value (type 4).
    void longValue(uint16_t tag, uint32_t value) { entry({tag, 4, 1, value}); }
    // The number after the byte-order mark (42; 43 for BigTIFF).
    void magic(uint16_t value) { magic_ = value; }
    std::vector<uint8_t> bytes() const;

private:
    ByteOrder order_;
    uint16_t magic_ = 42;
    std::vector<uint8_t> body_;
    std::vector<TiffEntryFields> entries_;
};

// The records directory a private tag points to: u16 count, then 12-byte
// entries {u16 record type, u16 0, u32 item count, u32 offset}.
struct PrivateEntryFields {
    uint16_t type;
    uint32_t items;
    uint32_t offset;
};
std::vector<uint8_t> privateDirectoryBytes(const std::vector<PrivateEntryFields>& entries,
                                           ByteOrder order);

} // namespace correlation_test
