#pragma once

#include <cstdint>

namespace Quillmark {

class MG3TokenInput;

// The variable-length header in front of every token or run of absent
// tokens: first byte bit 7 present, bit 6 raw, bit 5 continuation, bits 4-0
// the value's lowest bits; then 7 value bits per byte, lowest groups first.
struct MG3TokenHeader {
    bool present = false;
    bool raw = false;
    std::uint64_t value = 0; // data length of a present token, else the run length
    std::uint32_t size = 0;  // bytes the header took
};

// Long form: up to 8 bytes (54 value bits). Short form: up to 4 bytes, the
// fourth giving 8 bits (27 value bits). 2001 on a short read, an overlong
// header, or an absent run of length 0 or with the raw bit.
int readTokenHeader(MG3TokenInput& input, bool longForm, MG3TokenHeader& header);

} // namespace Quillmark
