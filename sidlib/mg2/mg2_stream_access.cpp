/*
 * Positions and reads a Stream by unsigned 64-bit file positions, falling back to 32-bit seeks
 * when the stream lacks 64-bit offsets, and reads the metadata position stored after the subband
 * offset table. Each helper reports failure by returning false instead of throwing.
 */
#include "mg2_stream_access.h"

#include "qm_stream.h"

#include <limits>

namespace Quillmark {

bool seekStreamTo(Stream& stream, uint64_t position) {
    // Positions beyond the signed 64-bit range fit neither seek.
    if (position > uint64_t(std::numeric_limits<int64_t>::max()))
        return false;
    if (stream.has64BitOffsets())
        return stream.seek64(int64_t(position), seekFromBeginning);
    // A 32-bit stream cannot reach positions past 2^31 - 1.
    if (position > uint64_t(std::numeric_limits<int32_t>::max()))
        return false;
    return stream.seek(int32_t(position), seekFromBeginning);
}

bool streamSizeOf(Stream& stream, uint64_t& size) {
    if (stream.has64BitOffsets()) {
        int64_t end = 0;
        if (!stream.seek64(0, seekFromEnd) || !stream.tell64(end) || end < 0)
            return false;
        size = uint64_t(end);
        return true;
    }
    int32_t end = 0;
    if (!stream.seek(0, seekFromEnd) || !stream.tell(end) || end < 0)
        return false;
    size = uint64_t(end);
    return true;
}

bool readStreamAt(Stream& stream, uint64_t position, void* buffer, size_t count) {
    // A zero count succeeds once the seek does, without reading.
    return seekStreamTo(stream, position) && (count == 0 || stream.read(buffer, count));
}

bool readMetadataPosition(Stream& stream, uint64_t levels, uint32_t& position) {
    uint8_t reference[6];
    // Example: a file with 3 levels keeps the marker at 27 + 36 = 63.
    if (!readStreamAt(stream, 27 + 12 * levels, reference, sizeof reference) ||
        reference[0] != 0xFF || reference[1] != 0xD0)
        return false;
    position = bigEndianU32(reference + 2);
    return true;
}

} // namespace Quillmark
