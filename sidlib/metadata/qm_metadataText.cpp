/*
 * Writes and reads length-prefixed, NUL-terminated text for metadata serialisation, always with a
 * big-endian length whatever the caller's byte order.
 */
#include "qm_metadataText.h"

#include "qm_byteOrder.h"
#include "qm_exception.h"
#include "qm_typedStreamIO.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Quillmark {

namespace {
constexpr uint32_t pieceBytes = 4096;
} // namespace

void writeMetadataText(std::ostream& out, const std::string& text) {
    // Keeps the size plus one within uint32, so the length prefix cannot wrap.
    if (text.size() >= std::numeric_limits<uint32_t>::max())
        throw IOException();
    putUInt32(out, uint32_t(text.size() + 1), byteOrderBigEndian);
    out.write(text.c_str(), std::streamsize(text.size() + 1));
    if (out.fail() || out.bad())
        throw IOException();
}

std::string readMetadataText(std::istream& in) {
    uint32_t length = 0;
    getUInt32(in, length, byteOrderBigEndian);
    std::string bytes;
    char piece[pieceBytes];
    // A length of 10000 is read as 4096, 4096 and 1808 bytes; a length of 0 reads nothing and
    // returns an empty string.
    for (uint32_t left = length; left > 0;) {
        const uint32_t count = std::min(left, pieceBytes);
        in.read(piece, count);
        if (in.fail() || in.bad())
            throw IOException();
        bytes.append(piece, count);
        left -= count;
    }
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace Quillmark
