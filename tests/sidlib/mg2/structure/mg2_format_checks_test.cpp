// Stored offsets, counts and sizes that cannot be right are refused with the
// documented exceptions, before anything is allocated for them.
#include "mg2_file_writer.h"
#include "mg2_opened_image.h"

#include "qm_messageCatalogue.h"
#include "qm_metadataHandle.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Quillmark;
using namespace mg2struct;

// Writes big-endian, most significant byte first; at() throws rather than writing past the end.
void putU32(Bytes& bytes, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + std::uint64_t(i)) = std::uint8_t(value >> (24 - 8 * i));
}

// Reads back what putU32 writes, with the same bounds checks.
std::uint32_t getU32(const Bytes& bytes, std::uint64_t at) {
    return std::uint32_t(bytes.at(at)) << 24 | std::uint32_t(bytes.at(at + 1)) << 16 |
           std::uint32_t(bytes.at(at + 2)) << 8 | bytes.at(at + 3);
}

// Four records in subband 6 (2 x 2 over a 64 x 40 plane), one band.
mg2test::Mg2File baseFile() {
    return mg2test::gridFile(128, 80, 1, 2, 32, 20, 16, 8);
}

// Most refusals end with this text, so DamageCase uses it unless a case gives another.
const std::string kMarkerText = messageText(Message::markerProblem);

struct DamageCase {
    const char* name;
    std::function<void(Bytes&, const mg2test::Mg2Layout&)> damage;
    const char* type; // what is thrown
    bool atOpen;      // by the constructor, else by reading every record
    std::string text = kMarkerText;
};

// Position of record r of subband s and of its rectangle's values.
std::uint64_t recordAt(const mg2test::Mg2Layout& layout, std::size_t s, std::size_t r) {
    // at() makes a bad subband or record index throw in the test itself rather than yield an
    // arbitrary offset.
    return layout.records.at(s).at(r);
}
std::uint64_t rectAt(const mg2test::Mg2Layout& layout, std::size_t s, std::size_t r,
                     std::size_t value) {
    // Per the cases below, values 0 and 1 are a record's first column and row and values 2 and 3
    // its last. Record 1 starts at column 32, so setting its value 0 to 31 overlaps record 0 by
    // one column.
    return recordAt(layout, s, r) + 4 + 4 * value; // one band offset first
}

