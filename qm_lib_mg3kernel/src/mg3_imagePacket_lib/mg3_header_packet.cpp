/*
 * Reads and writes the body of a type-1 header packet: a 64-bit flag word, the image description
 * fields in a fixed order, then a rectangle record when flag bit 15 is set. The reader checks the
 * flags and option bytes, fills an MG3ImageInfo::Fields through readDescription and readRectangle,
 * and attaches an owned MG3ImageInfo built from it. The writer emits the same fields in the same
 * order from the packet's info, so a written body reads back through the same helpers.
 */
#include "mg3_header_packet.h"

#include "mg3_status.h"
#include "mg3_stream_io.h"
#include "qm_exception.h"

namespace Quillmark {

namespace {

// Flag bits a reader accepts: 1 to 5, 7, 15, 16 and 17 (17 is refused later).
constexpr std::uint64_t kAllowedFlags = 0x3E | 1u << 7 | 1u << 15 | 1u << 16 | 1u << 17;
// Caps the level count, so the subband table has at most 4 * 63 + 1 = 253 entries.
constexpr unsigned kMaxLevels = 63;

// Stored bits per sample to data type code.
bool dataTypeOfBits(std::uint8_t bits, std::int32_t& dataType) {
    // Only 8, 15 and 16 bits are known; for example 15 yields code 8, while any other width leaves
    // dataType unchanged and fails the read.
    switch (bits) {
    case 8:
        dataType = 5;
        return true;
    case 15:
        dataType = 8;
        return true;
    case 16:
        dataType = 7;
        return true;
    }
    return false;
}

// Flag bit 3 clear gives 0; bit 3 without bit 4 gives 1 with bit 5, else 0; bits 3 and 4 give 4
// with bit 5, else 2. Flags 0x38 therefore yield 4.
std::uint8_t tokenValueWidthOf(std::uint64_t flags) {
    if (!(flags & 1u << 3))
        return 0;
    const bool bit5 = flags & 1u << 5;
    if (!(flags & 1u << 4))
        return bit5 ? 1 : 0;
    return bit5 ? 4 : 2;
}

// Items 2 to 16 of the body.
int readDescription(MG3StreamIO& io, MG3ImageInfo::Fields& f) {
    std::uint8_t bits = 0;
    std::uint8_t colourType = 0;
    std::uint8_t auxiliaryByte = 0;
    std::uint8_t transformType = 0;
    std::uint8_t codingMode = 0;
    std::uint8_t classByte = 0;
    // The chain stops at the first failed read, so f may be left partly filled; this is the wire
    // order and must match the writer.
    if (!io.readUInt32(f.width) || !io.readUInt32(f.height) || !io.readUInt8(f.levels) ||
        !io.readUInt16(f.bands) || !io.readUInt8(f.planeCount) || !io.readUInt16(f.blockSize) ||
        !io.readUInt8(bits) || !io.readUInt32(f.sampleMin) || !io.readUInt32(f.sampleMax) ||
        !io.readUInt8(colourType) || !io.readUInt8(auxiliaryByte) || !io.readUInt8(transformType) ||
        !io.readUInt32(f.wrapFlag) || !io.readUInt8(codingMode) || !io.readUInt8(classByte))
        return MG3Status::readFailure;
    // classByte must lie in 1 to 5; the other one-byte values are stored unchecked.
    if (!dataTypeOfBits(bits, f.dataType) || classByte < 1 || classByte > 5)
        return MG3Status::readFailure;
    f.colourType = colourType;
    f.auxiliaryByte = auxiliaryByte;
    f.transformType = transformType;
    f.codingMode = codingMode;
    f.classByte = classByte;
    // Values the subband geometry cannot be built from.
    if (f.levels > kMaxLevels || f.blockSize == 0)
        return MG3Status::unsupportedStream;
    return MG3Status::ok;
}

int readRectangle(MG3StreamIO& io, MG3ImageInfo::Fields& f) {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!io.readUInt32(x0) || !io.readUInt32(y0) || !io.readUInt32(x1) || !io.readUInt32(y1) ||
        !io.readUInt8(f.levelOffset))
        return MG3Status::readFailure;
    // The unsigned words are cast to signed, so a corner above INT32_MAX becomes negative before
    // the order check below.
    f.rectangle = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                   static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1)};
    f.hasRectangle = true;
    // Corners are inclusive: x0 = 10 with x1 = 5 is refused, while x0 == x1 is a one-column
    // rectangle. hasRectangle is already set when this fails.
    if (f.rectangle.x1 < f.rectangle.x0 || f.rectangle.y1 < f.rectangle.y0)
        return MG3Status::unsupportedStream;
    return MG3Status::ok;
}

} // namespace

MG3HeaderPacket::~MG3HeaderPacket() {
    // The info is deleted only when setImageInfo was told the packet owns it.
    if (ownsImageInfo_)
        delete imageInfo_;
}

void MG3HeaderPacket::setImageInfo(MG3ImageInfo* info, bool owns) {
    // Passing the current pointer again keeps it alive instead of deleting the object being
    // installed.
    if (ownsImageInfo_ && info != imageInfo_)
        delete imageInfo_;
    imageInfo_ = info;
    ownsImageInfo_ = owns;
    // The rectangle flag is only ever added here, never cleared, and a null info leaves the flags
    // unchanged.
    if (info != nullptr && info->hasRectangle())
        flags_ |= kRectangleFlag;
}

