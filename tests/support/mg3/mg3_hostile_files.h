#pragma once

// Damaged and crafted generation-3 files for robustness tests: each is small
// on disk and claims far more than its bytes hold, or stores a range that a
// careless reading turns into nonsense. Written with the ordinary writer
// (mg3_file_writer.h), then changed where the damage lies.
//
//   damagedWidthFile()          a 200 x 150 grey image whose width byte at
//                               offset 27 reads 0xD1: width 13,697,224
//   hugeBlocksEmptyFile(40000)  40000 x 40000, one level, 65535-sample
//                               sub-blocks, no token present: about 80 bytes
//   hugeBlocksCodedFile(10000)  a coded 64 x 64 image whose header claims
//                               10000 x 10000 with 65535-sample sub-blocks:
//                               every coded sub-block is 5000 on a side
//   signedRangeImage(pixels)    8-bit grey with the range (-128, 127)

#include "mg3_file_writer.h"

#include <cstdint>

namespace mg3test {

// Offset of the second byte of the header packet's width in a file of one
// image without a metadata packet: file header (8), packet header (10),
// flag word (8), then the width's first byte.
inline constexpr std::size_t kWidthSecondByte = 27;

// A 200 x 150 grey image of two levels (64-sample blocks) with coded
// pixels, or all zeros (every token absent) when coded is false, whose
// width's second byte becomes secondWidthByte: 0xD1 gives 13,697,224.
Bytes damagedWidthFile(std::uint8_t secondWidthByte = 0xD1, bool coded = true);

// A grey side x side image of one level whose sub-blocks are 65535 samples
// on a side (one per subband), no token present: a legal header over
// nothing coded.
Bytes hugeBlocksEmptyFile(std::uint32_t side);

// A 64 x 64 grey image coded with one level and 65535-sample sub-blocks (one
// per subband), whose header then claims side x side: the plane set still
// holds one sub-block per subband, so it agrees with the claim, and each
// coded sub-block becomes side / 2 on a side.
Bytes hugeBlocksCodedFile(std::uint32_t side);

// An 8-bit grey image of the planes' size (one plane) whose stored sample
// range is (-128, 127): its minimum is the word 0xFFFFFF80. Levels 1,
// 16-sample blocks, no level shift.
Mg3ImageFile signedRangeImage(const Plane& pixels);

} // namespace mg3test