TEST(MG2FormatChecks, DamagedFieldsAreRefused) {
    // Each case damages a fresh copy of the file and names the exception type and text it must
    // cause. The exception comes either from the constructor or later, while every block is read.
    const DamageCase cases[] = {
        {"width 0", [](Bytes& b, auto&) { putU32(b, 15, 0); }, "DataFormatException", true},
        {"height 0", [](Bytes& b, auto&) { putU32(b, 19, 0); }, "DataFormatException", true},
        {"width beyond 31 bits", [](Bytes& b, auto&) { putU32(b, 15, 0x80000000); },
         "DataFormatException", true},
        {"no bands", [](Bytes& b, auto&) { putU32(b, 7, 0); }, "DataFormatException", true},
        {"bands whose records outgrow the file", [](Bytes& b, auto&) { putU32(b, 7, 0x40000000); },
         "DataFormatException", true},
        {"levels beyond what 80 rows halve", [](Bytes& b, auto&) { putU32(b, 11, 8); },
         "DataFormatException", true},
        {"levels without an offset table", [](Bytes& b, auto&) { putU32(b, 11, 31); },
         "DataFormatException", true},
        {"offset table cut short", [](Bytes& b, auto&) { b.resize(40); }, "DataFormatException",
         true},
        {"subband offset beyond the stream",
         [](Bytes& b, auto&) { putU32(b, 23 + 4 * 5, std::uint32_t(b.size())); },
         "DataFormatException", true},
        {"subband offset at the last byte",
         [](Bytes& b, auto&) { putU32(b, 23 + 4 * 5, std::uint32_t(b.size() - 1)); },
         "DataFormatException", true},
        {"subband offset at no header", [](Bytes& b, auto&) { putU32(b, 23 + 4 * 5, 1); },
         "Exception", true},
        {"record count beyond the stream",
         [](Bytes& b, const mg2test::Mg2Layout& l) { putU32(b, l.subbandHeaders[6] + 4, 5); },
         "DataFormatException", true},
        {"record count of 2^31 - 1",
         [](Bytes& b, const mg2test::Mg2Layout& l) {
             // 2^31 − 1 records cannot fit in the bytes that remain, so the count must be refused
             // against the stream's size before anything is sized for it.
             putU32(b, l.subbandHeaders[6] + 4, 0x7fffffff);
         },
         "DataFormatException", true},
        {"record count whose array size overflows 32 bits",
         [](Bytes& b, const mg2test::Mg2Layout& l) {
             // 0xCCCCCCCD × 5 = 0x400000001, which truncates to 1 in 32 bits. A product computed
             // in 32 bits would therefore look tiny, yet the count must still be refused.
             putU32(b, l.subbandHeaders[0] + 4, 0xCCCCCCCD);
         },
         "DataFormatException", true},
        {"record beyond its subband's columns",
         [](Bytes& b, const mg2test::Mg2Layout& l) { putU32(b, rectAt(l, 6, 1, 2), 64); },
         "DataFormatException", true},
        {"record beyond its subband's rows",
         [](Bytes& b, const mg2test::Mg2Layout& l) { putU32(b, rectAt(l, 6, 3, 3), 0xFFFFFFFF); },
         "DataFormatException", true},
        {"record ending before it starts",
         [](Bytes& b, const mg2test::Mg2Layout& l) { putU32(b, rectAt(l, 6, 0, 0), 40); },
         "DataFormatException", true},
        {"records overlapping by one column",
         [](Bytes& b, const mg2test::Mg2Layout& l) { putU32(b, rectAt(l, 6, 1, 0), 31); },
         "DataFormatException", true},
        {"records overlapping by one row",
         [](Bytes& b, const mg2test::Mg2Layout& l) { putU32(b, rectAt(l, 6, 2, 1), 19); },
         "DataFormatException", true},
        {"a record left out of the grid",
         [](Bytes& b, const mg2test::Mg2Layout& l) { putU32(b, l.subbandHeaders[6] + 4, 3); },
         "DataFormatException", true},
        {"a record that leaves columns uncovered",
         [](Bytes& b, const mg2test::Mg2Layout& l) { putU32(b, rectAt(l, 6, 0, 0), 3); },
         "DataFormatException", true},
        {"a width the records do not fill", [](Bytes& b, auto&) { putU32(b, 15, 129); },
         "DataFormatException", true},
        {"a height byte damaged", [](Bytes& b, auto&) { b.at(20) = 0x40; }, "DataFormatException",
         true},
        {"one record twice",
         [](Bytes& b, const mg2test::Mg2Layout& l) {
             // All four rectangle values of record 0 are copied over record 3, so two records
             // claim the same cells and record 3's cells are left uncovered.
             for (std::size_t v = 0; v < 4; ++v)
                 putU32(b, rectAt(l, 6, 3, v), getU32(b, rectAt(l, 6, 0, v)));
         },
         "DataFormatException", true},
        {"band table beyond the stream",
         [](Bytes& b, const mg2test::Mg2Layout& l) {
             // Record 2's band offset points 10 bytes before the end, too close for a whole band
             // table. This passes the open and is caught only when record tables are read.
             putU32(b, recordAt(l, 6, 2), std::uint32_t(b.size() - 10));
         },
         "DataFormatException", false},
        {"band table at no table",
         [](Bytes& b, const mg2test::Mg2Layout& l) {
             // The band offset points at where the layout puts record 2's coded block data, so
             // what gets parsed there is not a band table.
             putU32(b, recordAt(l, 6, 2), std::uint32_t(l.blocks[6][2][0][0]));
         },
         "Exception", false},
        {"more than 256 Huffman codes",
         [](Bytes& b, const mg2test::Mg2Layout& l) {
             // Far from the end of the file: only the count can refuse it.
             b.at(l.bandTables[0][0][0] + 2 + 15) = 200;
             b.at(l.bandTables[0][0][0] + 2 + 14) = 57;
         },
         "DataFormatException", false},
        {"symbols beyond the stream",
         [](Bytes& b, const mg2test::Mg2Layout& l) { b.at(l.bandTables[6][3][0] + 2 + 15) = 255; },
         "DataFormatException", false},
        {"block grid beyond the stream",
         [](Bytes& b, const mg2test::Mg2Layout& l) {
             // With blocks of 1 × 1 (the fields the next two cases name width and height), the
             // grid needs far more block offsets than the stream holds.
             putU32(b, l.bandTables[6][3][0] + 2 + 16 + 1 + 4, 1);
             putU32(b, l.bandTables[6][3][0] + 2 + 16 + 1 + 8, 1);
         },
         "DataFormatException", false},
        {"block width 0",
         [](Bytes& b, const mg2test::Mg2Layout& l) {
             putU32(b, l.bandTables[6][1][0] + 2 + 16 + 1 + 4, 0);
         },
         "DataFormatException", false},
        {"negative block height",
         [](Bytes& b, const mg2test::Mg2Layout& l) {
             // Read as signed, 0xFFFFFFF0 is −16. It is refused by the geometry code with its own
             // text rather than by a format check.
             putU32(b, l.bandTables[6][1][0] + 2 + 16 + 1 + 8, 0xFFFFFFF0);
         },
         "GeometryException", false,
         "[4][2361]Error constructing an object: Cannot have negative dimensions."},
        {"block offsets beyond the stream",
         [](Bytes& b, const mg2test::Mg2Layout& l) {
             // The block offsets start 12 bytes past the height field; a first offset at the last
             // byte leaves no room for the block.
             putU32(b, l.bandTables[6][0][0] + 2 + 16 + 1 + 12, std::uint32_t(b.size() - 1));
         },
         "DataFormatException", false},
        {"block offsets going backwards",
         [](Bytes& b, const mg2test::Mg2Layout& l) {
             // The second offset is set one byte before the first block's data begins, so the
             // offsets no longer increase.
             putU32(b, l.bandTables[6][0][0] + 2 + 16 + 1 + 12 + 4,
                    std::uint32_t(l.blocks[6][0][0][0] - 1));
         },
         "DataFormatException", false},
        {"subband headers out of order",
         [](Bytes& b, auto&) {
             // Swaps the table entries of subbands 5 and 6 (4 bytes each, starting at 23). The
             // file still opens, and the order is refused only when blocks are read.
             const std::uint32_t fifth = getU32(b, 23 + 4 * 5);
             putU32(b, 23 + 4 * 5, getU32(b, 23 + 4 * 6));
             putU32(b, 23 + 4 * 6, fifth);
         },
         "DataFormatException", false},
    };
    // Written once; every case and model damages its own copy.
    const mg2test::Mg2Written written = mg2test::writeFile(baseFile());
    // The cases address records 0 to 3 of subband 6, so the layout must hold exactly four.
    ASSERT_EQ(written.layout.records[6].size(), 4u);
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each damage is tried with three values of the constructor's second argument, and the
        // same refusal is expected for all of them.
        for (const std::int32_t model : {0, 2, 7}) {
            Bytes bytes = written.bytes;
            c.damage(bytes, written.layout);
            OpenedImage opened(bytes, model);
            std::optional<Thrown> thrown = opened.thrown;
            // For read-time cases the open must succeed first, otherwise the damage was caught
            // earlier than the case states.
            if (!c.atOpen) {
                ASSERT_FALSE(thrown) << thrown->text;
                thrown = thrownBy([&] { readEveryBlock(opened.levels()); });
            }
            ASSERT_TRUE(thrown) << "model " << model;
            EXPECT_EQ(thrown->type, c.type);
            EXPECT_EQ(thrown->text, c.text);
        }
    }
}

