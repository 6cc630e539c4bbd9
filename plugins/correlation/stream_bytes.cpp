/*
 * Gives bounds-checked positioned reads over the host's stream, and a rewrite that keeps a prefix
 * of the file and appends a tail through pw::SafeFileWriter. insideFile is the shared check:
 * readBytesAt uses it before allocating, readAt before seeking, and rewriteFile before copying.
 */
#include "stream_bytes.h"

#include "px_stream.h"
#include "safe_file_writer.h"

#include <algorithm>
#include <climits>

namespace correlation {

namespace {

// Reads go in steps of at most 1 GiB, so each count fits the int that stream.read takes.
constexpr size_t kChunk = size_t{1} << 30;
constexpr size_t kCopyChunk = size_t{1} << 20;

uint64_t streamSize(PxStream& stream) {
    const int64_t size = stream.size();
    // A zero or negative size counts as an empty file, where only empty ranges at offset 0 pass.
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

} // namespace

bool insideFile(PxStream& stream, uint64_t offset, uint64_t count) {
    const uint64_t size = streamSize(stream);
    // Written as size - offset so that offset + count cannot overflow.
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

bool rewriteFile(PxStream& stream, const std::string& path, uint64_t keep,
                 const std::vector<uint8_t>& tail) {
    if (path.empty() || !insideFile(stream, 0, keep))
        return false;
    pw::SafeFileWriter file(path);
    // The buffer is at most 1 MiB and shrinks to keep. With keep 0 it is empty, and the loop does
    // not run.
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(keep, kCopyChunk)));
    for (uint64_t at = 0; at < keep && file.ok(); at += chunk.size()) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(chunk.size(), keep - at));
        if (!readAt(stream, at, chunk.data(), count) || !file.write(chunk.data(), count))
            return false;
    }
    // Commit comes only after the tail is written, so a failure anywhere before leaves the old
    // file in place.
    return file.write(tail.data(), tail.size()) && file.commit();
}

} // namespace correlation
