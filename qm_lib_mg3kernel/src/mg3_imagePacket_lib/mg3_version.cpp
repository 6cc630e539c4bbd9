/*
 * Reads and writes the eight-byte file header of a stream: four magic bytes, then the version's
 * major, minor, release and build bytes. It also decides which versions the kernel accepts.
 * readFileHeader sets all four fields before the support check, so a rejected version still stays
 * in the object.
 */
#include "mg3_version.h"

#include "mg3_status.h"
#include "mg3_stream_io.h"

#include <cstring>

namespace Quillmark {

namespace {

constexpr char kMagic[4] = {'m', 's', 'i', 'd'};
constexpr std::size_t kFileHeaderSize = 8;

} // namespace

bool MG3Version::equals(const MG3Version& other) const {
    return major_ == other.major_ && minor_ == other.minor_ && release_ == other.release_ &&
           build_ == other.build_;
}

bool MG3Version::isCurrent() const {
    // A default-constructed value holds the member initialisers, so this compares against them.
    return equals(MG3Version());
}

bool MG3Version::isSupported() const {
    if (isCurrent())
        return true;
    // Older builds of the same release are read too; the build byte counts
    // as signed and the major byte is not looked at.
    const MG3Version own;
    // Example: with an own build of 113, a read build of 100 passes, and so does 0x90, which as a
    // signed byte is -112.
    return minor_ == own.minor_ && release_ == own.release_ &&
           static_cast<std::int8_t>(build_) <= static_cast<std::int8_t>(own.build_);
}

int MG3Version::readFileHeader(ByteStream& stream) {
    std::uint8_t bytes[kFileHeaderSize];
    if (!MG3StreamIO(stream).readBytes(bytes, kFileHeaderSize))
        return MG3Status::readFailure;
    // Only the first four bytes are the magic, and a mismatch returns before any field changes.
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        return MG3Status::unsupportedStream;
    major_ = bytes[4];
    minor_ = bytes[5];
    release_ = bytes[6];
    build_ = bytes[7];
    return isSupported() ? MG3Status::ok : MG3Status::unsupportedStream;
}

int MG3Version::writeFileHeader(ByteStream& stream) const {
    const std::uint8_t bytes[kFileHeaderSize] = {'m',    's',    'i',      'd',
                                                 major_, minor_, release_, build_};
    return MG3StreamIO(stream).writeBytes(bytes, kFileHeaderSize) ? MG3Status::ok
                                                                  : MG3Status::writeFailure;
}

} // namespace Quillmark
