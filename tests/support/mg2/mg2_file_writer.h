#pragma once

// Whole generation-2 MrSID files for tests, written from the format's byte
// layouts: file header, subband offset table, optional 0xFF 0xD0 metadata
// reference, subband headers with their record arrays, per record and band a
// band table (Huffman counts and symbol values, step, block size, block
// offsets) and its blocks, and the 0xFF 0xD1 classical metadata block.
//
// Layout written, all integers big-endian u32 unless noted:
//   0   "msid", 3 version bytes, bands, levels, width, height
//   23  3L + 1 subband header offsets (subband 0 = coarsest low-pass, then
//       per level, coarsest first, HL, LH, HH)
//   27 + 12L  0xFF 0xD0 and the position P of the metadata block (only with
//       metadata)
//   per subband: 0xFF 0xAC, dither x, dither y (1 byte each), record count R,
//       R records of (B band table offsets, x0, y0, x1, y1 inclusive);
//       then per record, per band with a table: 0xFF 0xAA, 16 counts, the
//       symbol values, step (float), block width, block height, block
//       offsets; then that table's blocks
//   P   0xFF 0xD1 and the classical metadata block
//   without metadata the file ends with two bytes 0xFF 0xD9, so that the
//   last block ends two bytes before the end of the file.
//
// A block is 0xFF 0xA3 followed by the Huffman-coded symbol stream (codes
// canonical from the table's counts, extra bits straight after the code,
// padded with one-bits, 0x00 stuffed after every data byte 0xFF), or given
// raw bytes written as they stand. A block without symbols is just 0xFF 0xA3
// (the next marker follows, so it decodes to zeros).
//
// Usage, a grey file of 3 levels with 32 x 32 records and empty blocks:
//   mg2test::Mg2File file = mg2test::gridFile(300, 200, 1, 3, 32, 32, 16, 16);
//   file.metadata = mg3test::MetadataBlock{};
//   file.colourScheme = 3;                        // IMAGE::COLOR_SCHEME
//   mg2test::Mg2BandTable& table = *file.subbands[0].records[0].bands[0];
//   table.blocks[0].symbols = mg2test::symbolsForCoefficients(quantised); // 16 x 16 values
//   mg2test::useCodesForBlocks(table);            // counts and symbols for them
//   mg2test::Mg2Written out = mg2test::writeFile(file);   // out.bytes, out.layout
//   mg2test::saveFile(out, path);
//
// Any layout is described by hand through Mg2File/Mg2Subband/Mg2Record/
// Mg2BandTable. Inconsistent descriptions (subband count other than 3L + 1,
// band count other than B, block count other than the record's block grid,
// a symbol without a code) throw std::invalid_argument unless `checked` is
// false, in which case they are written as given. Stored fields can be
// replaced after layout (Mg2Overrides) to make damaged files on purpose.

#include "mg3_file_writer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace mg2test {

using Bytes = std::vector<std::uint8_t>;

// ---- Huffman codes ----------------------------------------------------------

struct HuffmanCode {
    std::uint32_t bits = 0; // the code, right-aligned
    unsigned length = 0;    // 1..16
    std::uint8_t symbol = 0;
};

// Canonical codes (size table, then code assignment: one more than the
// previous, shifted left on each length change), in the order of the symbol
// values as listed.
std::vector<HuffmanCode> canonicalCodes(const std::array<std::uint8_t, 16>& counts,
                                        const std::vector<std::uint8_t>& symbols);

// Counts giving every listed symbol a code of the same, smallest length that
// holds them all (at least 1).
std::array<std::uint8_t, 16> flatCounts(std::size_t symbolCount);

// One symbol of a block's stream. Symbols 101 and 102 take 8 extra bits, 103
// and 104 16, 105 8 and 106 16; the others none. `extra` gives their value.
struct Mg2Symbol {
    std::uint8_t symbol = 0;
    std::uint32_t extra = 0;
};

// The bytes of a coded block: 0xFF 0xA3, the stuffed stream.
Bytes codedBlockBytes(const std::array<std::uint8_t, 16>& counts,
                      const std::vector<std::uint8_t>& symbols,
                      const std::vector<Mg2Symbol>& stream);

// The same with the codes looked up once, for many blocks of one table.
// A symbol value listed twice keeps its first code.
class Mg2BlockCoder {
public:
    Mg2BlockCoder(const std::array<std::uint8_t, 16>& counts,
                  const std::vector<std::uint8_t>& symbols);
    Bytes blockBytes(const std::vector<Mg2Symbol>& stream) const;

private:
    std::array<HuffmanCode, 256> codes_{}; // length 0: no code
};

// The symbol stream of quantised coefficients in block order (row-major):
// zero runs as symbols 1..100, 105 (up to 255) or 106 (up to 65535); values
// -73..75 as symbol value + 180; other values up to 255 in magnitude as 101 /
// 102 with 8 bits; the rest as 103 / 104 with 16 bits. Trailing zeros are
// coded too, so that a decoder never reads the padding. Values beyond
// -32768..32768 throw std::invalid_argument.
std::vector<Mg2Symbol> symbolsForCoefficients(const std::vector<std::int32_t>& coefficients);

// ---- description ------------------------------------------------------------

struct Mg2Block {
    std::vector<Mg2Symbol> symbols; // coded with the band table's codes
    std::optional<Bytes> raw;       // instead: written as they stand
};

