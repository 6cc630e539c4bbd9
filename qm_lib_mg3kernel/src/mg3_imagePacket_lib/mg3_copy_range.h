#pragma once

#include <cstdint>

namespace Quillmark {

class ByteStream;

inline constexpr std::uint64_t kCopyToEnd = ~std::uint64_t{0};

// Copies count bytes from source to destination in chunks of 64 KiB, or
// everything up to the source's end when count is kCopyToEnd. Status 0;
// 1 when the destination stored fewer bytes than a chunk held; 2001 when the
// source ends before count bytes came.
int copyRange(ByteStream& source, ByteStream& destination, std::uint64_t count);

} // namespace Quillmark
