#pragma once

#include <cstdint>
#include <vector>

namespace Quillmark {

class MG3StreamIO;

// Sizes a buffer for size bytes: 0 on success, 2012 when memory is short.
int allocateBody(std::vector<std::uint8_t>& buffer, std::uint64_t size);

// The bytes a body holds: bodyLength, or, for a body that runs to the end of
// the stream, everything from the current position on. 0 or 2001.
int bodyBytesAvailable(MG3StreamIO& io, std::uint64_t bodyLength, std::uint64_t& available);

} // namespace Quillmark
