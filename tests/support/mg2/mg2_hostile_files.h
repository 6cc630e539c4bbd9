#pragma once

// Generation-2 files made to test that a decoder refuses, or decodes in
// bounded time and memory, what a damaged or crafted file claims: headers
// whose size the records do not fill, and single blocks that claim a whole
// plane of any size while holding one data byte. Built with the layout
// writer of mg2_file_writer.h; each file is small whatever size it claims.

#include "mg2_file_writer.h"

#include <cstdint>

namespace mg2test {

// The largest width or height a header can claim (2^31 - 1).
inline constexpr std::uint32_t kLargestSide = 0x7FFFFFFF;

// A file written for width x height (two levels, 64 x 64 records of 32 x 32
// blocks, the blocks of the coarsest low-pass band coded as the constant
// 100, the others empty) with its width byte at offset 16, the second of
// the four, changed to `byte`: the header claims (byte << 16) | width
// columns (widths below 65536) while the records tile width x height.
Mg2Written widthDamagedFile(std::uint32_t width, std::uint32_t height, std::uint32_t bands,
                            std::uint8_t byte);
// A grey 200 x 150 file that claims 16,580,808 x 150 (byte 0xFD).
Mg2Written widthDamagedGreyFile();
// An RGB 180 x 150 file that claims 6,422,708 x 150 (byte 0x62).
Mg2Written widthDamagedRgbFile();

// A grey file of `levels` levels in which every subband holds one record
// over its whole plane, whose band table (counts, symbols and step of
// `table`) has one block as large as the plane, holding table.blocks[0]
// (its symbols or raw bytes). Without metadata; the block width and height
// of `table` are replaced.
Mg2File singleBlockFile(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                        const Mg2BandTable& table);

// The band table of runawayBlockFile: the two 1-bit codes 0 (symbol 1, one
// zero) and 1 (symbol 200, the value 20), step 1, and the one data byte
// 0x55 (zero, 20, four times). Past that byte the padding reads as one-bits:
// the value 20 again and again to the end of the block.
Mg2BandTable runawayBandTable();

// singleBlockFile with runawayBandTable: 309 bytes for one level (213 more
// for each further level) whatever size it claims, up to
// kLargestSide x kLargestSide. A decoder that reads the padding symbol by
// symbol runs until it reaches the coefficient it wants: the whole plane's
// worth for a region at the bottom.
Mg2Written runawayBlockFile(std::uint32_t width, std::uint32_t height, std::uint32_t levels = 1);

// The same coefficients with the padding written out as data: after the
// byte 0x55 as many stuffed 0xFF bytes (0xFF 0x00) as its plane needs, so
// that a decoder reads every coefficient from the bytes. For small sizes
// only (two bytes per eight coefficients).
Mg2Written runawayBlockFileSpelledOut(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t levels = 1);

// A grey file of two levels that claims width x height over subbands
// without records: nothing stored, whatever size it claims (up to
// kLargestSide x kLargestSide).
Mg2Written recordlessFile(std::uint32_t width, std::uint32_t height);

} // namespace mg2test
