/*
 * Converts fixed-width numbers to and from bytes on standard streams in a chosen byte order. Each
 * reader fills a local array and checks the stream state before decoding and assigning, so a
 * failed read throws before the caller's value changes. Floating-point values travel as the
 * unsigned integer of the same width holding their bit pattern.
 */
#include "qm_typedStreamIO.h"

#include "qm_byteOrder.h"
#include "qm_exception.h"

#include <bit>

namespace Quillmark {

namespace {

template <std::unsigned_integral T> T readUnsigned(std::istream& in, int32_t byteOrder) {
    uint8_t bytes[sizeof(T)];
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    // A short read sets failbit along with eofbit, so it is caught here as well as an error.
    if (in.fail() || in.bad())
        throw IOException();
    return loadUnsigned<T>(bytes, isBigEndianOrder(byteOrder));
}

template <std::unsigned_integral T>
void writeUnsigned(std::ostream& out, T value, int32_t byteOrder) {
    uint8_t bytes[sizeof(T)];
    storeUnsigned<T>(bytes, value, isBigEndianOrder(byteOrder));
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    if (out.fail() || out.bad())
        throw IOException();
}

} // namespace

void getUInt8(std::istream& in, uint8_t& value, int32_t byteOrder) {
    value = readUnsigned<uint8_t>(in, byteOrder);
}

void getUInt16(std::istream& in, uint16_t& value, int32_t byteOrder) {
    value = readUnsigned<uint16_t>(in, byteOrder);
}

void getUInt32(std::istream& in, uint32_t& value, int32_t byteOrder) {
    value = readUnsigned<uint32_t>(in, byteOrder);
}

void getFloat(std::istream& in, float& value, int32_t byteOrder) {
    // The 4 bytes are ordered as one 32-bit word before being reinterpreted, so byte order applies
    // to the float's whole pattern.
    value = std::bit_cast<float>(readUnsigned<uint32_t>(in, byteOrder));
}

void getDouble(std::istream& in, double& value, int32_t byteOrder) {
    value = std::bit_cast<double>(readUnsigned<uint64_t>(in, byteOrder));
}

void putUInt8(std::ostream& out, uint8_t value, int32_t byteOrder) {
    writeUnsigned(out, value, byteOrder);
}

void putUInt16(std::ostream& out, uint16_t value, int32_t byteOrder) {
    writeUnsigned(out, value, byteOrder);
}

void putUInt32(std::ostream& out, uint32_t value, int32_t byteOrder) {
    writeUnsigned(out, value, byteOrder);
}

void putDouble(std::ostream& out, double value, int32_t byteOrder) {
    writeUnsigned(out, std::bit_cast<uint64_t>(value), byteOrder);
}

} // namespace Quillmark
