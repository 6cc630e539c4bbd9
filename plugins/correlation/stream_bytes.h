#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PxStream;

// Positioned reads and writes on the host's stream. Offsets are from the
// start of the file; every read is checked against the stream's size first,
// so no buffer is larger than the file.
namespace correlation {

// Exactly `count` bytes at `offset`; false on a short read or when the
// range lies beyond the end of the file.
bool readAt(PxStream& stream, uint64_t offset, void* buffer, size_t count);

// The same into a new buffer.
std::optional<std::vector<uint8_t>> readBytesAt(PxStream& stream, uint64_t offset, uint64_t count);

// True when [offset, offset + count) lies inside the file.
bool insideFile(PxStream& stream, uint64_t offset, uint64_t count);

// Replaces the file at path, whose contents the stream reads, by its first
// `keep` bytes followed by `tail`: the bytes kept are copied into a new file
// beside it, which takes the old one's place only once complete (the safe
// writer's rules: permissions kept, a link followed, nothing left behind).
// Until then the old file stays exactly as it was, also when the disk fills
// or the process dies; false then.
bool rewriteFile(PxStream& stream, const std::string& path, uint64_t keep,
                 const std::vector<uint8_t>& tail);

} // namespace correlation
