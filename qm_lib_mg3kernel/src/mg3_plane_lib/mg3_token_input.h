#pragma once

#include <cstdint>
#include <vector>

namespace Quillmark {

class ByteStream;

// Sequential reads from a ByteStream through a buffer, never past a limit
// position. Several inputs may share one stream: each seeks before it fills.
class MG3TokenInput {
public:
    MG3TokenInput(ByteStream& stream, std::uint64_t limit, std::size_t bufferSize = 1 << 16);

    // False beyond the limit.
    bool seek(std::uint64_t position);
    std::uint64_t position() const { return position_; }
    std::uint64_t limit() const { return limit_; }
    std::uint64_t remaining() const { return limit_ - position_; }

    bool readByte(std::uint8_t& byte) {
        if (cursor_ == filled_ && !fill())
            return false;
        byte = buffer_[cursor_++];
        ++position_;
        return true;
    }
    // Big-endian, width 0 to 8 bytes.
    bool readUnsigned(std::uint64_t& value, unsigned width);
    bool read(std::uint8_t* out, std::uint64_t count);
    bool skip(std::uint64_t count);

private:
    bool fill();

    ByteStream* stream_;
    std::uint64_t limit_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferStart_ = 0; // stream position of buffer_[0]
    std::size_t filled_ = 0;
    std::size_t cursor_ = 0;
    std::uint64_t position_ = 0;
};

} // namespace Quillmark
