#pragma once

#include "qm_byteStream.h"

namespace Quillmark {

// Reads source in chunks of 65536 bytes until a read returns nothing and
// writes each chunk to destination. 1 as soon as a write stores fewer bytes
// than were read, else 0.
int32_t copyStream(ByteStream& destination, ByteStream& source);

} // namespace Quillmark
