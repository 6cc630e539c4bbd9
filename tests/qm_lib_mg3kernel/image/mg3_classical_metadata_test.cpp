// The classical metadata block: golden blocks of every value type and shape,
// the parser's bounds on damaged blocks, and the stream path.
#include "classical_block.h"
#include "largest_allocation.h"
#include "mg3_classical_metadata.h"

#include "qm_bufferedFileStream.h"
#include "qm_exception.h"
#include "qm_metadataDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Quillmark;
using mg3test::ClassicalBlock;
using Bytes = std::vector<std::uint8_t>;
namespace R = ClassicalMetadataResult;

// Parses a block and loads the resulting table into a database, so each test can check both the
// raw table and the database view.
struct Parsed {
    explicit Parsed(const Bytes& block) {
        // An exact heap copy: ASan reports any read past its end.
        const std::vector<std::uint8_t> exact(block.begin(), block.end());
        result =
            metadata.read(std::span<const std::uint8_t>(exact.data(), exact.size()), &consumed);
        // The tags are added even when read fails, so the entries parsed before a failure stay
        // visible, as KEPT shows.
        database.addClassicalTags(metadata.table());
    }
    MG3ClassicalMetadata metadata;
    int32_t result = 0;
    size_t consumed = 0;
    MetadataDatabase database;
};

std::vector<std::string> keysOf(const MetadataDatabase& database) {
    std::vector<std::string> keys;
    for (const auto& [key, record] : database.records())
        keys.push_back(key);
    return keys;
}

// A successful result counts the table entries: the start entry plus one per record, with the end
// record not counted. The expectations accept version 0xFFFF here while 2 and 0x7FFF are refused.
TEST(MG3ClassicalMetadata, TheEndRecordAloneGivesOnlyTheStartEntry) {
    for (std::uint16_t version : {0, 1, 0xFFFF}) {
        Parsed parsed(ClassicalBlock(version).end().bytes());
        EXPECT_EQ(parsed.result, 1) << version;
        ASSERT_EQ(parsed.metadata.table().used, 1) << version;
        EXPECT_STREQ(parsed.metadata.table().entries[0].name, "IMAGE::SOM");
        EXPECT_TRUE(parsed.database.records().empty());
    }
}

TEST(MG3ClassicalMetadata, VersionsAboveOneAreRefused) {
    for (std::uint16_t version : {2, 0x7FFF})
        EXPECT_EQ(Parsed(ClassicalBlock(version).end().bytes()).result, R::unsupportedVersion);
}

TEST(MG3ClassicalMetadata, EveryValueTypeReadsBigEndian) {
    ClassicalBlock block;
    block.record("U8", 1, 2, {2}, {200, 7})
        .record("U16", 2, 2, {2}, mg3test::beWords({65000, 2}))
        .record("U32", 3, 1, {1}, mg3test::beLongs({4000000000u}))
        .record("TEXT", 5, 1, {1}, mg3test::texts({"WGS 84"}))
        .record("F32", 6, 1, {1}, mg3test::beFloats({-1.5f}))
        .record("F64", 7, 3, {3}, mg3test::beDoubles({0.25, -1e300, 6378137.0}))
        .record("S8", 8, 3, {3}, {0xFF, 0x01, 0x80})
        .record("S16", 9, 1, {1}, mg3test::beWords({0xFFFE}))
        .record("S32", 10, 1, {1}, mg3test::beLongs({0x80000000u}))
        .end();
    Parsed parsed(block.bytes());
    // Nine records plus the start entry give 10, and consumed covers the whole block including the
    // end record.
    ASSERT_EQ(parsed.result, 10);
    EXPECT_EQ(parsed.consumed, block.bytes().size());
    const MetadataDatabase& db = parsed.database;
    EXPECT_EQ(db.find("U8").values(0)[0].asUInt8(), 200);
    EXPECT_EQ(db.find("U8").values(0)[1].asUInt8(), 7);
    EXPECT_EQ(db.find("U16").values(0)[0].asUInt16(), 65000);
    EXPECT_EQ(db.find("U32").firstValue().asUInt32(), 4000000000u);
    EXPECT_EQ(db.find("TEXT").firstValue().asString(), "WGS 84");
    // -1.5 is exact in both float and double, so exact equality holds.
    EXPECT_EQ(db.find("F32").firstValue().asDouble(), -1.5);
    EXPECT_EQ(db.find("F64").values(0)[1].asDouble(), -1e300);
    EXPECT_EQ(db.find("F64").values(0)[2].asDouble(), 6378137.0);
    EXPECT_EQ(db.find("S8").values(0)[0].asInt8(), -1);
    EXPECT_EQ(db.find("S8").values(0)[2].asInt8(), -128);
    EXPECT_EQ(db.find("S16").firstValue().asInt16(), -2);
    EXPECT_EQ(db.find("S32").firstValue().asInt32(), INT32_MIN);
    EXPECT_EQ(db.find("F64").shape(), MetadataShape::array);
    EXPECT_EQ(db.find("U32").shape(), MetadataShape::single);
}

