#pragma once

#include <cstdint>

namespace Quillmark {

class Stream;

// Typed reads from a Stream: multi-byte values are big-endian when the
// stream's big-endian flag is set, little-endian when it is clear.

// One byte; a short read throws IOException "[4][4001]Cannot read file.
// [4][4007]Cannot read stream.".
void readStreamByte(Stream& stream, uint8_t& value);
// False on a short read (value unchanged).
bool readStreamUInt16(Stream& stream, uint16_t& value);
bool readStreamUInt32(Stream& stream, uint32_t& value);
bool readStreamUInt64(Stream& stream, uint64_t& value);
// As readStreamUInt32; a short read throws as readStreamByte.
void readStreamUInt32OrThrow(Stream& stream, uint32_t& value);

} // namespace Quillmark
