#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

// Where one token lies in the image: a sub-block of a subband, a band and a
// bit-plane.
struct MG3PlaneAddress {
    std::uint32_t subblock = 0; // running number within the subband, row-major
    std::uint16_t band = 0;
    std::uint8_t subband = 0;
    std::uint8_t plane = 0;
};

// One stored bit-plane of one band of one sub-block. Tokens that own their
// bytes share them: copies keep the bytes alive, so no token dangles.
struct MG3PlaneToken {
    static constexpr std::uint8_t kPresent = 0x01;
    static constexpr std::uint8_t kRaw = 0x02;  // plain bits, no arithmetic coding
    static constexpr std::uint8_t kOwns = 0x04; // storage holds the bytes

    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint16_t wideValue = 0; // the optional 16-bit value stored before the data
    std::uint32_t value = 0;     // the optional value field stored before the data
    std::uint8_t valueWidth = 0; // 0, 1, 2 or 4 bytes
    std::uint8_t flags = 0;
    std::shared_ptr<const std::uint8_t[]> storage;

    bool present() const { return (flags & kPresent) != 0; }
    bool raw() const { return (flags & kRaw) != 0; }
};

// The present tokens of one sub-block, each at its position planes x band +
// plane, in increasing order: only what the file stores takes room, however
// many bands and planes its header claims.
struct MG3PlacedToken {
    std::uint64_t position = 0;
    MG3PlaneToken token;
};
using MG3SubblockTokens = std::vector<MG3PlacedToken>;

// The tokens of one band of one sub-block, accepted in plane order 0, 1, 2...
class MG3PlaneTokenList {
public:
    static constexpr unsigned kCapacity = 32;
    static constexpr std::uint8_t kNone = 255;

    // Succeeds only for plane == last accepted + 1; keeps the token when present.
    bool accept(unsigned plane, const MG3PlaneToken& token);
    void clear();

    std::uint8_t lastAccepted() const { return last_; }
    // Lowest plane whose token is present; kNone when none is.
    std::uint8_t firstPresent() const { return first_; }
    // Null beyond the last accepted plane.
    const MG3PlaneToken* token(unsigned plane) const;

private:
    std::array<MG3PlaneToken, kCapacity> tokens_{};
    std::uint8_t last_ = kNone;
    std::uint8_t first_ = kNone;
};

} // namespace Quillmark