TEST(MG3ClassicalMetadata, TablesAndEntriesWithoutDimensions) {
    Parsed parsed(ClassicalBlock()
                      .record("TABLE", 2, 6, {3, 2}, mg3test::beWords({1, 2, 3, 4, 5, 6}))
                      .record("BARE", 7, 1, {}, mg3test::beDoubles({2.5}))
                      .end()
                      .bytes());
    ASSERT_GE(parsed.result, 0);
    const MetadataRecord& table = parsed.database.find("TABLE");
    EXPECT_EQ(table.shape(), MetadataShape::table);
    // With dimensions {3, 2}, values(1)[2] reads row 1, column 2 of rows three wide, which is the
    // sixth value.
    EXPECT_EQ(table.values(1)[2].asUInt16(), 6);
    EXPECT_EQ(parsed.database.find("BARE").firstValue().asDouble(), 2.5);
}

TEST(MG3ClassicalMetadata, DimensionCountsZeroToTenAreReadElevenIsRefused) {
    for (std::uint32_t n = 0; n <= 11; ++n) {
        // The first dimension is 2 and the rest are 1, so the product always equals the count of
        // 2; n 0 writes no dimensions at all.
        std::vector<std::uint32_t> dimensions(n, 1);
        if (n > 0)
            dimensions[0] = 2;
        ClassicalBlock block;
        block.record("SHAPED", 1, 2, dimensions, {42, 43}).record("AFTER", 1, 1, {1}, {9}).end();
        Parsed parsed(block.bytes());
        if (n == 11) {
            EXPECT_EQ(parsed.result, R::badDimensionCount);
            continue;
        }
        ASSERT_EQ(parsed.result, 3) << n;
        // The table keeps up to two dimensions; the next record is found
        // whatever the count.
        EXPECT_EQ(parsed.database.find("AFTER").firstValue().asUInt8(), 9) << n;
        // find gives a record with an empty key for a missing name. SHAPED is still counted in the
        // result but is not in the database once it has more than two dimensions.
        EXPECT_EQ(parsed.database.find("SHAPED").key().empty(), n > 2) << n;
    }
}

TEST(MG3ClassicalMetadata, TextArraysOfAnyLength) {
    const std::string longText(2500, 'x');
    Parsed parsed(ClassicalBlock()
                      .record("NAMES", 5, 3, {3}, mg3test::texts({"a", "", longText}))
                      .end()
                      .bytes());
    ASSERT_EQ(parsed.result, 2);
    const auto& row = parsed.database.find("NAMES").values(0);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[0].asString(), "a");
    EXPECT_EQ(row[1].asString(), "");
    EXPECT_EQ(row[2].asString(), longText);
}

TEST(MG3ClassicalMetadata, UnknownTypesConsumeNoValueBytes) {
    // Each of these types is written with a count of 3 but no value bytes; NEXT is read correctly
    // only if nothing is consumed for ODD.
    for (std::uint32_t type : {0u, 4u, 11u, 12u, 0xFFFFFFFFu}) {
        Parsed parsed(ClassicalBlock()
                          .record("ODD", type, 3, {3}, {})
                          .record("NEXT", 1, 1, {1}, {5})
                          .end()
                          .bytes());
        ASSERT_EQ(parsed.result, 3) << type;
        EXPECT_EQ(parsed.database.find("NEXT").firstValue().asUInt8(), 5) << type;
        EXPECT_EQ(parsed.database.find("ODD").firstValue().type(), MetadataType::none) << type;
    }
}

TEST(MG3ClassicalMetadata, ParsingStopsAtTheEndRecord) {
    ClassicalBlock block;
    block.end().record("LATER", 1, 1, {1}, {1});
    Parsed parsed(block.bytes());
    EXPECT_EQ(parsed.result, 1);
    // consumed stops right after the end record, so the LATER bytes are never read.
    EXPECT_EQ(parsed.consumed, ClassicalBlock().end().bytes().size());
    EXPECT_TRUE(parsed.database.records().empty());
}

TEST(MG3ClassicalMetadata, ABlockWithoutItsEndRecordFailsAtTheEnd) {
    Parsed parsed(ClassicalBlock().record("KEPT", 1, 1, {1}, {3}).bytes());
    EXPECT_EQ(parsed.result, R::readFailure);
    EXPECT_EQ(parsed.database.find("KEPT").firstValue().asUInt8(), 3);
}

