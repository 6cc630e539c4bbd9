#pragma once

#include "qm_byteStream.h"

#include <cstdint>

namespace Quillmark {

// Typed big-endian access to a ByteStream, whatever the stream's own byte
// order. Every transfer is true only when its full width moved.
class MG3StreamIO {
public:
    static constexpr int kFromStart = 1;
    static constexpr int kFromCurrent = 2;
    static constexpr int kFromEnd = 3;

    explicit MG3StreamIO(ByteStream& stream) : stream_(&stream) {}

    ByteStream& stream() const { return *stream_; }

    bool readUInt8(std::uint8_t& value);
    bool readUInt16(std::uint16_t& value);
    bool readUInt32(std::uint32_t& value);
    bool readUInt64(std::uint64_t& value);
    // Reads an unsigned value of width 0 to 8 bytes (0 gives 0).
    bool readUnsigned(std::uint64_t& value, unsigned width);

    bool writeUInt8(std::uint8_t value);
    bool writeUInt16(std::uint16_t value);
    bool writeUInt32(std::uint32_t value);
    bool writeUInt64(std::uint64_t value);
    // Writes the low width bytes (0 to 8) of value.
    bool writeUnsigned(std::uint64_t value, unsigned width);

    // Whole buffers, in as many stream calls as the count needs.
    bool readBytes(void* buffer, std::uint64_t count);
    bool writeBytes(const void* buffer, std::uint64_t count);

    bool tell(std::int64_t& position);
    bool seek(std::int64_t offset, int origin);
    // The stream's end, found by seeking there and back.
    bool endPosition(std::int64_t& end);

private:
    ByteStream* stream_;
};

} // namespace Quillmark
