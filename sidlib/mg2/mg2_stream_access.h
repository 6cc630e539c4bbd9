#pragma once

// Positioning and reading on a Stream by 64-bit file positions, as the
// generation-2 reader needs them: 64-bit seeks where the stream has them,
// 32-bit seeks up to 2 GB otherwise.

#include <cstddef>
#include <cstdint>

namespace Quillmark {

class Stream;

// IOException kinds beyond the named ones: a stream that cannot serve as a
// file (never opened, not seekable, duplicable and capable) and one that
// does not open again.
inline constexpr int32_t kStreamNotUsable = 9;
inline constexpr int32_t kStreamNotReopened = 8;

// Seeks to position from the beginning; false when the stream cannot get
// there.
bool seekStreamTo(Stream& stream, uint64_t position);
// The stream's size (its position at the end; the position is left there),
// or false.
bool streamSizeOf(Stream& stream, uint64_t& size);
// Exactly count bytes at position, or false.
bool readStreamAt(Stream& stream, uint64_t position, void* buffer, size_t count);

// The position that follows 0xFF 0xD0 right behind the subband offset table
// of a file of the given level count (27 + 12 x levels), or false when the
// marker is not there.
bool readMetadataPosition(Stream& stream, uint64_t levels, uint32_t& position);

inline uint32_t bigEndianU32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

} // namespace Quillmark
