/*
 * Computes the byte length of a packed row, rounding part bytes up.
 */
#include "lzw_format.h"

#include <climits>

namespace pxlzw {

int64_t lzwRowLength(int widthPixels, int bitsPerPixel) {
    if (widthPixels < 0 || bitsPerPixel < 0)
        return -1;
    // For example, 3 pixels of 4 bits give (12 + 7) / 8 = 2 bytes.
    const int64_t bytes = (int64_t{widthPixels} * bitsPerPixel + 7) / 8;
    return bytes <= INT_MAX ? bytes : -1;
}

} // namespace pxlzw