struct Mg2BandTable {
    std::array<std::uint8_t, 16> counts = flatCounts(1);
    std::vector<std::uint8_t> symbols = {0};
    float step = 1.0f;
    std::uint32_t blockWidth = 64;
    std::uint32_t blockHeight = 64;
    std::vector<Mg2Block> blocks; // row of blocks by row of blocks
};

// Sets the table's counts and symbol values to flat codes (flatCounts) for
// the distinct symbols its blocks use, in ascending order (symbol 0 alone
// when they use none).
void useCodesForBlocks(Mg2BandTable& table);

struct Mg2Rect {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // inclusive
};

struct Mg2Record {
    Mg2Rect rect;
    std::vector<std::optional<Mg2BandTable>> bands; // one per band; nullopt: offset 0
};

struct Mg2Subband {
    std::uint8_t ditherX = 0;
    std::uint8_t ditherY = 0;
    std::vector<Mg2Record> records;
};

struct Mg2File {
    std::array<std::uint8_t, 3> version = {1, 0, 0};
    std::uint32_t bands = 1;
    std::uint32_t levels = 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Mg2Subband> subbands; // 3L + 1

    // With metadata the file has the 0xFF 0xD0 reference and ends with the
    // 0xFF 0xD1 block. The fields below add their IMAGE:: entries to it
    // (creating an empty block when none is given).
    std::optional<mg3test::MetadataBlock> metadata;
    std::optional<std::uint32_t> colourScheme;  // IMAGE::COLOR_SCHEME (u32)
    std::optional<std::uint32_t> dataType;      // IMAGE::DATA_TYPE (u32): 0 u8, 1 float, 2 u16
    std::optional<std::uint16_t> bitsPerSample; // IMAGE::BITS_PER_SAMPLE (u16)

    // Absolute position of the first subband header; the bytes between the
    // header and it are left out of the written bytes (a sparse gap), so that
    // files of several GB with their sections near the end cost nothing.
    std::optional<std::uint64_t> dataStart;

    bool checked = true;
};

// ---- geometry helpers -------------------------------------------------------

struct Mg2Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Size of subband `index` (0 .. 3L) of an image: each level halves, low-pass
// sides taking the ceiling ((n + 1) / 2) and high-pass sides the floor (n / 2).
Mg2Size subbandSize(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                    std::size_t index);

// Rectangles tiling a plane of the given size in a grid of cells, row by row
// (last column and row cut); none for an empty plane.
std::vector<Mg2Rect> gridRectangles(Mg2Size plane, std::uint32_t cellWidth,
                                    std::uint32_t cellHeight);

// Number of blocks of a band table over a rectangle.
std::size_t blockCount(const Mg2Rect& rect, std::uint32_t blockWidth, std::uint32_t blockHeight);

// The blocks of a band table over a record's rectangle, in stored order:
// W x H pieces from the record's top-left corner, row by row, the last
// column and row cut to the rectangle (subband coordinates, inclusive).
std::vector<Mg2Rect> blockRectangles(const Mg2Rect& rect, std::uint32_t blockWidth,
                                     std::uint32_t blockHeight);

// A whole file: every subband tiled by records of recordWidth x recordHeight,
// each band of each record a table of one symbol (0) with empty blocks of
// blockWidth x blockHeight.
Mg2File gridFile(std::uint32_t width, std::uint32_t height, std::uint32_t bands,
                 std::uint32_t levels, std::uint32_t recordWidth, std::uint32_t recordHeight,
                 std::uint32_t blockWidth, std::uint32_t blockHeight);

// ---- writing ----------------------------------------------------------------

// Where everything went (absolute file offsets).
struct Mg2Layout {
    std::vector<std::uint64_t> subbandHeaders;                       // per subband
    std::vector<std::vector<std::uint64_t>> records;                 // [s][r]: record entry
    std::vector<std::vector<std::vector<std::uint64_t>>> bandTables; // [s][r][b], 0 = none
    // [s][r][b][k]: block offsets
    std::vector<std::vector<std::vector<std::vector<std::uint64_t>>>> blocks;
    std::optional<std::uint64_t> metadataBlock; // the 0xFF 0xD1
    std::uint64_t fileSize = 0;
};

// Stored values replaced after layout (damage on purpose). Keys:
// subband index; (subband, record, band); (subband, record, band, block).
struct Mg2Overrides {
    std::map<std::size_t, std::uint32_t> subbandOffsets;
    std::map<std::size_t, std::uint32_t> recordCounts;
    std::map<std::tuple<std::size_t, std::size_t, std::size_t>, std::uint32_t> bandTableOffsets;
    std::map<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>, std::uint32_t>
        blockOffsets;
    std::optional<std::uint32_t> metadataPosition; // needs metadata
};

// The file's bytes, except for a gap of gapLength zero bytes at file
// position gapAt (none without dataStart): bytes[i] is at file position i
// below gapAt, at i + gapLength from there on. Layout offsets are file
// positions.
struct Mg2Written {
    Bytes bytes;
    Mg2Layout layout;
    std::uint64_t gapAt = 0;
    std::uint64_t gapLength = 0;
};

Mg2Written writeFile(const Mg2File& file, const Mg2Overrides& overrides = {});

// Writes the file, seeking over the gap (sparse on file systems that allow
// it). Throws std::runtime_error when the file cannot be written.
void saveFile(const Mg2Written& written, const std::filesystem::path& path);

} // namespace mg2test
