#pragma once

#include "qm_memoryStream.h"

#include <memory>

namespace Quillmark {

// An open memory stream with 4096 bytes reserved; null when it cannot be made.
std::unique_ptr<MemoryStream> newMemoryStream();

// Closes and deletes the stream; the close's status (0 without a stream).
int closeAndDelete(std::unique_ptr<ByteStream> stream);

} // namespace Quillmark
