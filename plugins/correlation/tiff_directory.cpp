#include "tiff_directory.h"

#include "stream_bytes.h"

namespace correlation {

namespace {

constexpr uint16_t kClassicTiff = 42;
constexpr size_t kEntrySize = 12;

} // namespace

std::optional<TiffDirectory> readFirstTiffDirectory(PxStream& stream) {
    uint8_t header[8];
    if (!readAt(stream, 0, header, sizeof header))
        return std::nullopt;
    TiffDirectory directory;
    directory.order = header[0] == 'I' && header[1] == 'I' ? Order::Little : Order::Big;
    const Order order = directory.order;
    if (loadU16(header + 2, order) != kClassicTiff)
        return std::nullopt;
    const uint32_t at = loadU32(header + 4, order);
    uint8_t countBytes[2];
    if (!readAt(stream, at, countBytes, sizeof countBytes))
        return std::nullopt;
    const uint16_t count = loadU16(countBytes, order);
    const auto bytes = readBytesAt(stream, uint64_t{at} + 2, uint64_t{count} * kEntrySize);
    if (!bytes)
        return std::nullopt;
    directory.entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes->data() + i * kEntrySize;
        TiffEntry entry;
        entry.tag = loadU16(e, order);
        entry.type = loadU16(e + 2, order);
        entry.count = loadU32(e + 4, order);
        entry.offset = loadU32(e + 8, order);
        entry.value = entry.type == TiffShort ? loadU16(e + 8, order) : entry.offset;
        directory.entries.push_back(entry);
    }
    return directory;
}

namespace {

template <class T>
std::optional<std::vector<T>> readTiffValues(PxStream& stream, Order order, uint32_t offset,
                                             uint64_t count) {
    const auto bytes = readBytesAt(stream, offset, count * sizeof(T));
    if (!bytes)
        return std::nullopt;
    std::vector<T> values(static_cast<size_t>(count));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = loadValue<T>(bytes->data() + sizeof(T) * i, order);
    return values;
}

} // namespace

std::optional<std::vector<uint16_t>> readTiffShorts(PxStream& stream, Order order, uint32_t offset,
                                                    uint64_t count) {
    return readTiffValues<uint16_t>(stream, order, offset, count);
}

std::optional<std::vector<double>> readTiffDoubles(PxStream& stream, Order order, uint32_t offset,
                                                   uint64_t count) {
    return readTiffValues<double>(stream, order, offset, count);
}

} // namespace correlation