// The level count a size allows: every level splits a plane of at least
// 2 x 2, so that each subband holds coefficients.
TEST(MG2FormatChecks, LevelsTheSizeAllows) {
    struct LevelCase {
        std::uint32_t width, height, levels;
        bool opens;
    };
    // Sizes halve rounding up. 5 gives 5 → 3 → 2, so 3 levels work, but 4 gives 4 → 2 → 1, so a
    // third level would split a single column. Likewise 65 allows 7 levels but 60 does not, and
    // 257 allows 9 but 256 does not.
    const LevelCase cases[] = {
        {1, 1, 0, true},     {1, 7, 0, true},    {2, 2, 1, true},     {1, 9, 1, false},
        {5, 9, 3, true},     {4, 9, 3, false},   {257, 300, 9, true}, {300, 256, 9, false},
        {600, 60, 7, false}, {600, 65, 7, true},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                     std::to_string(c.levels) + " levels");
        mg2test::Mg2File file = mg2test::gridFile(c.width, c.height, 1, c.levels, 64, 64, 16, 16);
        OpenedImage opened(mg2test::writeFile(file).bytes);
        if (c.opens) {
            ASSERT_FALSE(opened.thrown) << opened.thrown->text;
            EXPECT_EQ(opened.image->getNumLevels(), std::int32_t(c.levels));
            // The lowest band plus three subbands per level: 3 × levels + 1.
            EXPECT_EQ(opened.levels().subbandCount(), std::int32_t(3 * c.levels + 1));
        } else {
            ASSERT_TRUE(opened.thrown);
            EXPECT_EQ(opened.thrown->type, "DataFormatException");
        }
    }
}