void MG3HeaderPacket::setExtended(bool extended) {
    extended_ = extended;
    if (extended)
        flags_ |= kExtendedFlag;
    else
        flags_ &= ~kExtendedFlag;
}

bool MG3HeaderPacket::equals(const MG3Packet& other) const {
    // Packets of another kind never compare equal; the packet headers themselves are not compared.
    const auto* header = dynamic_cast<const MG3HeaderPacket*>(&other);
    if (header == nullptr || header->extended_ != extended_ || header->flags_ != flags_)
        return false;
    // Two missing infos are equal; one missing and one present are not.
    if (imageInfo_ == nullptr || header->imageInfo_ == nullptr)
        return imageInfo_ == header->imageInfo_;
    return imageInfo_->equals(*header->imageInfo_);
}

std::unique_ptr<MG3PacketObject> MG3HeaderPacket::clone() const {
    auto copy = std::make_unique<MG3HeaderPacket>(header());
    if (imageInfo_ != nullptr)
        copy->setImageInfo(new MG3ImageInfo(*imageInfo_), true);
    copy->extended_ = extended_;
    // Assigned after setImageInfo, which may have added the rectangle flag, so the copy's flag
    // word is exactly the source's.
    copy->flags_ = flags_;
    return copy;
}

int MG3HeaderPacketReader::read(MG3StreamIO& io, std::uint64_t) {
    std::uint64_t flags = 0;
    if (!io.readUInt64(flags))
        return MG3Status::readFailure;
    if (flags & ~kAllowedFlags)
        return MG3Status::unsupportedStream;
    // A header packet must carry zero in both option bytes of its packet header.
    if (packet_.optionByte1() != 0 || packet_.optionByte2() != 0)
        return MG3Status::readFailure;

    MG3ImageInfo::Fields fields;
    fields.imageNumber = packet_.header().imageNumber();
    int status = readDescription(io, fields);
    // The rectangle record is read only when the description succeeded and flag bit 15 is set.
    if (status == 0 && (flags & MG3HeaderPacket::kRectangleFlag))
        status = readRectangle(io, fields);
    if (status != 0)
        return status;
    fields.tokenValueWidth = tokenValueWidthOf(flags);
    fields.wideTokens = (flags & MG3HeaderPacket::kWideTokensFlag) != 0;

    // The info is attached before the checks below, so a packet refused for its block count or
    // extended flag still owns the parsed info but keeps its previous flags.
    auto* info = new MG3ImageInfo(fields);
    packet_.setImageInfo(info, true);
    // Counts above UINT32_MAX could not be addressed by MG3ImageInfo's 32-bit block indices.
    if (info->totalBlocks() > UINT32_MAX || (flags & MG3HeaderPacket::kExtendedFlag))
        return MG3Status::unsupportedStream;
    packet_.extended_ = false;
    packet_.flags_ = flags;
    return MG3Status::ok;
}

int MG3HeaderPacketWriter::write(MG3StreamIO& io) {
    const MG3ImageInfo* info = packet_.imageInfo();
    if (info == nullptr)
        return MG3Status::wrongState;
    // The wide-token bit is rebuilt from the info rather than taken from the packet's flags; every
    // other bit is written as stored.
    const std::uint64_t flags = (packet_.flags() & ~MG3HeaderPacket::kWideTokensFlag) |
                                (info->wideTokens() ? MG3HeaderPacket::kWideTokensFlag : 0);
    const auto small = [](std::int32_t value) { return static_cast<std::uint8_t>(value); };
    // The fields follow readDescription's order; valueBits must be 8, 15 or 16 for the reader to
    // accept the result, and small keeps only each field's low byte.
    bool written =
        io.writeUInt64(flags) && io.writeUInt32(info->width()) && io.writeUInt32(info->height()) &&
        io.writeUInt8(info->levels()) && io.writeUInt16(info->bands()) &&
        io.writeUInt8(info->planeCount()) && io.writeUInt16(info->blockSize()) &&
        io.writeUInt8(static_cast<std::uint8_t>(info->valueBits())) &&
        io.writeUInt32(info->sampleMin()) && io.writeUInt32(info->sampleMax()) &&
        io.writeUInt8(small(info->colourType())) && io.writeUInt8(small(info->auxiliaryByte())) &&
        io.writeUInt8(small(info->transformType())) && io.writeUInt32(info->wrapFlag()) &&
        io.writeUInt8(small(info->codingMode())) && io.writeUInt8(small(info->classByte()));
    // The rectangle record follows only when the stored flags ask for it; setImageInfo sets that
    // flag for infos that have a rectangle.
    if (written && (flags & MG3HeaderPacket::kRectangleFlag)) {
        const MG3Rectangle& r = info->rectangle();
        written = io.writeUInt32(static_cast<std::uint32_t>(r.x0)) &&
                  io.writeUInt32(static_cast<std::uint32_t>(r.y0)) &&
                  io.writeUInt32(static_cast<std::uint32_t>(r.x1)) &&
                  io.writeUInt32(static_cast<std::uint32_t>(r.y1)) &&
                  io.writeUInt8(info->levelOffset());
    }
    if (!written)
        return MG3Status::writeFailure;
    // The extended flag throws only after the whole body has been written to io.
    if (flags & MG3HeaderPacket::kExtendedFlag)
        throw UnimplementedException("mg3_headerPacketWriter", 191);
    return MG3Status::ok;
}

} // namespace Quillmark