TEST(MG3ClassicalMetadata, AHugeCountIsRefusedBeforeAnythingIsAllocated) {
    for (std::uint32_t type : {1u, 2u, 7u, 5u}) {
        ClassicalBlock block;
        // The count and single dimension claim 0xFFFFFFF0 values, but only 64 bytes follow. The
        // types cover 1-, 2- and 8-byte values and texts, and the largest allocation is held to 8
        // times the block's size.
        block.record("HUGE", type, 0xFFFFFFF0u, {0xFFFFFFF0u}, Bytes(64, 0x41)).end();
        test::resetLargestAllocation();
        Parsed parsed(block.bytes());
        EXPECT_EQ(parsed.result, R::readFailure) << type;
        EXPECT_LE(test::largestAllocation(), 8 * block.bytes().size()) << type;
    }
}

TEST(MG3ClassicalMetadata, AnEntryWhoseDimensionsDisagreeWithItsCountIsLeftOut) {
    Parsed parsed(ClassicalBlock()
                      .record("WRONG", 1, 4, {2, 3}, {1, 2, 3, 4})
                      .record("RIGHT", 1, 4, {2, 2}, {1, 2, 3, 4})
                      .end()
                      .bytes());
    // WRONG's dimensions multiply to 6 against a count of 4, so it is still counted in the result
    // but left out of the database.
    ASSERT_EQ(parsed.result, 3);
    EXPECT_EQ(keysOf(parsed.database), (std::vector<std::string>{"RIGHT"}));
}

TEST(MG3ClassicalMetadata, KeyNamesAreBoundedToOneHundredCharacters) {
    const std::string longest(100, 'K');
    // A 100-character name is kept, and one more character makes the whole read fail.
    Parsed kept(ClassicalBlock().record(longest, 1, 1, {1}, {1}).end().bytes());
    EXPECT_EQ(kept.result, 2);
    EXPECT_FALSE(kept.database.find(longest).key().empty());
    Parsed refused(ClassicalBlock().record(longest + "K", 1, 1, {1}, {1}).end().bytes());
    EXPECT_EQ(refused.result, R::readFailure);
}

TEST(MG3ClassicalMetadata, ATextWithoutItsZeroByteEndsAtTheBlock) {
    ClassicalBlock block;
    // There is no end record either, so the unterminated text runs into the block's end.
    block.record("TEXT", 5, 1, {1}, {'a', 'b', 'c'});
    EXPECT_EQ(Parsed(block.bytes()).result, R::readFailure);
}

TEST(MG3ClassicalMetadata, AOneBandLookupTableKeepsItsColumnShape) {
    Parsed parsed(
        ClassicalBlock().record("IMAGE::INPUT_LUT", 1, 3, {1, 3}, {10, 20, 30}).end().bytes());
    const MetadataRecord& lut = parsed.database.find("IMAGE::INPUT_LUT");
    ASSERT_FALSE(lut.key().empty());
    // Dimensions {1, 3} give width 1 and height 3, so values(2)[0] is the third row.
    EXPECT_EQ(lut.dimensions().width(), 1);
    EXPECT_EQ(lut.dimensions().height(), 3);
    EXPECT_EQ(lut.values(2)[0].asUInt8(), 30);
}

// Five records plus the end record, so a full read gives 6. It mixes doubles, texts, a signed
// table, an unknown type with no value bytes, and a record with no dimensions.
Bytes richBlock() {
    ClassicalBlock block;
    block.record("IMAGE::XY_ORIGIN", 7, 2, {2}, mg3test::beDoubles({1000.5, 2000.25}))
        .record("IMAGE::NAMES", 5, 2, {2}, mg3test::texts({"north", "up"}))
        .record("IMAGE::TABLE", 9, 4, {2, 2}, mg3test::beWords({1, 2, 3, 4}))
        .record("IMAGE::ODD", 4, 9, {9}, {})
        .record("IMAGE::BARE", 3, 1, {}, mg3test::beLongs({7}))
        .end();
    return block.bytes();
}

// The non-negative entry counts plus the three failure codes are the only results accepted.
bool documented(int32_t result) {
    return result >= 0 || result == R::readFailure || result == R::unsupportedVersion ||
           result == R::badDimensionCount;
}