// Where the data of the last record of the last subband ends.
TEST(MG2FormatChecks, LastBlockEnds) {
    for (const bool withMetadata : {false, true}) {
        SCOPED_TRACE(withMetadata ? "metadata block" : "no metadata");
        mg2test::Mg2File file = baseFile();
        if (withMetadata)
            file.metadata = mg3test::MetadataBlock{};
        const mg2test::Mg2Written written = mg2test::writeFile(file);
        OpenedImage opened(written.bytes, 1);
        ASSERT_FALSE(opened.thrown) << opened.thrown->text;
        MG2LevelStructure& levels = opened.levels();
        const std::int32_t last = levels.subbandCount() - 1;
        const std::int32_t record = levels.subbandHeader(last).recordCount() - 1;
        const MG2BandTable& table = levels.recordTables(last, record).band(0);
        const std::int32_t block = table.blockCount() - 1;
        // The end of the last block of the last record of the last subband.
        const std::uint64_t end =
            std::uint64_t(table.blockOffset(block)) + table.blockLength(block);
        if (withMetadata) {
            // With metadata, the data ends where the metadata block starts, and dataEnd reports
            // that same position.
            EXPECT_EQ(end, *written.layout.metadataBlock);
            EXPECT_EQ(levels.dataEnd(), *written.layout.metadataBlock);
        } else {
            // Without metadata, the last block ends 2 bytes before the end of the file.
            EXPECT_EQ(end, written.bytes.size() - 2);
        }
        // The last record of another subband ends at the next header.
        const MG2BandTable& first = levels.recordTables(0, 0).band(0);
        const std::int32_t k = first.blockCount() - 1;
        EXPECT_EQ(std::uint64_t(first.blockOffset(k)) + first.blockLength(k),
                  written.layout.subbandHeaders[1]);
    }

    // A metadata position beyond the stream: the file opens without
    // metadata, and the record that would end there is refused.
    mg2test::Mg2File file = baseFile();
    file.metadata = mg3test::MetadataBlock{};
    mg2test::Mg2Overrides overrides;
    // Far beyond the written bytes, but still within 31 bits.
    overrides.metadataPosition = 0x7ffffff0;
    const mg2test::Mg2Written written = mg2test::writeFile(file, overrides);
    OpenedImage opened(written.bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    // The unreachable metadata is dropped, and the open still succeeds.
    EXPECT_TRUE(opened.image->getMetadata().database().records().empty());
    MG2LevelStructure& levels = opened.levels();
    // Record tables are looked up only after prepareForDecode, as in the tests below.
    levels.prepareForDecode();
    const std::int32_t last = levels.subbandCount() - 1;
    const auto thrown =
        thrownBy([&] { levels.recordTables(last, levels.subbandHeader(last).recordCount() - 1); });
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->type, "DataFormatException");
    EXPECT_NO_THROW(levels.recordTables(last, 0));
}

