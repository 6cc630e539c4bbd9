#pragma once

#include <cstdint>
#include <memory>

namespace Quillmark {

class MG3StreamIO;

// The header of one packet: its kind, its key (id, subId, imageNumber) and,
// once read, where it lay in the stream. Also the search pattern of the
// packet database, where any key field may hold the wildcard.
class MG3PacketHeader {
public:
    static constexpr std::uint32_t kWildcard = 0xFFFFFFFFu;
    static constexpr int kWildcardType = -1;
    // A body length of all ones: the body runs to the end of the stream.
    static constexpr std::uint64_t kLengthToEnd = ~std::uint64_t{0};

    MG3PacketHeader() = default;
    MG3PacketHeader(int type, std::uint32_t id, std::uint32_t subId, std::uint32_t imageNumber,
                    std::uint8_t optionByte1, std::uint8_t optionByte2);
    MG3PacketHeader(const MG3PacketHeader&) = default;
    MG3PacketHeader& operator=(const MG3PacketHeader&) = default;
    virtual ~MG3PacketHeader() = default;

    // Copies kind, key, option bytes and the position; extraWord becomes 0.
    virtual std::unique_ptr<MG3PacketHeader> clone() const;
    virtual bool matches(const MG3PacketHeader& other) const;
    virtual int read(MG3StreamIO& io, std::uint64_t& bodyLength);
    virtual int patchLength(MG3StreamIO& io, std::uint64_t placeholderPosition,
                            std::uint64_t bodyLength) const;
    // Writes the canonical form with a placeholder length to be patched.
    virtual int write(MG3StreamIO& io, std::uint64_t& placeholderPosition) const;

    std::uint64_t encodedSize() const;

    int type() const { return type_; }
    std::uint8_t optionByte1() const { return optionByte1_; }
    std::uint8_t optionByte2() const { return optionByte2_; }
    std::uint32_t id() const { return id_; }
    std::uint32_t subId() const { return subId_; }
    std::uint32_t imageNumber() const { return imageNumber_; }
    std::uint32_t extraWord() const { return extraWord_; }
    bool positionKnown() const { return positionKnown_; }
    std::uint64_t headerStart() const { return headerStart_; }
    std::uint64_t headerLength() const { return headerLength_; }

private:
    int type_ = 0;
    std::uint8_t optionByte1_ = 0;
    std::uint8_t optionByte2_ = 0;
    std::uint32_t id_ = 0;
    std::uint32_t subId_ = 0;
    std::uint32_t imageNumber_ = 0;
    std::uint32_t extraWord_ = 0;
    bool positionKnown_ = false;
    std::uint64_t headerStart_ = 0;
    std::uint64_t headerLength_ = 0;
};

} // namespace Quillmark
