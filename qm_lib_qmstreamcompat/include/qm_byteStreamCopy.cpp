/*
 * Copies one byte stream into another through a single 65536-byte heap buffer. The buffer is
 * allocated once per call and freed on every return.
 */
#include "qm_byteStreamCopy.h"

#include <memory>

namespace Quillmark {

int32_t copyStream(ByteStream& destination, ByteStream& source) {
    constexpr size_t chunkSize = 65536;
    const auto chunk = std::make_unique<uint8_t[]>(chunkSize);
    for (;;) {
        // Only a read of zero bytes ends the copy, so a short read that is not zero keeps the loop
        // going.
        const size_t got = source.read(chunk.get(), chunkSize);
        if (got == 0)
            return 0;
        if (destination.write(chunk.get(), got) != got)
            return 1;
    }
}

} // namespace Quillmark
