/*
 * Checks an image's block size, level count, band and plane counts and per-subband block counts
 * against the limits that plane addressing needs.
 */
#include "mg3_plane_status.h"

#include "mg3_image_info.h"

namespace Quillmark {

namespace {
constexpr unsigned kMaxLevels = 63;
constexpr std::uint64_t kMaxBlocksPerSubband = 0xFFFFFFFEu; // indices are 32-bit, -1 is "none"
} // namespace

int checkPlaneGeometry(const MG3ImageInfo& info) {
    if (info.blockSize() == 0 || info.bands() == 0 || info.planeCount() == 0 ||
        info.levels() > kMaxLevels)
        return MG3Status::unsupportedValue;
    for (unsigned s = 0; s < info.subbandCount(); ++s) {
        const MG3Subband& band = info.subband(s);
        // The product is computed in 64 bits so it cannot wrap before the comparison.
        if (std::uint64_t{band.blocksHigh} * band.blocksWide > kMaxBlocksPerSubband)
            return MG3Status::unsupportedValue;
    }
    return MG3Status::ok;
}

} // namespace Quillmark
