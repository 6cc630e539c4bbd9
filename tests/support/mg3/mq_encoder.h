#pragma once

#include <cstdint>
#include <vector>

namespace mg3test {

// One row of the MQ coder's probability estimation table (47 states).
struct QeEntry {
    std::uint32_t qe;
    unsigned nmps, nlps, switchMps;
};
const QeEntry& qeEntry(unsigned state);
// Where a context starts: 0 in state 4, 17 in 3, 18 in 46, the others in 0
// (every more probable symbol 0).
unsigned initialContextState(unsigned context);

// The MQ arithmetic encoder of JPEG 2000 Part 1 (Annex C: INITENC, ENCODE,
// RENORME, BYTEOUT with bit stuffing, FLUSH), with 19 contexts whose states
// persist across restart() so that one band's planes share them.
class MqEncoder {
public:
    static constexpr unsigned kContexts = 19;

    MqEncoder();

    // Contexts to their initial states: 0 in state 4, 17 in 3, 18 in 46.
    void resetContexts();
    void setContext(unsigned context, unsigned state, unsigned mps);
    unsigned contextState(unsigned context) const { return state_[context]; }

    // Starts a new code stream; contexts keep their states.
    void restart();
    void encode(unsigned bit, unsigned context);
    // Terminates the code stream and returns its bytes.
    std::vector<std::uint8_t> flush();

private:
    void renormalize();
    void byteOut();

    std::uint32_t a_ = 0x8000;
    std::uint32_t c_ = 0;
    int ct_ = 12;
    std::vector<std::uint8_t> out_; // out_[0] is the byte before the stream
    unsigned state_[kContexts];
    unsigned mps_[kContexts];
};

} // namespace mg3test
