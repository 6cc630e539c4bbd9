#pragma once

#include "byte_writer.h"

#include <cstdint>
#include <vector>

// TIFF files laid out by hand in either byte order, a 1 x 1 grey image,
// data blocks and the first directory at the end (entries sorted by tag).
// Classic TIFF: the header ("II" or "MM", 42, 32-bit offset of the first
// directory), a 16-bit entry count and entries {u16 tag, u16 type, u32
// count, 4-byte value or offset}. BigTIFF: the header ("II" or "MM", 43, 8,
// 0, 64-bit offset of the first directory), a 64-bit entry count and entries
// {u16 tag, u16 type, u64 count, 8-byte value or offset}. Values go at the
// start of the value field.
namespace correlation_test {

enum class TiffLayout { Classic, Big };

struct TiffEntryFields {
    uint16_t tag;
    uint16_t type;
    uint64_t count;
    uint64_t valueOrOffset;            // one SHORT or LONG value: the value itself
    std::vector<uint8_t> inlined = {}; // else values that fit in the field
};

class TiffBuilder {
public:
    explicit TiffBuilder(ByteOrder order, TiffLayout layout = TiffLayout::Classic);
    ByteOrder order() const { return order_; }
    // Appends bytes after what is there; answers their offset.
    uint32_t block(const std::vector<uint8_t>& bytes);
    void entry(const TiffEntryFields& entry) { entries_.push_back(entry); }
    // Tags whose values are doubles (type 12), stored in the value field
    // when they fit, else in a block.
    void doubles(uint16_t tag, const std::vector<double>& values);
    // Tags of SHORT values (type 3), stored the same way (the GeoTIFF
    // key directory: version 1, revision 1.0, key count, then keys of four
    // SHORTs: id, location, count, value).
    void shorts(uint16_t tag, const std::vector<uint16_t>& values);
    // A tag with one LONG value (type 4).
    void longValue(uint16_t tag, uint32_t value) { entry({tag, 4, 1, value}); }
    // The number after the byte-order mark (42 classic, 43 BigTIFF).
    void magic(uint16_t value) { magic_ = value; }
    std::vector<uint8_t> bytes() const;

private:
    void addValues(uint16_t tag, uint16_t type, size_t count, std::vector<uint8_t> bytes);
    size_t fieldSize() const { return layout_ == TiffLayout::Big ? 8 : 4; }

    ByteOrder order_;
    TiffLayout layout_;
    uint16_t magic_;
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
