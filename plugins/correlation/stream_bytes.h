#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Writes all bytes at `offset`; false when fewer were written.
bool writeAt(PxStream& stream, uint64_t offset, const void* bytes, size_t count);

} // namespace correlation
