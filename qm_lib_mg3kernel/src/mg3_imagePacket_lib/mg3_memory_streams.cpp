/*
 * Makes open 4096-byte memory streams, null on any setup failure, and closes streams before their
 * unique_ptr deletes them.
 */
#include "mg3_memory_streams.h"

namespace Quillmark {

std::unique_ptr<MemoryStream> newMemoryStream() {
    auto stream = std::make_unique<MemoryStream>();
    if (stream->initialize(4096) != 0 || stream->open() != 0)
        return nullptr;
    return stream;
}

int closeAndDelete(std::unique_ptr<ByteStream> stream) {
    return stream ? stream->close() : 0;
}

} // namespace Quillmark
