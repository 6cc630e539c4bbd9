/*
 * Lays out resource files byte by byte. header writes the shared 40-byte header. resourceV1Bytes
 * builds the directory and the data area in two separate writers, then joins them after the header
 * in the chosen order. resourceV2Bytes writes eight fixed tag entries followed by four doubles.
 * scrambledRecord is the inverse of the reader's unscrambledRecord.
 */
#include "resource_file_writer.h"

#include <string>

namespace correlation_test {

namespace {

void header(ByteWriter& out, uint16_t version, uint16_t count, uint32_t directoryAt,
            uint32_t entrySize) {
    for (char c : std::string("KVR RESOURCE FILE\r\x1a\r"))
        out.byte(static_cast<uint8_t>(c));
    out.zeros(6);
    out.word(0x4949);
    out.word(version);
    out.word(count);
    out.longWord(directoryAt);
    // 20 + 6 + 2 + 2 + 2 + 4 + 4 = 40 bytes.
    out.longWord(entrySize);
}

} // namespace

std::vector<uint8_t> scrambledRecord(const std::vector<uint8_t>& record) {
    std::vector<uint8_t> moved(record.size());
    // For n = 208, byte 0 moves to 77 and byte 131 moves to 0.
    for (size_t i = 0; i < record.size(); ++i)
        moved[(i + 77) % record.size()] = record[i];
    for (uint8_t& b : moved)
        b = static_cast<uint8_t>((b >> 3) | (b << 5));
    return moved;
}

std::vector<uint8_t> resourceV1Bytes(const std::vector<ResourceEntryData>& entries,
                                     DirectoryPlace place) {
    uint32_t dataSize = 0;
    for (const ResourceEntryData& e : entries)
        dataSize += static_cast<uint32_t>(e.data.size());
    const auto count = static_cast<uint32_t>(entries.size());
    // Offsets are fixed from the sizes before anything is written. For two entries of 4 and 6
    // bytes with the directory after the header, the directory is at 40, the data starts at 40 +
    // 32 = 72 and the second entry at 76. With the directory at the end, the data starts at 40 and
    // the directory at 50.
    const uint32_t directoryAt = place == DirectoryPlace::AfterHeader ? 40 : 40 + dataSize;
    uint32_t at = place == DirectoryPlace::AfterHeader ? 40 + 16 * count : 40;

    ByteWriter directory(ByteOrder::Little);
    ByteWriter data(ByteOrder::Little);
    for (const ResourceEntryData& e : entries) {
        // Each 16-byte entry holds the type, a zero, the order mark, the word 1, the offset and
        // the length; the reader uses the type, mark, offset and length.
        directory.word(e.type);
        directory.word(0);
        directory.word(e.order == ByteOrder::Little ? 0x4949 : 0x4D4D);
        directory.word(1);
        directory.longWord(at);
        directory.longWord(static_cast<uint32_t>(e.data.size()));
        at += static_cast<uint32_t>(e.data.size());
        // The recorded length is that of the unscrambled data, which scrambling keeps.
        data.bytes(e.type == 258 ? scrambledRecord(e.data) : e.data);
    }
    ByteWriter out(ByteOrder::Little);
    header(out, 1, static_cast<uint16_t>(count), directoryAt, 16);
    if (place == DirectoryPlace::AfterHeader) {
        out.bytes(directory.take());
        out.bytes(data.take());
    } else {
        out.bytes(data.take());
        out.bytes(directory.take());
    }
    return out.take();
}

std::vector<uint8_t> resourceV2Bytes(const ResourceV2Fields& f) {
    ByteWriter out(ByteOrder::Little);
    // The directory offset 44 points at the count word, which follows a zero long; the eight
    // 12-byte entries then run from 46 to 142, where the doubles begin.
    header(out, 2, 0, 44, 0);
    out.longWord(0);
    out.word(8);
    const struct {
        uint16_t tag, type;
        uint32_t value;
    } entries[] = {{286, 12, 142},
                   {287, 12, 150},
                   {326, 12, 158},
                   {327, 12, 166},
                   {328, 4, f.transparent ? 1u : 0u},
                   {329, 1, f.red},
                   {330, 1, f.green},
                   {331, 1, f.blue}};
    // Each entry is tag, type, a count of 1 and a value: 12 bytes.
    for (const auto& e : entries) {
        out.word(e.tag);
        out.word(e.type);
        out.longWord(1);
        out.longWord(e.value);
    }
    // The doubles land at 142, 150, 158 and 166, the values the first four entries record.
    for (double v : {f.originX, f.originY, f.scaleX, f.scaleY})
        out.real(v);
    return out.take();
}

} // namespace correlation_test
