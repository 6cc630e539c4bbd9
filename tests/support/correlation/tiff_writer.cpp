/*
 * Assembles a TIFF or BigTIFF file in memory. The constructor reserves the header's room, appends
 * the one pixel byte and records the baseline entries, and callers then add blocks and entries in
 * any order. bytes() copies the body, appends the tag-sorted directory after it and only then
 * writes the header over the reserved bytes, pointing at that directory. It sorts a copy, so it
 * can be called again after further additions. privateDirectoryBytes separately lays out the
 * record table that a private tag's block can hold.
 */
#include "tiff_writer.h"

#include <algorithm>

namespace correlation_test {

namespace {

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

} // namespace

TiffBuilder::TiffBuilder(ByteOrder order, TiffLayout layout)
    : order_(order), layout_(layout), magic_(layout == TiffLayout::Big ? 43 : 42) {
    // The header's place stays zero until bytes() fills it, so blocks land after it: the first
    // block, the pixel, sits at offset 8 classic or 16 BigTIFF.
    body_.resize(layout == TiffLayout::Big ? 16 : 8); // the header, written by bytes()
    const uint32_t pixel = block({0x80});
    for (const TiffEntryFields& e : std::vector<TiffEntryFields>{
             {256, kShort, 1, 1},    // ImageWidth
             {257, kShort, 1, 1},    // ImageLength
             {258, kShort, 1, 8},    // BitsPerSample
             {259, kShort, 1, 1},    // Compression: none
             {262, kShort, 1, 1},    // PhotometricInterpretation: black is zero
             {273, kLong, 1, pixel}, // StripOffsets
             {277, kShort, 1, 1},    // SamplesPerPixel
             {278, kShort, 1, 1},    // RowsPerStrip
             {279, kLong, 1, 1}})    // StripByteCounts
        entry(e);
}

uint32_t TiffBuilder::block(const std::vector<uint8_t>& bytes) {
    // Odd body sizes get one zero byte first, so every offset returned is even; e.g. a 3-byte
    // block at 16 brings the next block to 20.
    if (body_.size() % 2)
        body_.push_back(0); // word boundary, as TIFF asks
    const auto offset = static_cast<uint32_t>(body_.size());
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return offset;
}

void TiffBuilder::addValues(uint16_t tag, uint16_t type, size_t count, std::vector<uint8_t> bytes) {
    // Values that fit the value field (4 bytes classic, 8 BigTIFF) are zero-padded to its size and
    // kept inline, so bytes() copies them verbatim; one double takes 8 bytes, so it goes to a
    // block in classic TIFF but stays inline in BigTIFF.
    if (bytes.size() <= fieldSize()) {
        bytes.resize(fieldSize());
        entry({tag, type, count, 0, bytes});
    } else {
        entry({tag, type, count, block(bytes)});
    }
}

void TiffBuilder::doubles(uint16_t tag, const std::vector<double>& values) {
    ByteWriter out(order_);
    for (double value : values)
        out.real(value);
    addValues(tag, 12, values.size(), out.take());
}

void TiffBuilder::shorts(uint16_t tag, const std::vector<uint16_t>& values) {
    ByteWriter out(order_);
    for (uint16_t value : values)
        out.word(value);
    addValues(tag, kShort, values.size(), out.take());
}

std::vector<uint8_t> TiffBuilder::bytes() const {
    const bool big = layout_ == TiffLayout::Big;
    // A count, offset or value field: 32 bits classic, 64 bits BigTIFF.
    const auto field = [big](ByteWriter& out, uint64_t value) {
        if (big)
            out.quadWord(value);
        else
            out.longWord(static_cast<uint32_t>(value));
    };
    std::vector<uint8_t> file = body_;
    if (file.size() % 2)
        file.push_back(0);
    const uint64_t directoryAt = file.size();
    ByteWriter header(order_);
    header.byte(order_ == ByteOrder::Little ? 'I' : 'M');
    header.byte(order_ == ByteOrder::Little ? 'I' : 'M');
    header.word(magic_);
    if (big) {
        header.word(8); // offset size
        header.word(0);
    }
    field(header, directoryAt);
    const auto headerBytes = header.take();
    // Overwrites the zeroed placeholder at the start of the body.
    std::copy(headerBytes.begin(), headerBytes.end(), file.begin());

    std::vector<TiffEntryFields> sorted = entries_;
    // stable_sort keeps duplicate tags in the order they were added.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.tag < b.tag; });
    ByteWriter directory(order_);
    if (big)
        directory.quadWord(sorted.size());
    else
        directory.word(static_cast<uint16_t>(sorted.size()));
    for (const TiffEntryFields& e : sorted) {
        directory.word(e.tag);
        directory.word(e.type);
        field(directory, e.count);
        if (!e.inlined.empty()) {
            directory.bytes(e.inlined);
        } else if (e.type == kShort && e.count == 1) {
            directory.word(static_cast<uint16_t>(e.valueOrOffset));
            directory.zeros(fieldSize() - 2);
        } else if (e.type == kLong && e.count == 1) {
            directory.longWord(static_cast<uint32_t>(e.valueOrOffset));
            directory.zeros(fieldSize() - 4);
        } else {
            field(directory, e.valueOrOffset);
        }
    }
    field(directory, 0); // no further directory
    const auto directoryBytes = directory.take();
    file.insert(file.end(), directoryBytes.begin(), directoryBytes.end());
    return file;
}

std::vector<uint8_t> privateDirectoryBytes(const std::vector<PrivateEntryFields>& entries,
                                           ByteOrder order) {
    ByteWriter out(order);
    // Each entry is 12 bytes after a 2-byte count, so two entries make 26 bytes; the second word
    // of each entry is always zero.
    out.word(static_cast<uint16_t>(entries.size()));
    for (const PrivateEntryFields& e : entries) {
        out.word(e.type);
        out.word(0);
        out.longWord(e.items);
        out.longWord(e.offset);
    }
    return out.take();
}

} // namespace correlation_test
