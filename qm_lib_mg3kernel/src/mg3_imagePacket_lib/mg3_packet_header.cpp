/*
 * Decodes and encodes packet headers: two flag bytes, key fields whose widths the flags give, an
 * optional extra word and image number, two optional option bytes, then the body length. read
 * accepts any width the flags name and records where the header lay in the stream. write emits the
 * canonical form, with the narrowest key widths and an eight-byte length placeholder that
 * patchLength overwrites once the body is written. encodedSize must count exactly what write
 * emits. matches is the wildcard comparison that queries rely on.
 */
#include "mg3_packet_header.h"

#include "mg3_status.h"
#include "mg3_stream_io.h"

namespace Quillmark {

namespace {

// Flag byte 0: bits 0-3 the type, bit 6 the option bytes; 4, 5, 7 reserved.
constexpr std::uint8_t kTypeMask = 0x0F;
constexpr std::uint8_t kOptionsBit = 0x40;
constexpr std::uint8_t kReservedBits = 0xB0;
// Flag byte 1: id width, subId width, extraWord, imageNumber, length width.
constexpr std::uint8_t kExtraWordBit = 0x08;
constexpr std::uint8_t kImageNumberBit = 0x04;
constexpr std::uint8_t kEightByteLength = 0x03;

// Indexed by a two-bit width code: key code 0 means the field is absent and reads as 0; length
// codes 0 to 3 give 1, 2, 4 or 8 bytes.
constexpr unsigned kKeyWidths[4] = {0, 1, 2, 4};
constexpr unsigned kLengthWidths[4] = {1, 2, 4, 8};

// The two-bit width code of a key value as the writer stores it.
std::uint8_t keyWidthCode(std::uint32_t value) {
    // Picks the narrowest width that holds the value: 0x1234 gives code 2, two bytes; 0 gives code
    // 0, so no bytes are written and read yields 0 again.
    if (value == 0)
        return 0;
    if (value < 0x100)
        return 1;
    if (value < 0x10000)
        return 2;
    return 3;
}

// A wildcard on either side matches, so the test is symmetric between pattern and stored header.
bool keyMatches(std::uint32_t a, std::uint32_t b) {
    return a == b || a == MG3PacketHeader::kWildcard || b == MG3PacketHeader::kWildcard;
}

} // namespace

MG3PacketHeader::MG3PacketHeader(int type, std::uint32_t id, std::uint32_t subId,
                                 std::uint32_t imageNumber, std::uint8_t optionByte1,
                                 std::uint8_t optionByte2)
    : type_(type), optionByte1_(optionByte1), optionByte2_(optionByte2), id_(id), subId_(subId),
      imageNumber_(imageNumber) {}

std::unique_ptr<MG3PacketHeader> MG3PacketHeader::clone() const {
    auto copy = std::make_unique<MG3PacketHeader>(type_, id_, subId_, imageNumber_, optionByte1_,
                                                  optionByte2_);
    if (positionKnown_) {
        copy->positionKnown_ = true;
        copy->headerStart_ = headerStart_;
        copy->headerLength_ = headerLength_;
    }
    return copy;
}

// extraWord and the option bytes take no part in the match.
bool MG3PacketHeader::matches(const MG3PacketHeader& other) const {
    return (type_ == other.type_ || type_ == kWildcardType || other.type_ == kWildcardType) &&
           keyMatches(id_, other.id_) && keyMatches(subId_, other.subId_) &&
           keyMatches(imageNumber_, other.imageNumber_);
}

int MG3PacketHeader::read(MG3StreamIO& io, std::uint64_t& bodyLength) {
    std::int64_t start = 0;
    if (!io.tell(start))
        return MG3Status::readFailure;
    // The start is recorded, and positionKnown set, before any byte is read, so both hold even
    // when a later step fails.
    headerStart_ = static_cast<std::uint64_t>(start);
    positionKnown_ = true;

    std::uint8_t flags0 = 0;
    std::uint8_t flags1 = 0;
    if (!io.readUInt8(flags0) || !io.readUInt8(flags1))
        return MG3Status::readFailure;
    type_ = flags0 & kTypeMask;

    std::uint64_t id = 0;
    std::uint64_t subId = 0;
    std::uint64_t extraWord = 0;
    std::uint64_t imageNumber = 0;
    // Fields follow in a fixed order that write keeps too. Example: flags1 0x5B gives a one-byte
    // id, a one-byte subId, a four-byte extra word, no image number and an eight-byte length, 16
    // header bytes when there are no option bytes.
    if (!io.readUnsigned(id, kKeyWidths[flags1 >> 6]) ||
        !io.readUnsigned(subId, kKeyWidths[(flags1 >> 4) & 3]) ||
        !io.readUnsigned(extraWord, (flags1 & kExtraWordBit) ? 4 : 0) ||
        !io.readUnsigned(imageNumber, (flags1 & kImageNumberBit) ? 4 : 0))
        return MG3Status::readFailure;
    id_ = static_cast<std::uint32_t>(id);
    subId_ = static_cast<std::uint32_t>(subId);
    extraWord_ = static_cast<std::uint32_t>(extraWord);
    imageNumber_ = static_cast<std::uint32_t>(imageNumber);

    // Cleared first so that a header object read again keeps no option bytes from an earlier
    // packet.
    optionByte1_ = 0;
    optionByte2_ = 0;
    if ((flags0 & kOptionsBit) && (!io.readUInt8(optionByte1_) || !io.readUInt8(optionByte2_)))
        return MG3Status::readFailure;

    // Only an eight-byte field of all ones equals kLengthToEnd; a one-byte field of all ones is
    // just 255.
    if (!io.readUnsigned(bodyLength, kLengthWidths[flags1 & 3]))
        return MG3Status::readFailure;

    std::int64_t end = 0;
    if (!io.tell(end))
        return MG3Status::readFailure;
    headerLength_ = static_cast<std::uint64_t>(end) - headerStart_;
    // Reserved bits are checked last: the whole header is consumed and every field filled before
    // unsupportedStream is returned, so the stream stands at the body either way.
    return (flags0 & kReservedBits) ? MG3Status::unsupportedStream : MG3Status::ok;
}

int MG3PacketHeader::write(MG3StreamIO& io, std::uint64_t& placeholderPosition) const {
    const bool options = optionByte1_ != 0 || optionByte2_ != 0;
    const std::uint8_t idCode = keyWidthCode(id_);
    const std::uint8_t subIdCode = keyWidthCode(subId_);
    // Only the low four bits of the type are stored, and the option bit is set exactly when option
    // bytes follow.
    const auto flags0 =
        static_cast<std::uint8_t>((type_ & kTypeMask) | (options ? kOptionsBit : 0));
    // The length width code is always 3, so every written header carries an eight-byte length,
    // wide enough for any patched body length.
    const auto flags1 = static_cast<std::uint8_t>(
        idCode << 6 | subIdCode << 4 | (extraWord_ != 0 ? kExtraWordBit : 0) |
        (imageNumber_ != 0 ? kImageNumberBit : 0) | kEightByteLength);

    bool written = io.writeUInt8(flags0) && io.writeUInt8(flags1) &&
                   io.writeUnsigned(id_, kKeyWidths[idCode]) &&
                   io.writeUnsigned(subId_, kKeyWidths[subIdCode]);
    if (written && extraWord_ != 0)
        written = io.writeUInt32(extraWord_);
    if (written && imageNumber_ != 0)
        written = io.writeUInt32(imageNumber_);
    if (written && options)
        written = io.writeUInt8(optionByte1_) && io.writeUInt8(optionByte2_);
    if (!written)
        return MG3Status::writeFailure;

    // placeholderPosition marks the first byte of the length field, which patchLength overwrites
    // in place.
    std::int64_t position = 0;
    if (!io.tell(position))
        return MG3Status::writeFailure;
    placeholderPosition = static_cast<std::uint64_t>(position);
    return io.writeUInt64(0x00000000FFFFFFFFull) ? MG3Status::ok : MG3Status::writeFailure;
}

// Saves the current position, writes the length at the placeholder, then seeks back even when that
// write failed, so the caller resumes where it was; a failed seek returns the stream's own
// non-zero status.
int MG3PacketHeader::patchLength(MG3StreamIO& io, std::uint64_t placeholderPosition,
                                 std::uint64_t bodyLength) const {
    std::int64_t here = 0;
    if (!io.tell(here))
        return MG3Status::badPosition;
    if (const int status = io.stream().seek(static_cast<std::int64_t>(placeholderPosition),
                                            MG3StreamIO::kFromStart);
        status != 0)
        return status;
    const bool written = io.writeUInt64(bodyLength);
    if (const int status = io.stream().seek(here, MG3StreamIO::kFromStart); status != 0)
        return status;
    return written ? MG3Status::ok : MG3Status::writeFailure;
}

std::uint64_t MG3PacketHeader::encodedSize() const {
    // Mirrors write field by field: id 5, subId 0, image number 3 and no extra word or option
    // bytes give 2 + 1 + 0 + 4 + 8 = 15 bytes.
    return 2 + kKeyWidths[keyWidthCode(id_)] + kKeyWidths[keyWidthCode(subId_)] +
           (extraWord_ != 0 ? 4 : 0) + (imageNumber_ != 0 ? 4 : 0) +
           (optionByte1_ != 0 || optionByte2_ != 0 ? 2 : 0) + 8;
}

} // namespace Quillmark
