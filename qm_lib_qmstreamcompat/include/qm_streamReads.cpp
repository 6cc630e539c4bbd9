/*
 * Reads unsigned integers from a Stream in the byte order its big-endian flag selects. Each read
 * asks for the value's full width at once, so a short read leaves the value untouched. Two of the
 * readers turn failure into an IOException of kind kindRead instead of returning false.
 */
#include "qm_streamReads.h"

#include "qm_byteOrder.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_stream.h"

namespace Quillmark {

namespace {

template <std::unsigned_integral T> bool readValue(Stream& stream, T& value) {
    uint8_t bytes[sizeof(T)];
    if (!stream.read(bytes, sizeof bytes))
        return false;
    value = loadUnsigned<T>(bytes, stream.isBigEndian());
    return true;
}

[[noreturn]] void throwReadFailure() {
    throw IOException(lookupMessage(Message::cannotReadStream), IOException::kindRead);
}

} // namespace

void readStreamByte(Stream& stream, uint8_t& value) {
    if (!readValue(stream, value))
        throwReadFailure();
}

bool readStreamUInt16(Stream& stream, uint16_t& value) {
    return readValue(stream, value);
}

bool readStreamUInt32(Stream& stream, uint32_t& value) {
    return readValue(stream, value);
}

bool readStreamUInt64(Stream& stream, uint64_t& value) {
    return readValue(stream, value);
}

void readStreamUInt32OrThrow(Stream& stream, uint32_t& value) {
    if (!readValue(stream, value))
        throwReadFailure();
}

} // namespace Quillmark
