#pragma once

#include <cstdint>

namespace Quillmark {

// One probability state with a given more probable symbol, and where a
// decision of each kind leads (the switch of the symbol folded in).
struct MG3MQState {
    std::uint32_t qe;
    std::uint32_t mps;
    const MG3MQState* onMps;
    const MG3MQState* onLps;
};

// The MQ arithmetic decoder (the binary coder of JPEG 2000 Part 1) over one
// token's bytes, with 19 adaptive contexts. The code register keeps its high
// part in bits 16-47 and the bits still to be shifted in below bit 16. When
// the bytes run out it reads 0xFF, or 0x7F after a 0xFF, that is 1-bits.
class MG3MQDecoder {
public:
    static constexpr unsigned kContexts = 19;
    static constexpr unsigned kStates = 47;

    MG3MQDecoder() { resetContexts(); }

    // Context 0 in state 4, 17 in state 3, 18 in state 46, the others in
    // state 0; every more probable symbol 0.
    void resetContexts();
    // Starts on a token's bytes; never reads outside [data, data + length).
    void start(const std::uint8_t* data, std::uint32_t length);

    unsigned decodeBit(unsigned context) {
        const MG3MQState* state = contexts_[context];
        const std::uint32_t qe = state->qe;
        a_ -= qe;
        if (static_cast<std::uint32_t>(c_ >> 16) < qe) {
            unsigned bit;
            if (a_ < qe) {
                bit = state->mps;
                contexts_[context] = state->onMps;
            } else {
                bit = state->mps ^ 1u;
                contexts_[context] = state->onLps;
            }
            a_ = qe;
            renormalize();
            return bit;
        }
        c_ -= std::uint64_t{qe} << 16;
        if (a_ & 0x8000u)
            return state->mps;
        unsigned bit;
        if (a_ < qe) {
            bit = state->mps ^ 1u;
            contexts_[context] = state->onLps;
        } else {
            bit = state->mps;
            contexts_[context] = state->onMps;
        }
        renormalize();
        return bit;
    }

    unsigned contextState(unsigned context) const;
    unsigned contextMps(unsigned context) const { return contexts_[context]->mps; }

private:
    std::uint32_t nextByte() {
        if (next_ != end_)
            return last_ = *next_++;
        return last_ = last_ == 0xFF ? 0x7Fu : 0xFFu;
    }
    // Loads the next byte once every bit of the current one has moved up;
    // after a 0xFF its top bit is the carry into the code register's high
    // part and seven bits remain.
    void byteIn() {
        const bool stuffed = last_ == 0xFF;
        const std::uint64_t byte = nextByte();
        c_ += stuffed ? byte << 9 : byte << 8;
        bits_ = stuffed ? 7 : 8;
    }
    void renormalize() {
        do {
            const unsigned shift = static_cast<unsigned>(__builtin_clz(a_)) - 16u;
            const unsigned step = shift < bits_ ? shift : bits_;
            a_ <<= step;
            c_ <<= step;
            bits_ -= step;
            if (bits_ == 0)
                byteIn();
        } while (a_ < 0x8000u);
    }

    std::uint64_t c_ = 0;
    std::uint32_t a_ = 0x8000;
    std::uint32_t bits_ = 0; // bits of the current byte not yet shifted up
    std::uint32_t last_ = 0; // the byte loaded last
    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    const MG3MQState* contexts_[kContexts];
};

} // namespace Quillmark