// A file whose subbands hold no records opens; nothing is looked up.
TEST(MG2FormatChecks, FileWithoutRecords) {
    mg2test::Mg2File file = mg2test::gridFile(90, 50, 3, 2, 16, 16, 8, 8);
    for (mg2test::Mg2Subband& subband : file.subbands)
        subband.records.clear();
    const Bytes bytes = mg2test::writeFile(file).bytes;
    for (const std::int32_t model : {0, 2, 6}) {
        OpenedImage opened(bytes, model);
        ASSERT_FALSE(opened.thrown) << opened.thrown->text;
        MG2LevelStructure& levels = opened.levels();
        // With no records there are no blocks to read.
        EXPECT_EQ(readEveryBlock(levels), 0u);
        levels.prepareForDecode();
        for (std::int32_t s = 0; s < levels.subbandCount(); ++s) {
            EXPECT_EQ(levels.subbandHeader(s).recordCount(), 0);
            // Even a rectangle far larger than the 90 × 50 image finds no record.
            const SupportRectangle any(SupportPoint{0, 0, 0}, SupportPoint{1000, 1000, 0});
            EXPECT_EQ(levels.createRecordIterator(s, any)->next(), nullptr);
            // There is no record 0, so even index 0 is refused.
            EXPECT_TRUE(thrownBy([&] { levels.recordTables(s, 0); }));
        }
        // Paired with the prepareForDecode above, once per model.
        levels.finishDecode();
    }
}

TEST(MG2FormatChecks, FileWithoutBands) {
    mg2test::Mg2File file = mg2test::gridFile(90, 50, 1, 2, 16, 16, 8, 8);
    for (mg2test::Mg2Subband& subband : file.subbands)
        subband.records.clear();
    file.bands = 0;
    file.checked = false;
    // Zero bands are written as they are; the open must refuse them with the marker text.
    OpenedImage opened(mg2test::writeFile(file).bytes);
    ASSERT_TRUE(opened.thrown);
    EXPECT_EQ(opened.thrown->type, "DataFormatException");
    EXPECT_EQ(opened.thrown->text, kMarkerText);
}

TEST(MG2FormatChecks, IndexesOutOfRange) {
    OpenedImage opened(mg2test::writeFile(baseFile()).bytes);
    ASSERT_FALSE(opened.thrown);
    MG2LevelStructure& levels = opened.levels();
    levels.prepareForDecode();
    // Two levels give subbands 0 to 6, and subband 6 has records 0 to 3. Index 7, record 4 and
    // negative indexes each lie just outside these ranges.
    for (const auto& [s, r] : {std::pair{-1, 0}, {7, 0}, {6, 4}, {6, -1}}) {
        const auto thrown = thrownBy([&] { levels.recordTables(s, r); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->type, "InvalidArgumentException");
    }
    const MG2BandTable& table = levels.recordTables(6, 0).band(0);
    // −1 and blockCount() lie just outside the valid block indexes.
    for (const std::int32_t k : {-1, table.blockCount()}) {
        const auto thrown = thrownBy([&] { levels.blockData(table, k); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->type, "InvalidArgumentException");
    }
    // subbandHeader refuses an out-of-range subband directly, without prepareForDecode being
    // involved.
    EXPECT_THROW(levels.subbandHeader(7), InvalidArgumentException);
}

} // namespace
