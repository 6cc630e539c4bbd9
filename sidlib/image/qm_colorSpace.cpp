/*
 * Colour-space codes map to a name and a band count through one fixed table. The constructor takes
 * the band count from it. name() looks there first, then at the user-defined range.
 */
#include "qm_colorSpace.h"

namespace Quillmark {

namespace {

struct KnownSpace {
    int32_t code;
    const char* name;
    int32_t bands;
};

constexpr KnownSpace knownSpaces[] = {
    {ColorSpace::rgb, "RGB", 3},
    {ColorSpace::cmyk, "CMYK", 4},
    {ColorSpace::grayscale, "Grayscale", 1},
    {ColorSpace::rgbk, "RGBK", 4},
    {ColorSpace::yiq, "YIQ", 3},
    {ColorSpace::yiqk, "YIQK", 4},
    {ColorSpace::elevation, "Elevation", 0},
    {ColorSpace::multispectral, "Multispectral", 0},
};

const KnownSpace* findKnown(int32_t code) {
    for (const auto& space : knownSpaces)
        if (space.code == code)
            return &space;
    return nullptr;
}

} // namespace

ColorSpace::ColorSpace(int32_t code) : code_(code) {
    // An unknown code keeps a band count of 0, as do elevation and multispectral.
    if (const KnownSpace* known = findKnown(code))
        bandCount_ = known->bands;
}

const char* ColorSpace::name() const {
    if (const KnownSpace* known = findKnown(code_))
        return known->name;
    // Both limits are inclusive: 50001 and 99998 are user defined, 99999 is unknown.
    if (code_ >= firstUserDefined && code_ <= lastUserDefined)
        return "User Defined";
    return "Unknown";
}

} // namespace Quillmark
