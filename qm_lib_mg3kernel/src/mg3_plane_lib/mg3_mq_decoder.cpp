/*
 * Builds the MQ coder's linked probability states once and provides the decoder's context reset,
 * start-up and state query. Each row of the 47-row table becomes two state objects, one per more
 * probable symbol. Their transition pointers already carry the symbol switch, so decodeBit only
 * follows a pointer.
 */
#include "mg3_mq_decoder.h"

namespace Quillmark {

namespace {

struct QeRow {
    std::uint16_t qe;
    std::uint8_t nmps;
    std::uint8_t nlps;
    std::uint8_t switchMps;
};

// The 47-state probability estimation table of the MQ coder.
constexpr QeRow kQeTable[MG3MQDecoder::kStates] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

// Entry 2 x state + mps; built in place, as the entries point at each other.
struct StateTable {
    MG3MQState entries[2 * MG3MQDecoder::kStates];

    StateTable() {
        for (unsigned s = 0; s < MG3MQDecoder::kStates; ++s)
            for (unsigned mps = 0; mps < 2; ++mps) {
                const QeRow& row = kQeTable[s];
                // Only rows with switchMps set flip the symbol on a less probable decision.
                // Example: state 0 with mps 0 leads on LPS to entry 2 x 1 + 1, which is state 1
                // with mps 1.
                const unsigned lpsMps = row.switchMps ? mps ^ 1u : mps;
                entries[2 * s + mps] = {row.qe, mps, &entries[2 * row.nmps + mps],
                                        &entries[2 * row.nlps + lpsMps]};
            }
    }
};

const MG3MQState* states() {
    // A function-local static is built on the first call, and pointers into it stay valid for the
    // rest of the program.
    static const StateTable table;
    return table.entries;
}

} // namespace

void MG3MQDecoder::resetContexts() {
    const MG3MQState* table = states();
    for (auto& context : contexts_)
        context = table;
    // table + 2 x state is the entry of that state whose more probable symbol is 0.
    contexts_[0] = table + 2 * 4;
    contexts_[17] = table + 2 * 3;
    contexts_[18] = table + 2 * 46;
}

void MG3MQDecoder::start(const std::uint8_t* data, std::uint32_t length) {
    next_ = data;
    end_ = data + length;
    // With last_ at 0, running past the data first yields 0xFF.
    last_ = 0;
    a_ = 0x8000;
    const std::uint32_t b0 = nextByte();
    const std::uint32_t b1 = nextByte();
    if (b0 == 0xFF) {
        // B1 follows a 0xFF: its top bit carries; the next byte is whole.
        const std::uint64_t high = (0xFFu << 7) + b1;
        const std::uint64_t b2 = nextByte();
        c_ = high << 16 | b2 << 8;
        bits_ = 8;
    } else {
        // Otherwise the high part gets b0 and the top seven bits of b1, and b1's last bit waits at
        // bit 15 as the one bit still to move up. Example: b0 = 0x12 and b1 = 0x35 give 0x91A in
        // the high part and a 1 at bit 15.
        c_ = std::uint64_t{b0 << 7 | b1 >> 1} << 16 | std::uint64_t{b1 & 1u} << 15;
        bits_ = 1;
    }
}

unsigned MG3MQDecoder::contextState(unsigned context) const {
    // Entries lie at 2 x state + mps, so halving the offset drops the symbol; an offset of 9 is
    // state 4.
    return static_cast<unsigned>(contexts_[context] - states()) / 2;
}

} // namespace Quillmark
