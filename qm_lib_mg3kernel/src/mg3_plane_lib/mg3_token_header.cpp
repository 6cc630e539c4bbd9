/*
 * Decodes a token header byte by byte from an MG3TokenInput, filling in the flags, the value
 * assembled from low groups upwards, and how many bytes were used.
 */
#include "mg3_token_header.h"

#include "mg3_status.h"
#include "mg3_token_input.h"

namespace Quillmark {

int readTokenHeader(MG3TokenInput& input, bool longForm, MG3TokenHeader& header) {
    std::uint8_t byte = 0;
    if (!input.readByte(byte))
        return MG3Status::readFailure;
    header.present = (byte & 0x80) != 0;
    header.raw = (byte & 0x40) != 0;
    // The first byte carries the value's lowest 5 bits, so the next group is shifted by 5. For
    // example, 0xA5 is present, not raw, continued, with value 5. A following 0x02 adds 2 << 5,
    // giving 69 in 2 bytes.
    std::uint64_t value = byte & 0x1F;
    bool more = (byte & 0x20) != 0;
    unsigned shift = 5;
    unsigned size = 1;
    const unsigned maxSize = longForm ? 8 : 4;
    while (more) {
        if (size == maxSize) // an eighth long-form byte that still continues

            return MG3Status::readFailure;
        if (!input.readByte(byte))
            return MG3Status::readFailure;
        ++size;
        // The short form's fourth byte supplies all 8 bits and ends the header, giving 5 + 7 + 7 +
        // 8 = 27 value bits.
        if (!longForm && size == 4) {
            value |= std::uint64_t{byte} << shift;
            more = false;
        } else {
            value |= std::uint64_t{byte & 0x7Fu} << shift;
            more = (byte & 0x80) != 0;
            shift += 7;
        }
    }
    header.value = value;
    header.size = size;
    // The fields are already set when this fails. A first byte of 0x03 is an absent run of 3 and
    // is accepted, while 0x00 is a run of 0 and is refused.
    if (!header.present && (value == 0 || header.raw))
        return MG3Status::readFailure;
    return MG3Status::ok;
}

} // namespace Quillmark
