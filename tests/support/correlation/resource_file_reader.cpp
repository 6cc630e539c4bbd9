/*
 * Parses a version-1 resource file into its directory offset and each entry's type, byte order and
 * data, undoing the type-258 scrambling, so tests can compare the result with what the writer was
 * given. PrintTo formats an entry for failure messages.
 */
#include "resource_file_reader.h"

#include <cstring>
#include <numeric>

namespace correlation_test {

namespace {

// Always little-endian, the order of the header and directory; size is at most 4.
uint32_t little(const std::vector<uint8_t>& file, size_t at, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint32_t{file[at + i]} << (8 * i);
    return value;
}

bool within(const std::vector<uint8_t>& file, uint64_t at, uint64_t size) {
    // Takes 64-bit operands, so an offset plus a length from 32-bit fields cannot wrap around.
    return at + size <= file.size();
}

} // namespace

std::vector<uint8_t> unscrambledRecord(const std::vector<uint8_t>& stored) {
    std::vector<uint8_t> turned(stored.size());
    // Rotates each byte left by 3, undoing scrambledRecord's rotation to the right.
    for (size_t i = 0; i < stored.size(); ++i)
        turned[i] = static_cast<uint8_t>((stored[i] << 3) | (stored[i] >> 5));
    std::vector<uint8_t> record(stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        record[i] = turned[(i + 77) % stored.size()];
    return record;
}

std::optional<ResourceV1Layout> readResourceV1(const std::vector<uint8_t>& file) {
    // The magic is 20 bytes; after it come six zero bytes and the 0x4949 mark, which puts the
    // version word at 28, the count at 30 and the directory offset at 32.
    if (file.size() < 40 || std::memcmp(file.data(), "KVR RESOURCE FILE\r\x1a\r", 20) != 0 ||
        little(file, 28, 2) != 1)
        return std::nullopt;
    const uint32_t count = little(file, 30, 2);
    ResourceV1Layout layout;
    layout.directoryAt = little(file, 32, 4);
    // Each directory entry is 16 bytes, so 3 entries need 48 bytes starting at directoryAt.
    if (!within(file, layout.directoryAt, uint64_t{count} * 16))
        return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        // Within an entry, the type is at 0, the order mark at 4, the data offset at 8 and the
        // data length at 12.
        const size_t e = layout.directoryAt + 16 * i;
        const uint32_t offset = little(file, e + 8, 4);
        const uint32_t length = little(file, e + 12, 4);
        if (!within(file, offset, length))
            return std::nullopt;
        std::vector<uint8_t> data(file.begin() + offset, file.begin() + offset + length);
        const auto type = static_cast<uint16_t>(little(file, e, 2));
        // Any mark other than 0x4949 counts as big-endian.
        layout.entries.push_back(
            {type, little(file, e + 4, 2) == 0x4949 ? ByteOrder::Little : ByteOrder::Big,
             type == 258 ? unscrambledRecord(data) : data});
    }
    return layout;
}

// A byte sum stands in for the data, which keeps messages short for long entries while differing
// data usually shows a different sum.
void PrintTo(const ResourceEntryData& entry, std::ostream* out) {
    *out << "{type " << entry.type << (entry.order == ByteOrder::Little ? ", little" : ", big")
         << ", " << entry.data.size() << " bytes summing to "
         << std::accumulate(entry.data.begin(), entry.data.end(), uint64_t{0}) << "}";
}

} // namespace correlation_test
