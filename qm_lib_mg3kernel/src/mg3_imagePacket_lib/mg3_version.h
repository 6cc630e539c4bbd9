#pragma once

#include <cstdint>

namespace Quillmark {

class ByteStream;

// The four version bytes of a generation-3 stream, read from and written to
// its eight-byte file header ("msid" and the four bytes).
class MG3Version {
public:
    // The kernel's own version, 3.0.26.113.
    MG3Version() = default;
    MG3Version(std::uint8_t major, std::uint8_t minor, std::uint8_t release, std::uint8_t build)
        : major_(major), minor_(minor), release_(release), build_(build) {}

    std::uint8_t major() const { return major_; }
    std::uint8_t minor() const { return minor_; }
    std::uint8_t release() const { return release_; }
    std::uint8_t build() const { return build_; }

    bool equals(const MG3Version& other) const;
    bool isCurrent() const;
    bool isSupported() const;

    int readFileHeader(ByteStream& stream);
    int writeFileHeader(ByteStream& stream) const;

private:
    std::uint8_t major_ = 3;
    std::uint8_t minor_ = 0;
    std::uint8_t release_ = 26;
    std::uint8_t build_ = 113;
};

} // namespace Quillmark