TEST(MG3ClassicalMetadata, EveryTruncationFailsWithTheReadCode) {
    const Bytes block = richBlock();
    // Every strict prefix, including the empty one, must fail with the read code without consuming
    // past the cut.
    for (size_t size = 0; size < block.size(); ++size) {
        const Bytes cut(block.begin(), block.begin() + std::ptrdiff_t(size));
        Parsed parsed(cut);
        EXPECT_EQ(parsed.result, R::readFailure) << size;
        EXPECT_LE(parsed.consumed, size);
    }
    EXPECT_EQ(Parsed(block).result, 6);
}

TEST(MG3ClassicalMetadata, ByteFlipsGiveOnlyDocumentedCodesAndBoundedAllocations) {
    const Bytes block = richBlock();
    // A fixed seed makes the 5000 rounds of one to four bit flips reproducible; ASSERT stops at
    // the first bad round.
    std::mt19937 random(20260);
    for (int round = 0; round < 5000; ++round) {
        Bytes damaged = block;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] ^= std::uint8_t(1u << (random() % 8));
        test::resetLargestAllocation();
        Parsed parsed(damaged);
        ASSERT_TRUE(documented(parsed.result)) << round << " " << parsed.result;
        ASSERT_LE(parsed.consumed, damaged.size());
        // Values never take more than the block; one pointer per text.
        ASSERT_LE(test::largestAllocation(), 8 * damaged.size()) << round;
    }
}

TEST(MG3ClassicalMetadata, AStreamGivesWhatTheBytesGive) {
    const Bytes block = richBlock();
    BufferedFileStream stream;
    ASSERT_TRUE(stream.open(nullptr, "w+b", nullptr));
    const Bytes leading{0xAA, 0xBB};
    ASSERT_TRUE(stream.write(leading.data(), leading.size()));
    ASSERT_TRUE(stream.write(block.data(), block.size()));
    ASSERT_TRUE(stream.write(leading.data(), leading.size()));
    // The block starts after two filler bytes. Reading it must leave the position right after the
    // end record, with the trailing filler unread, and must switch the stream to big-endian.
    ASSERT_TRUE(stream.seek(2, seekFromBeginning));
    MG3ClassicalMetadata metadata;
    EXPECT_EQ(metadata.read(stream), 6);
    EXPECT_TRUE(stream.isBigEndian());
    int32_t position = 0;
    ASSERT_TRUE(stream.tell(position));
    EXPECT_EQ(position, int32_t(2 + block.size()));
    MetadataDatabase database;
    database.addClassicalTags(metadata.table());
    EXPECT_EQ(keysOf(database), keysOf(Parsed(block).database));

    // Cut short inside the stream: the stream's end bounds the block.
    BufferedFileStream cut;
    ASSERT_TRUE(cut.open(nullptr, "w+b", nullptr));
    // The stream lacks the block's last three bytes, so the read has to stop at the stream's end.
    ASSERT_TRUE(cut.write(block.data(), block.size() - 3));
    ASSERT_TRUE(cut.seek(0, seekFromBeginning));
    MG3ClassicalMetadata short_;
    EXPECT_EQ(short_.read(cut), R::readFailure);
}

// A stream that records which questions it was asked.
class QuestionedStream final : public BufferedFileStream {
public:
    // open marks the stream opened before the base class opens it. Each capability query appends
    // its name to asked and returns the answer set in its field.
    bool open(const char* path, const char* mode, const void* parameters) override {
        markOpened();
        return BufferedFileStream::open(path, mode, parameters);
    }
    bool isSeekable() const override { return ask("seekable", seekable); }
    bool isDuplicable() const override { return ask("duplicable", duplicable); }
    bool capability() const override { return ask("capability", capable); }
    bool ask(const char* question, bool answer) const {
        asked += std::string(question) + " ";
        return answer;
    }
    bool seekable = true, duplicable = true, capable = true;
    mutable std::string asked;
};

TEST(MG3ClassicalMetadata, AReadableStreamIsOpenSeekableDuplicableAndCapable) {
    QuestionedStream stream;
    // An unopened stream is refused without any question being asked.
    EXPECT_FALSE(MG3ClassicalMetadata::isReadableStream(stream)); // never opened
    EXPECT_EQ(stream.asked, "");
    ASSERT_TRUE(stream.open(nullptr, "w+b", nullptr));
    EXPECT_TRUE(MG3ClassicalMetadata::isReadableStream(stream));
    // Questions are asked in this order, and the first false answer stops the rest, as the
    // duplicable case shows.
    EXPECT_EQ(stream.asked, "seekable duplicable capability ");
    stream.duplicable = false;
    stream.asked.clear();
    EXPECT_FALSE(MG3ClassicalMetadata::isReadableStream(stream));
    EXPECT_EQ(stream.asked, "seekable duplicable ");
}

} // namespace
