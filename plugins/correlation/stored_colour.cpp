/*
 * Decodes the colour block from its bytes and turns a long body's colour index into the grey level
 * and alpha of a correlation record. decodeColourBlock fills the block that applyStoredColour then
 * indexes.
 */
#include "stored_colour.h"

#include "byte_fields.h"
#include "display_percentages.h"

#include <cstring>

namespace correlation {

namespace {

constexpr int16_t kTransparentFlag = 0x10;

} // namespace

ColourBlock decodeColourBlock(const uint8_t* bytes) {
    ColourBlock block;
    block.flagWord = loadValue<int16_t>(bytes);
    std::memcpy(block.table.data(), bytes + 2, block.table.size());
    return block;
}

bool applyStoredColour(const LongBody& body, const ColourBlock& block, ColourLevels levels,
                       CorrelationRecord& record) {
    // Checking the index against 0..255 before the table read keeps it inside the 256-entry table.
    if (block.flagWord == 0 || body.colourIndex < 0 || body.colourIndex > 255) {
        record.colourFlag = 0;
        return false;
    }
    const int stored = block.table[static_cast<size_t>(body.colourIndex)];
    const int b = body.brightness;
    // Through gamma, the level is scaled about 127 - b and then shifted by b. For example, stored
    // 200, b 10 and gamma 1 give (200 - 117) * 1 + 10 + 117 = 210, which is what displayLevel
    // receives.
    const int level = levels == ColourLevels::AsStored
                          ? stored
                          : displayLevel((stored - (127 - b)) * body.gamma + b + (127 - b));
    for (int i = 0; i < 3; ++i)
        record.colourBytes[i] = static_cast<uint8_t>(level);
    record.colourBytes[3] = (body.flags & kTransparentFlag) ? 0 : 255;
    record.colourFlag = 1;
    return true;
}

} // namespace correlation
