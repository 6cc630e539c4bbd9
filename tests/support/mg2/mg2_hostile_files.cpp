/*
 * Builds damaged or crafted generation-2 test files as in-memory layouts and turns them into bytes
 * with writeFile. The width-damaged files start from a gridFile, give constant coefficients to
 * every block of the coarsest low-pass subband, and overwrite one header byte only after writing.
 * singleBlockFile gives every subband one record holding one block that covers its whole plane.
 * The runaway and recordless variants build on it: they append stuffed padding to that block, or
 * clear every record.
 */
#include "mg2_hostile_files.h"

#include <algorithm>
#include <stdexcept>

namespace mg2test {

namespace {

// The last raw byte of the runaway block; with the table's two 1-bit codes its bits 01010101
// alternate between the two symbols.
constexpr std::uint8_t kRunawayByte = 0x55;

// Works on its own copy of the written file; at() throws std::out_of_range if the output is
// shorter than 17 bytes.
Mg2Written withWidthByte(Mg2Written written, std::uint8_t byte) {
    written.bytes.at(16) = byte;
    return written;
}

} // namespace

Mg2Written widthDamagedFile(std::uint32_t width, std::uint32_t height, std::uint32_t bands,
                            std::uint8_t byte) {
    // The claimed width is (byte << 16) | width only while width fits in the two low bytes; a
    // larger width would also have the replaced byte set. For example, 200 with 0xFD claims 253 *
    // 65536 + 200 = 16,580,808.
    if (width >= 65536)
        throw std::invalid_argument("mg2 hostile files: width beyond two bytes");
    // Two levels, 64 x 64 records and 32 x 32 blocks; the records still tile the true width x
    // height.
    Mg2File file = gridFile(width, height, bands, 2, 64, 64, 32, 32);
    // Only subband 0 gets data; the other subbands keep the empty blocks gridFile made.
    for (Mg2Record& record : file.subbands[0].records) {
        Mg2BandTable& table = *record.bands[0];
        const std::vector<Mg2Rect> blocks =
            blockRectangles(record.rect, table.blockWidth, table.blockHeight);
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            const Mg2Rect& b = blocks[k];
            // Block rectangles are inclusive, so a full block from 0..31 by 0..31 needs 32 * 32 =
            // 1024 coefficients.
            const std::size_t count = std::size_t(b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
            table.blocks[k].symbols = symbolsForCoefficients(std::vector<std::int32_t>(count, 100));
        }
        // Runs once per record, after every block of the table has its symbols.
        useCodesForBlocks(table);
    }
    // Only three-band files get colour scheme 0; other band counts keep gridFile's value.
    if (bands == 3)
        file.colourScheme = 0;
    // The byte is replaced after writing, so the records stay consistent with the true size and
    // only the header lies.
    return withWidthByte(writeFile(file), byte);
}

Mg2Written widthDamagedGreyFile() {
    return widthDamagedFile(200, 150, 1, 0xFD);
}

Mg2Written widthDamagedRgbFile() {
    // 0x62 is 98, so the header claims 98 * 65536 + 180 = 6,422,708 columns.
    return widthDamagedFile(180, 150, 3, 0x62);
}

Mg2File singleBlockFile(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                        const Mg2BandTable& table) {
    // resize(1) below keeps blocks[0], so the caller's block must exist rather than be
    // default-made.
    if (table.blocks.empty())
        throw std::invalid_argument("mg2 hostile files: a table without its block");
    Mg2File file;
    file.width = width;
    file.height = height;
    file.bands = 1;
    file.levels = levels;
    // A file of L levels has 3L + 1 subbands, so the loop is inclusive; one level gives subbands 0
    // to 3.
    for (std::size_t s = 0; s <= 3 * std::size_t{levels}; ++s) {
        const Mg2Size plane = subbandSize(width, height, levels, s);
        // Each subband gets its own copy, whose single block is as large as that subband's plane.
        Mg2BandTable one = table;
        one.blockWidth = plane.width;
        one.blockHeight = plane.height;
        one.blocks.resize(1);
        // The rectangle is inclusive, so it ends at plane size minus one.
        Mg2Record record{{0, 0, plane.width - 1, plane.height - 1}, {}};
        record.bands.emplace_back(std::move(one));
        file.subbands.push_back(Mg2Subband{0, 0, {std::move(record)}});
    }
    return file;
}

// The raw bytes end with kRunawayByte, so only the padding past them can supply the rest of the
// plane.
Mg2BandTable runawayBandTable() {
    Mg2BandTable table;
    table.counts = flatCounts(2);
    table.symbols = {1, 200};
    table.step = 1.0f;
    table.blocks.resize(1);
    table.blocks[0].raw = Bytes{0xFF, 0xA3, kRunawayByte};
    return table;
}

Mg2Written runawayBlockFile(std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
    return writeFile(singleBlockFile(width, height, levels, runawayBandTable()));
}

Mg2Written runawayBlockFileSpelledOut(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t levels) {
    Mg2File file = singleBlockFile(width, height, levels, runawayBandTable());
    for (Mg2Subband& subband : file.subbands) {
        Mg2BandTable& table = *subband.records[0].bands[0];
        // The block covers the whole plane, so the coefficient count is the plane area.
        const std::size_t coefficients = std::size_t{table.blockWidth} * table.blockHeight;
        Bytes& bytes = *table.blocks[0].raw;
        // Appends one stuffed pair per eight coefficients, rounded up; an 8 x 8 plane of 64
        // coefficients gets 8 pairs, or 16 bytes.
        for (std::size_t i = 0; i < (coefficients + 7) / 8; ++i) {
            bytes.push_back(0xFF);
            bytes.push_back(0x00);
        }
    }
    return writeFile(file);
}

Mg2Written recordlessFile(std::uint32_t width, std::uint32_t height) {
    // Two levels give seven subbands; the band table is only there so that singleBlockFile can
    // build them before their records are dropped.
    Mg2File file = singleBlockFile(width, height, 2, runawayBandTable());
    for (Mg2Subband& subband : file.subbands)
        subband.records.clear();
    return writeFile(file);
}

} // namespace mg2test
