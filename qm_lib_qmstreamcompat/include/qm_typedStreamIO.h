#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

namespace Quillmark {

// An object that writes itself to a character stream in a byte order.
class StreamWritable {
public:
    virtual void write(std::ostream& out, int32_t byteOrder) const = 0;

protected:
    ~StreamWritable() = default;
};

// An object that reads itself from a character stream in a byte order.
class StreamReadable {
public:
    virtual void read(std::istream& in, int32_t byteOrder) = 0;

protected:
    ~StreamReadable() = default;
};

inline void writeTo(std::ostream& out, const StreamWritable& object, int32_t byteOrder) {
    object.write(out, byteOrder);
}
inline void readFrom(std::istream& in, StreamReadable& object, int32_t byteOrder) {
    object.read(in, byteOrder);
}

// Typed readers: exactly the value's width with an unformatted read; a short
// or failed read throws IOException and stores nothing.
void getUInt8(std::istream& in, uint8_t& value, int32_t byteOrder);
void getUInt16(std::istream& in, uint16_t& value, int32_t byteOrder);
void getUInt32(std::istream& in, uint32_t& value, int32_t byteOrder);
void getFloat(std::istream& in, float& value, int32_t byteOrder);
void getDouble(std::istream& in, double& value, int32_t byteOrder);

// Typed writers: exactly the value's width with an unformatted write; a
// failed write throws IOException. 32-bit floats go through putUInt32 as
// their bit pattern.
void putUInt8(std::ostream& out, uint8_t value, int32_t byteOrder);
void putUInt16(std::ostream& out, uint16_t value, int32_t byteOrder);
void putUInt32(std::ostream& out, uint32_t value, int32_t byteOrder);
void putDouble(std::ostream& out, double value, int32_t byteOrder);

} // namespace Quillmark
