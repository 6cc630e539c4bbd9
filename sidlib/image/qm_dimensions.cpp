/*
 * A width and height go through the byte-order helpers as two unsigned 32-bit values, and the
 * constructor checks both on the way back in.
 */
#include "qm_dimensions.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"

namespace Quillmark {

namespace {
constexpr MessageCode negativeDimensions = 0x1000168;
} // namespace

Dimensions::Dimensions(int32_t width, int32_t height) : width_(width), height_(height) {
    if (width < 0 || height < 0)
        throw GeometryException(lookupMessage(negativeDimensions));
}

void Dimensions::write(std::ostream& out, int32_t byteOrder) const {
    putUInt32(out, uint32_t(width_), byteOrder);
    putUInt32(out, uint32_t(height_), byteOrder);
}

void Dimensions::read(std::istream& in, int32_t byteOrder) {
    uint32_t width = 0;
    uint32_t height = 0;
    getUInt32(in, width, byteOrder);
    // A stored value of 2^31 or more turns negative as int32 and throws in the constructor;
    // building the temporary first leaves *this unchanged.
    getUInt32(in, height, byteOrder);
    *this = Dimensions(int32_t(width), int32_t(height));
}

} // namespace Quillmark
