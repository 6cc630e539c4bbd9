/*
 * Tests the writer that turns an in-memory description of an image file into bytes: subbands
 * holding records, records holding per-band tables, and tables holding coded blocks. The tests
 * check hand-built output, canonical Huffman codes, how coefficients map to symbols, and the
 * geometry of subbands and blocks. A small independent reader, walk, follows the stored offset
 * table, subband headers, records, band tables and block offsets through the written bytes and
 * checks each two-byte marker. It takes each block's length as the distance to whatever the next
 * stored offset points at. Later tests use it to confirm that metadata, missing band tables, a gap
 * before the data and overridden fields all leave the offsets consistent, and that inconsistent
 * descriptions are refused unless checking is off.
 */
#include "mg2_file_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using mg2test::Bytes;

// Reads four bytes at the offset as a big-endian unsigned value, the byte order the expected bytes
// use for counts and offsets. A bad stored offset throws out_of_range and fails the test instead
// of reading past the buffer.
std::uint32_t be32(const Bytes& b, std::uint64_t at) {
    if (at + 4 > b.size())
        throw std::out_of_range("read beyond the file");
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// True when 0xFF followed by the given second byte starts at the offset; an offset too close to
// the end gives false rather than throwing.
bool markerAt(const Bytes& b, std::uint64_t at, std::uint8_t second) {
    return at + 2 <= b.size() && b[at] == 0xFF && b[at + 1] == second;
}

// Spells a code as its low length bits, most significant first, so bits 4 with length 3 prints as
// 100 and leading zeros are kept.
std::string bits(const mg2test::HuffmanCode& code) {
    std::string s;
    // i-- > 0 runs i from length-1 down to 0, and a zero length gives an empty string.
    for (unsigned i = code.length; i-- > 0;)
        s += ((code.bits >> i) & 1u) ? '1' : '0';
    return s;
}

// ---- hand-made bytes --------------------------------------------------------

TEST(Mg2FileWriter, TinyFileMatchesHandMadeBytes) {
    // One band, zero levels and a 1x1 image give one subband with one record, one band table and
    // one block, small enough to write out byte by byte.
    mg2test::Mg2File file;
    file.bands = 1;
    file.levels = 0;
    file.width = 1;
    file.height = 1;
    mg2test::Mg2BandTable table;
    // counts[n] is the number of codes of length n+1: two 2-bit codes and one 3-bit code, given to
    // the symbols in order.
    table.counts = {0, 2, 1};
    table.symbols = {0, 181, 101}; // codes 00, 01, 100
    // The only block holds symbol 101 with extra value 7, which the expected bytes show written as
    // eight bits after its code.
    table.blocks.push_back({{{101, 0x07}}, {}});
    file.subbands.push_back({3, 5, {{{0, 0, 0, 0}, {table}}}});

    // Traced offsets: 7 bytes of magic and version, bands at 7, levels at 11, width and height at
    // 15 and 19, and the one-entry table at 23 put the subband header at 27. Its 8 bytes put the
    // record at 35, and the record's 20 bytes put the band table at 55. 2 + 16 + 3 + 4 + 8 + 4 =
    // 37 table bytes put the block at 92, and the closing 0xFF 0xD9 ends the file at 99 bytes.
    const Bytes expected = {'m', 's', 'i', 'd', 1, 0, 0,  // magic, version
                            0, 0, 0, 1,                   // bands
                            0, 0, 0, 0,                   // levels
                            0, 0, 0, 1, 0, 0, 0, 1,       // width, height
                            0, 0, 0, 27,                  // subband 0 header offset
                            0xFF, 0xAC, 3, 5, 0, 0, 0, 1, // subband header: dither 3, 5; one record
                            0, 0, 0, 55,                  // record: band table offset
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // x0 y0 x1 y1
                            0xFF, 0xAA, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // counts
                            0, 181, 101,                                                // symbols
                            0x3F, 0x80, 0, 0,                                           // step 1.0f
                            0, 0, 0, 64, 0, 0, 0, 64, // block size
                            0, 0, 0, 92,              // block offset
                            // code 100, extra 00000111, padding 11111: 10000000 11111111, stuffed
                            0xFF, 0xA3, 0x80, 0xFF, 0x00, 0xFF, 0xD9};
    const mg2test::Mg2Written written = mg2test::writeFile(file);
    EXPECT_EQ(written.bytes, expected);
    // The layout is indexed by subband, record, band and block, and holds where each block's
    // marker starts.
    EXPECT_EQ(written.layout.blocks.at(0).at(0).at(0).at(0), 92u);
    EXPECT_EQ(written.layout.fileSize, expected.size());
}

TEST(Mg2FileWriter, CanonicalCodesFollowTheSizeAndCodeTables) {
    // Small table: sizes 2, 2, 3.
    const auto small = mg2test::canonicalCodes({0, 2, 1}, {7, 8, 9});
    ASSERT_EQ(small.size(), 3u);
    EXPECT_EQ(bits(small[0]), "00");
    EXPECT_EQ(bits(small[1]), "01");
    EXPECT_EQ(bits(small[2]), "100");
    EXPECT_EQ(small[2].symbol, 9);

    // Counts 0 1 5 1 1 1 1 1 1, worked by hand: each length change shifts the
    // next code left by one.
    const auto wide = mg2test::canonicalCodes({0, 1, 5, 1, 1, 1, 1, 1, 1},
                                              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // The single 2-bit code is 00; the next value 1, shifted to 3 bits, gives 010. After the five
    // 3-bit codes 010 to 110, each later length adds one more leading 1.
    const std::vector<std::string> expected = {"00",     "010",     "011",      "100",
                                               "101",    "110",     "1110",     "11110",
                                               "111110", "1111110", "11111110", "111111110"};
    ASSERT_EQ(wide.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(bits(wide[i]), expected[i]) << "code " << i;

    // A gap in the lengths shifts by the difference: 1, then 3.
    const auto gap = mg2test::canonicalCodes({1, 0, 2}, {1, 2, 3});
    // After code 0 the next value is 1; the empty length 2 is skipped, so it is shifted two places
    // to 100, with 101 following.
    EXPECT_EQ(bits(gap[0]), "0");
    EXPECT_EQ(bits(gap[1]), "100");
    EXPECT_EQ(bits(gap[2]), "101");
}

TEST(Mg2FileWriter, BlocksCarryExtraBitsAndStuffing) {
    // With these counts 105, 103 and 107 get codes 00, 01 and 100. The expected bytes show 105
    // followed by 8 extra bits, 103 by 16 and 107 by none.
    const std::array<std::uint8_t, 16> counts = {0, 2, 1};
    const std::vector<std::uint8_t> symbols = {105, 103, 107};
    // 00 00000011 | 01 1111111111111111 | 100, padded with ones:
    // 00000000 11011111 11111111 11111001, 0x00 stuffed after the 0xFF.
    EXPECT_EQ(mg2test::codedBlockBytes(counts, symbols, {{105, 3}, {103, 0xFFFF}, {107}}),
              (Bytes{0xFF, 0xA3, 0x00, 0xDF, 0xFF, 0x00, 0xF9}));
    // An empty block is only its 0xFF 0xA3 marker, with no padding byte.
    EXPECT_EQ(mg2test::codedBlockBytes(counts, symbols, {}), (Bytes{0xFF, 0xA3}));
    // Symbol 108 has no code in the table, and is refused rather than skipped.
    EXPECT_THROW(mg2test::codedBlockBytes(counts, symbols, {{108}}), std::invalid_argument);
    // Counts that add up to four codes against three symbols are refused.
    EXPECT_THROW(mg2test::codedBlockBytes({0, 4}, symbols, {}), std::invalid_argument);
}

TEST(Mg2FileWriter, CoefficientsBecomeSymbolsByValueRange) {
    // The leading three zeros are expected as a single symbol 3, so zeros are gathered into runs.
    std::vector<std::int32_t> coefficients = {0, 0, 0, 1, -73, 75, 76, -74, 255, -255, 256, -300};
    coefficients.insert(coefficients.end(), 101, 0);
    coefficients.push_back(32767);
    coefficients.push_back(32768);
    coefficients.push_back(-32768);
    coefficients.insert(coefficients.end(), 65535 + 255, 0);
    // Traced pairs: values from -73 to 75 need no extra bits, while 76 and -74 take 101 and 102
    // with the magnitude as extra. 256 and -300 take 103 with a 16-bit two's-complement extra,
    // -300 becoming 0xFED4 = 65536 - 300. 32768 needs 104, while -32768 still fits 103 as 0x8000.
    // The final 65790 zeros split into 106 carrying 65535 and 105 carrying the remaining 255.
    const std::vector<std::pair<int, std::uint32_t>> expected = {
        {3, 0},        {181, 0},      {107, 0},     {255, 0},      {101, 76},  {102, 74},
        {101, 255},    {102, 255},    {103, 256},   {103, 0xFED4}, {105, 101}, {103, 0x7FFF},
        {104, 0x8000}, {103, 0x8000}, {106, 65535}, {105, 255}};
    const auto stream = mg2test::symbolsForCoefficients(coefficients);
    ASSERT_EQ(stream.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stream[i].symbol, expected[i].first) << i;
        EXPECT_EQ(stream[i].extra, expected[i].second) << i;
    }
    // 32769, one past the largest positive value the expected stream shows being coded, is
    // refused.
    EXPECT_THROW(mg2test::symbolsForCoefficients({32769}), std::invalid_argument);

    mg2test::Mg2BandTable table;
    table.blocks = {{stream, {}}, {}};
    // The stream holds ten distinct symbols and the table ends up with exactly ten, so each used
    // symbol gets one code and the empty second block adds none.
    mg2test::useCodesForBlocks(table);
    EXPECT_EQ(table.symbols.front(), 3);
    EXPECT_EQ(table.symbols.size(), 10u);
    // counts[3] counts 4-bit codes; all ten symbols share that length, and ten fit within the
    // sixteen 4-bit values.
    EXPECT_EQ(table.counts[3], 10); // 4-bit codes
}

TEST(Mg2FileWriter, SubbandsTileTheImage) {
    // With one level, 5x3 splits into a low band of ceil(5/2) x ceil(3/2) = 3x2 at index 0, then
    // 2x2, 3x1 and 2x1, whose areas 6+4+3+2 add back to 15.
    const mg2test::Mg2Size expected[] = {{3, 2}, {2, 2}, {3, 1}, {2, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto size = mg2test::subbandSize(5, 3, 1, i);
        EXPECT_EQ(size.width, expected[i].width) << i;
        EXPECT_EQ(size.height, expected[i].height) << i;
    }
    // For every level count up to 9, the 3L+1 subbands must cover the 301x97 image exactly. Odd
    // sizes at each halving test the rounding on both sides.
    for (std::uint32_t levels = 0; levels <= 9; ++levels) {
        std::uint64_t area = 0;
        for (std::size_t i = 0; i <= 3 * levels; ++i) {
            const auto size = mg2test::subbandSize(301, 97, levels, i);
            area += std::uint64_t{size.width} * size.height;
        }
        EXPECT_EQ(area, 301u * 97u) << levels << " levels";
    }
}

TEST(Mg2FileWriter, BlocksCoverTheRecordRowByRow) {
    // 300 wide with W = 64: five block columns, the last one 44 wide.
    const auto blocks = mg2test::blockRectangles({10, 5, 309, 74}, 64, 64);
    // The inclusive corners give 300 columns and 70 rows, so ceil(300/64) = 5 by ceil(70/64) = 2
    // blocks.
    ASSERT_EQ(blocks.size(), 10u);
    EXPECT_EQ(blocks.size(), mg2test::blockCount({10, 5, 309, 74}, 64, 64));
    EXPECT_EQ(blocks[0].x0, 10u);
    // The first block ends at row 5 + 63 = 68.
    EXPECT_EQ(blocks[0].y1, 68u);
    // The fifth block starts at 10 + 4*64 = 266 and runs to 309, which is 44 columns.
    EXPECT_EQ(blocks[4].x0, 266u);
    EXPECT_EQ(blocks[4].x1 - blocks[4].x0 + 1, 44u);
    EXPECT_EQ(blocks[5].x0, 10u); // second row of blocks
    EXPECT_EQ(blocks[5].y0, 69u);
    EXPECT_EQ(blocks[9].y1, 74u);
    // A zero block width gives no blocks.
    EXPECT_TRUE(mg2test::blockRectangles({0, 0, 3, 3}, 0, 4).empty());
    // x0 past x1 is an empty rectangle and also gives none.
    EXPECT_TRUE(mg2test::blockRectangles({4, 0, 3, 3}, 4, 4).empty());
}

// ---- offsets walked back ----------------------------------------------------

struct WalkedBlock {
    // Where the block's 0xFF 0xA3 marker starts.
    std::uint64_t offset;
    // Bytes up to the next stored offset; zero while that offset is not yet known.
    std::uint64_t length;
};

// A small reader of what the layouts say: offset table, subband headers,
// records, band tables and block offsets; block lengths by the next-offset
// rule. Checks each marker on the way.
std::vector<WalkedBlock> walk(const Bytes& b, std::size_t* recordCount) {
    // Bands and levels sit at fixed offsets 7 and 11, after the 7 bytes of magic and version.
    const std::uint32_t bands = be32(b, 7);
    const std::uint32_t levels = be32(b, 11);
    // The offset table at 23 has one 4-byte entry per subband, 3L+1 of them.
    const std::uint64_t afterTable = 23 + 4 * (3 * std::uint64_t{levels} + 1);
    // Without metadata, the last block runs up to the closing 0xFF 0xD9 two bytes before the end.
    std::uint64_t end = b.size() - 2;
    // A 0xFF 0xD0 marker right after the table carries the metadata block's offset. That offset
    // then ends the last block's data and must hold 0xFF 0xD1.
    if (markerAt(b, afterTable, 0xD0)) {
        end = be32(b, afterTable + 2);
        EXPECT_TRUE(markerAt(b, end, 0xD1));
    }
    std::vector<WalkedBlock> blocks;
    *recordCount = 0;
    for (std::uint64_t s = 0; s < 3 * std::uint64_t{levels} + 1; ++s) {
        const std::uint64_t header = be32(b, 23 + 4 * s);
        EXPECT_TRUE(markerAt(b, header, 0xAC)) << "subband " << s;
        // The record count follows the 0xAC marker and the two dither bytes.
        const std::uint32_t records = be32(b, header + 4);
        *recordCount += records;
        for (std::uint64_t r = 0; r < records; ++r) {
            // Each record holds one table offset per band, then x0, y0, x1 and y1, so 4*(bands+4)
            // bytes, starting 8 bytes into the header.
            const std::uint64_t entry = header + 8 + r * 4 * (bands + 4);
            const std::uint32_t x0 = be32(b, entry + 4 * bands),
                                y0 = be32(b, entry + 4 * bands + 4);
            const std::uint32_t x1 = be32(b, entry + 4 * bands + 8),
                                y1 = be32(b, entry + 4 * bands + 12);
            for (std::uint64_t band = 0; band < bands; ++band) {
                const std::uint64_t table = be32(b, entry + 4 * band);
                // A zero offset means the band has no table in this record.
                if (table == 0)
                    continue;
                EXPECT_TRUE(markerAt(b, table, 0xAA));
                // The 16 counts add up to the number of symbol bytes that follow them.
                unsigned symbols = 0;
                for (int i = 0; i < 16; ++i)
                    symbols += b.at(table + 2 + i);
                // Block width and height follow the marker, counts, symbols and the 4-byte step.
                const std::uint64_t sizes = table + 18 + symbols + 4;
                const std::uint32_t w = be32(b, sizes), h = be32(b, sizes + 4);
                // (x1 - x0 + w) / w is the inclusive width divided by w and rounded up: 300
                // columns in 64-wide blocks gives (299 + 64) / 64 = 5.
                const std::uint64_t count =
                    ((x1 - x0 + std::uint64_t{w}) / w) * ((y1 - y0 + std::uint64_t{h}) / h);
                // A band table starts right after the previous band's blocks, so its offset closes
                // the last open block.
                if (!blocks.empty() && blocks.back().length == 0)
                    blocks.back().length = table - blocks.back().offset;
                for (std::uint64_t k = 0; k < count; ++k) {
                    const std::uint64_t block = be32(b, sizes + 8 + 4 * k);
                    EXPECT_TRUE(markerAt(b, block, 0xA3));
                    // Each block's start closes the block before it; this is the next-offset rule.
                    if (!blocks.empty() && blocks.back().length == 0)
                        blocks.back().length = block - blocks.back().offset;
                    blocks.push_back({block, 0});
                }
            }
        }
        // The next subband's header offset ends the last block of this subband.
        if (s + 1 < 3 * std::uint64_t{levels} + 1 && !blocks.empty() && blocks.back().length == 0)
            blocks.back().length = be32(b, 23 + 4 * (s + 1)) - blocks.back().offset;
    }
    // The final block runs to the metadata block or the end marker found above.
    if (!blocks.empty() && blocks.back().length == 0)
        blocks.back().length = end - blocks.back().offset;
    return blocks;
}

TEST(Mg2FileWriter, StoredOffsetsPointWhereTheLayoutsSay) {
    struct Case {
        std::uint32_t width, height, bands, levels, recordSize, blockSize;
        bool metadata;
    };
    // The cases mix 0 to 9 levels, one to three bands, and record and block sizes from 1 to 1024,
    // including records larger than the image.
    const Case cases[] = {
        {1, 1, 1, 0, 1, 64, false},      {17, 9, 1, 1, 64, 4, true},
        {300, 200, 3, 3, 32, 16, true},  {255, 3, 1, 5, 7, 3, false},
        {513, 511, 1, 9, 128, 64, true}, {64, 64, 3, 4, 1024, 64, true},
        {101, 77, 2, 2, 5, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " L" +
                     std::to_string(c.levels));
        mg2test::Mg2File file =
            mg2test::gridFile(c.width, c.height, c.bands, c.levels, c.recordSize, c.recordSize,
                              c.blockSize, c.blockSize);
        // Setting a colour scheme is enough for the writer to add the metadata pointer and block,
        // as the next checks expect.
        if (c.metadata)
            file.colourScheme = c.bands == 1 ? 3 : 0;
        const mg2test::Mg2Written written = mg2test::writeFile(file);
        const Bytes& b = written.bytes;
        EXPECT_EQ(be32(b, 11), c.levels);
        // The first subband header follows the 27 + 12L bytes of header and table, plus 6 for the
        // 0xFF 0xD0 marker and its pointer; with L = 3 and metadata that is 69.
        EXPECT_EQ(be32(b, 23), 27 + 12 * c.levels + (c.metadata ? 6 : 0));
        EXPECT_EQ(markerAt(b, 27 + 12 * c.levels, 0xD0), c.metadata);

        // Records per subband come from tiling each subband's own size by the record size.
        std::size_t expectedRecords = 0;
        for (std::size_t s = 0; s <= 3 * std::size_t{c.levels}; ++s)
            expectedRecords +=
                mg2test::gridRectangles(mg2test::subbandSize(c.width, c.height, c.levels, s),
                                        c.recordSize, c.recordSize)
                    .size();
        std::size_t records = 0;
        const std::vector<WalkedBlock> blocks = walk(b, &records);
        EXPECT_EQ(records, expectedRecords);
        ASSERT_FALSE(blocks.empty());
        // Every block is empty (0xFF 0xA3 only): its length by the rule is 2.
        for (const WalkedBlock& block : blocks)
            ASSERT_EQ(block.length, 2u) << "block at " << block.offset;
    }
}

TEST(Mg2FileWriter, BandsWithoutTablesStoreOffsetZero) {
    // A 50x40, three-band, two-level grid loses one band per record, rotating with subband and
    // record, and subband 2's first record loses all three.
    mg2test::Mg2File file = mg2test::gridFile(50, 40, 3, 2, 8, 8, 4, 4);
    file.metadata = mg3test::MetadataBlock{};
    for (std::size_t s = 0; s < file.subbands.size(); ++s)
        for (std::size_t r = 0; r < file.subbands[s].records.size(); ++r)
            file.subbands[s].records[r].bands[(s + r) % 3].reset();
    file.subbands[2].records[0].bands.assign(3, std::nullopt);
    const mg2test::Mg2Written written = mg2test::writeFile(file);
    // Subband 2 record 0 has no tables, so its first band slot holds 0.
    EXPECT_EQ(be32(written.bytes, written.layout.records[2][0]), 0u);
    // In subband 1 record 0, (1 + 0) % 3 drops band 1, whose slot is 4 bytes in.
    EXPECT_EQ(be32(written.bytes, written.layout.records[1][0] + 4), 0u);
    std::size_t records = 0;
    // walk skips zero slots, so the blocks of the remaining tables must still measure 2 bytes
    // each.
    for (const WalkedBlock& block : walk(written.bytes, &records))
        ASSERT_EQ(block.length, 2u) << "block at " << block.offset;
}

TEST(Mg2FileWriter, DataStartLeavesAGapBeforeTheSubbands) {
    mg2test::Mg2File file = mg2test::gridFile(30, 20, 1, 2, 8, 8, 4, 4);
    file.metadata = mg3test::MetadataBlock{};
    file.dataStart = 1000;
    const mg2test::Mg2Written written = mg2test::writeFile(file);
    // The gap starts after the 23-byte header, the 7-entry table for two levels and the 6-byte
    // metadata pointer, at 57.
    EXPECT_EQ(written.gapAt, 23u + 4 * 7 + 6);
    EXPECT_EQ(written.gapAt + written.gapLength, 1000u);
    EXPECT_EQ(written.layout.subbandHeaders[0], 1000u);
    Bytes dense = written.bytes;
    // bytes leaves the gap out; filling it with zeros rebuilds the full file the stored offsets
    // refer to.
    dense.insert(dense.begin() + static_cast<std::ptrdiff_t>(written.gapAt), written.gapLength, 0);
    EXPECT_EQ(dense.size(), written.layout.fileSize);
    std::size_t records = 0;
    for (const WalkedBlock& block : walk(dense, &records))
        ASSERT_EQ(block.length, 2u) << "block at " << block.offset;

    // Beyond 2 GB the offsets stay unsigned 32-bit; saved sparse.
    file.dataStart = 3'000'000'000u;
    const mg2test::Mg2Written far = mg2test::writeFile(file);
    EXPECT_EQ(be32(far.bytes, 23), 3'000'000'000u);
    // The metadata pointer at 23 + 28 + 2 lies past the data start, so the metadata block comes
    // after the subbands.
    EXPECT_GT(be32(far.bytes, 23 + 4 * 7 + 2), 3'000'000'000u);
    // The process id keeps parallel runs from sharing the file name.
    const auto path = std::filesystem::temp_directory_path() /
                      ("mg2_writer_sparse_" + std::to_string(::getpid()) + ".sid");
    mg2test::saveFile(far, path);
    // The saved file must reach the full layout size even though the gap is not held in memory.
    EXPECT_EQ(std::filesystem::file_size(path), far.layout.fileSize);
    std::filesystem::remove(path);

    // A start this close to 2^32 - 1 is expected to be refused.
    file.dataStart = 4'294'967'000u;
    EXPECT_THROW(mg2test::writeFile(file), std::invalid_argument);
}

TEST(Mg2FileWriter, MetadataBlockFollowsTheReference) {
    mg2test::Mg2File file = mg2test::gridFile(40, 30, 3, 2, 16, 16, 8, 8);
    file.metadata = mg3test::MetadataBlock{};
    file.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{2.5}});
    file.colourScheme = 0;
    file.dataType = 2;
    file.bitsPerSample = 12;
    const mg2test::Mg2Written written = mg2test::writeFile(file);
    const Bytes& b = written.bytes;
    ASSERT_TRUE(markerAt(b, 51, 0xD0)); // 27 + 12 x 2
    // The pointer after the marker gives the metadata block's offset.
    const std::uint32_t p = be32(b, 53);
    ASSERT_EQ(written.layout.metadataBlock, p);
    ASSERT_TRUE(markerAt(b, p, 0xD1));

    // Given entries come first, then colour scheme and data type as 32-bit unsigned lists and bits
    // per sample as a 16-bit list, in that order.
    mg3test::MetadataBlock expected;
    expected.entries = {{"IMAGE::X_RESOLUTION", std::vector<double>{2.5}},
                        {"IMAGE::COLOR_SCHEME", std::vector<std::uint32_t>{0}},
                        {"IMAGE::DATA_TYPE", std::vector<std::uint32_t>{2}},
                        {"IMAGE::BITS_PER_SAMPLE", std::vector<std::uint16_t>{12}}};
    // Everything after the 0xFF 0xD1 marker to the end of the file must equal the reference
    // encoding, so nothing follows the metadata block.
    EXPECT_EQ(Bytes(b.begin() + p + 2, b.end()), mg3test::metadataBlockBytes(expected));
}

TEST(Mg2FileWriter, OverridesReplaceOnlyTheStoredField) {
    const mg2test::Mg2File file = mg2test::gridFile(40, 30, 2, 1, 16, 16, 8, 8);
    const mg2test::Mg2Written plain = mg2test::writeFile(mg2test::Mg2File(file));
    mg2test::Mg2File withMetadata = file;
    withMetadata.metadata = mg3test::MetadataBlock{};

    mg2test::Mg2Overrides overrides;
    // Each override names a stored field by its indices: offset-table entry 2, subband 1's record
    // count, the band 1 table offset of subband 3 record 1, and block 2 of band 1 in subband 0
    // record 0.
    overrides.subbandOffsets[2] = 0xFFFFFFF0u;
    overrides.recordCounts[1] = 7;
    overrides.bandTableOffsets[{3, 1, 1}] = 5;
    overrides.blockOffsets[{0, 0, 1, 2}] = 6;
    const mg2test::Mg2Written damaged = mg2test::writeFile(file, overrides);
    ASSERT_EQ(damaged.bytes.size(), plain.bytes.size());
    const auto& layout = plain.layout;
    const std::uint64_t table = layout.bandTables[0][0][1];
    // The block offsets follow the marker and counts (18), one symbol byte, and the step and block
    // size (12), so block 2's slot is 8 bytes further on. The assert checks this one-symbol
    // reading against the layout.
    const std::uint64_t blockField = table + 18 + 1 + 12 + 4 * 2;
    ASSERT_EQ(be32(plain.bytes, blockField), layout.blocks[0][0][1][2]);
    const std::vector<std::uint64_t> fields = {23 + 4 * 2, layout.subbandHeaders[1] + 4,
                                               layout.records[3][1] + 4, blockField};
    const std::vector<std::uint32_t> values = {0xFFFFFFF0u, 7, 5, 6};
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(be32(damaged.bytes, fields[i]), values[i]) << i;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < plain.bytes.size(); ++i)
        differing += plain.bytes[i] != damaged.bytes[i];
    // Four 4-byte fields can differ in at most 16 bytes, so nothing else may move or change.
    EXPECT_LE(differing, 16u);

    mg2test::Mg2Overrides position;
    position.metadataPosition = 3;
    // With one level the 0xFF 0xD0 marker sits at 27 + 12, so the pointer at 41 must hold the
    // override.
    EXPECT_EQ(be32(mg2test::writeFile(withMetadata, position).bytes, 29 + 12), 3u);
    // Without metadata there is no pointer to place, and the override is refused.
    EXPECT_THROW(mg2test::writeFile(file, position), std::invalid_argument);
}

TEST(Mg2FileWriter, InconsistentDescriptionsAreRefusedUnlessUnchecked) {
    mg2test::Mg2File file = mg2test::gridFile(20, 20, 1, 1, 8, 8, 4, 4);
    // Removing one block leaves the band table with fewer blocks than its record's rectangle
    // needs.
    file.subbands[1].records[0].bands[0]->blocks.pop_back();
    EXPECT_THROW(mg2test::writeFile(file), std::invalid_argument);
    // With checking off, the same description is written as given.
    file.checked = false;
    EXPECT_NO_THROW(mg2test::writeFile(file));

    mg2test::Mg2File levels = mg2test::gridFile(20, 20, 1, 2, 8, 8, 4, 4);
    // Two levels need 3*2 + 1 = 7 subbands, so six are refused.
    levels.subbands.pop_back();
    EXPECT_THROW(mg2test::writeFile(levels), std::invalid_argument);
}

} // namespace
