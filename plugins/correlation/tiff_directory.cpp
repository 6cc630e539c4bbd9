/*
 * Reads the first image directory of a classic TIFF or BigTIFF file into entries, each holding its
 * tag, type, count, offset, a decoded value and the raw value field. It then reads arrays of
 * shorts or doubles that an entry names, either inline or at its offset. readHeader sets the byte
 * order and field widths, which every later load uses.
 */
#include "tiff_directory.h"

#include "stream_bytes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace correlation {

namespace {

constexpr uint16_t kClassicTiff = 42;
constexpr uint16_t kBigTiff = 43;
constexpr uint16_t kBigTiffOffsetSize = 8;

// Where the directory lies and how its fields are sized.
struct DirectoryLayout {
    uint64_t at = 0;
    // Entry counts and value fields are 2 and 4 bytes in classic TIFF, and 8 and 8 in BigTIFF.
    size_t countSize = 2; // of the entry count
    size_t fieldSize = 4; // of an entry's value field
    // Tag 2, type 2, count and value give 12 bytes per entry in classic TIFF and 20 in BigTIFF.
    size_t entrySize() const { return 2 + 2 + fieldSize + fieldSize; }
};

std::optional<DirectoryLayout> readHeader(PxStream& stream, Order& order) {
    uint8_t header[16];
    if (!readAt(stream, 0, header, 8))
        return std::nullopt;
    // Any header other than "II" is read as big-endian.
    order = header[0] == 'I' && header[1] == 'I' ? Order::Little : Order::Big;
    const uint16_t version = loadU16(header + 2, order);
    if (version == kClassicTiff)
        return DirectoryLayout{loadU32(header + 4, order), 2, 4};
    // A BigTIFF header also needs offset size 8 and a zero word, and it keeps its 8-byte first
    // offset at byte 8.
    if (version != kBigTiff || loadU16(header + 4, order) != kBigTiffOffsetSize ||
        loadU16(header + 6, order) != 0 || !readAt(stream, 8, header + 8, 8))
        return std::nullopt;
    return DirectoryLayout{loadValue<uint64_t>(header + 8, order), 8, 8};
}

// An unsigned number of 2, 4 or 8 bytes.
uint64_t loadField(const uint8_t* bytes, size_t size, Order order) {
    if (size == 2)
        return loadU16(bytes, order);
    return size == 4 ? loadU32(bytes, order) : loadValue<uint64_t>(bytes, order);
}

} // namespace

std::optional<TiffDirectory> readFirstTiffDirectory(PxStream& stream) {
    TiffDirectory directory;
    const auto layout = readHeader(stream, directory.order);
    if (!layout)
        return std::nullopt;
    const Order order = directory.order;
    directory.bigTiff = layout->fieldSize == 8;
    uint8_t countBytes[8];
    if (!readAt(stream, layout->at, countBytes, layout->countSize))
        return std::nullopt;
    const uint64_t count = loadField(countBytes, layout->countSize, order);
    const size_t entrySize = layout->entrySize();
    // Guards count * entrySize against overflow. readBytesAt then rejects any size beyond the
    // file, so reserve never asks for more entries than the file holds.
    if (count > std::numeric_limits<uint64_t>::max() / entrySize)
        return std::nullopt;
    const auto bytes = readBytesAt(stream, layout->at + layout->countSize, count * entrySize);
    if (!bytes)
        return std::nullopt;
    directory.entries.reserve(static_cast<size_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes->data() + i * entrySize;
        const uint8_t* field = e + 4 + layout->fieldSize;
        TiffEntry entry;
        entry.tag = loadU16(e, order);
        entry.type = loadU16(e + 2, order);
        entry.count = loadField(e + 4, layout->fieldSize, order);
        entry.offset = loadField(field, layout->fieldSize, order);
        // A short value comes from the first 2 bytes of the field. A BigTIFF 8-byte type takes all
        // 8 bytes, and every other type takes the first 4.
        const bool wide = directory.bigTiff && (entry.type == TiffLong8 || entry.type == TiffIfd8);
        entry.value = entry.type == TiffShort ? loadU16(field, order)
                      : wide                  ? entry.offset
                                              : loadU32(field, order);
        // The raw field bytes are kept, in file order, for values read inline later.
        std::memcpy(entry.field.data(), field, layout->fieldSize);
        directory.entries.push_back(entry);
    }
    return directory;
}

namespace {

template <class T>
std::optional<std::vector<T>> readTiffValues(PxStream& stream, const TiffDirectory& tiff,
                                             const TiffEntry& entry, uint64_t count) {
    // At most the entry's own count may be read, and entry.count times the value size must not
    // overflow.
    if (count > entry.count || entry.count > std::numeric_limits<uint64_t>::max() / sizeof(T))
        return std::nullopt;
    const size_t fieldSize = tiff.bigTiff ? 8 : 4;
    std::vector<uint8_t> bytes;
    // Inline or not depends on the whole entry, not on `count`. For example, 2 shorts (4 bytes)
    // lie in a classic field, while 3 lie at the offset even when only 1 is asked for.
    if (entry.count * sizeof(T) <= fieldSize) {
        bytes.assign(entry.field.begin(), entry.field.begin() + count * sizeof(T));
    } else {
        auto read = readBytesAt(stream, entry.offset, count * sizeof(T));
        if (!read)
            return std::nullopt;
        bytes = std::move(*read);
    }
    std::vector<T> values(static_cast<size_t>(count));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = loadValue<T>(bytes.data() + sizeof(T) * i, tiff.order);
    return values;
}

} // namespace

std::optional<std::vector<uint16_t>> readTiffShorts(PxStream& stream, const TiffDirectory& tiff,
                                                    const TiffEntry& entry, uint64_t count) {
    return readTiffValues<uint16_t>(stream, tiff, entry, count);
}

std::optional<std::vector<double>> readTiffDoubles(PxStream& stream, const TiffDirectory& tiff,
                                                   const TiffEntry& entry, uint64_t count) {
    return readTiffValues<double>(stream, tiff, entry, count);
}

} // namespace correlation
