#include "stream_bytes.h"

#include "px_stream.h"

#include <algorithm>
#include <climits>

namespace correlation {

namespace {

constexpr size_t kChunk = size_t{1} << 30;

uint64_t streamSize(PxStream& stream) {
    const int64_t size = stream.size();
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

} // namespace

bool insideFile(PxStream& stream, uint64_t offset, uint64_t count) {
    const uint64_t size = streamSize(stream);
    return offset <= size && count <= size - offset;
}

bool readAt(PxStream& stream, uint64_t offset, void* buffer, size_t count) {
    if (!insideFile(stream, offset, count) || offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    stream.seek(static_cast<int64_t>(offset), 0);
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const size_t step = std::min(count, kChunk);
        const int got = stream.read(out, static_cast<int>(step));
        if (got != static_cast<int>(step))
            return false;
        out += step;
        count -= step;
    }
    return true;
}

std::optional<std::vector<uint8_t>> readBytesAt(PxStream& stream, uint64_t offset, uint64_t count) {
    if (!insideFile(stream, offset, count))
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    if (!readAt(stream, offset, bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

bool writeAt(PxStream& stream, uint64_t offset, const void* bytes, size_t count) {
    if (offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    stream.seek(static_cast<int64_t>(offset), 0);
    const auto* in = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const size_t step = std::min(count, kChunk);
        if (stream.write(in, static_cast<int>(step)) != static_cast<int>(step))
            return false;
        in += step;
        count -= step;
    }
    return true;
}

} // namespace correlation
