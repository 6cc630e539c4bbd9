#pragma once

#include "correlation_protocol.h"
#include "stored_records.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The colour block (record type 12: int16 flag word, 0 for no colour, then a
// 256-entry level table) and the colour a long body picks from it.
namespace correlation {

inline constexpr size_t kColourBlockSize = 258;

struct ColourBlock {
    int16_t flagWord = 0;
    std::array<uint8_t, 256> table{};
};

ColourBlock decodeColourBlock(const uint8_t* bytes);

enum class ColourLevels {
    AsStored,     // the table's level
    ThroughGamma, // the table's level through the body's gamma and brightness
};

// When the block holds a colour and the body's colour index is 0..255:
// colourBytes 0 to 2 get the level, byte 3 is 0 when the body's flags have
// bit 0x10, else 255, colourFlag 1, and the answer is true. Otherwise
// colourFlag 0 and false.
bool applyStoredColour(const LongBody& body, const ColourBlock& block, ColourLevels levels,
                       CorrelationRecord& record);

} // namespace correlation
