/*
 * Builds MetadataDatabase records from a classical tag table and checks which entries become
 * records, what shape and dimensions each gets from its dimension list, and how its values fill
 * rows. It also checks the text dump and MetadataHandle lookups. Each test fills the fixture's
 * table, converts it once with addClassicalTags, usually through builtKeys, and then queries the
 * database.
 */
#include "classical_tags.h"
#include "qm_metadataDatabase.h"
#include "qm_metadataHandle.h"

#include <gtest/gtest.h>

#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Quillmark {
namespace {

using Keys = std::vector<std::string>;

// Each test gets a freshly initialised table and an empty database, and the table is freed when
// the test ends.
class MetadataDatabaseTest : public ::testing::Test, public test::TagTableFixture {
protected:
    // Converts the whole table and returns the keys in the order records() yields them; tests that
    // only need find call it for the conversion and ignore the list.
    Keys builtKeys() {
        database.addClassicalTags(table);
        Keys keys;
        for (const auto& [key, record] : database.records())
            keys.push_back(key);
        return keys;
    }

    // An entry named IMAGE::EOM with no sizes and no values; the tests expect it never to appear
    // among the keys.
    void addEnd() { add<uint32_t>("IMAGE::EOM", 3, {}, {}); }

    MetadataDatabase database;
};

TEST_F(MetadataDatabaseTest, StartAndEndEntriesAreLeftOut) {
    add<double>("IMAGE::X_RESOLUTION", 7, {1}, {0.5});
    addEnd();
    EXPECT_EQ(builtKeys(), Keys{"IMAGE::X_RESOLUTION"});
    // A dimension list of {1} gives a single-value record, and a double added with type 7 reads
    // back as float64.
    const MetadataRecord& record = database.find("IMAGE::X_RESOLUTION");
    EXPECT_EQ(record.shape(), 1);
    EXPECT_EQ(record.firstValue().type(), MetadataType::float64);
    EXPECT_EQ(record.firstValue().asDouble(), 0.5);
}

TEST_F(MetadataDatabaseTest, EveryRecordBeforeTheEndIsKept) {
    add<uint8_t>("A", 1, {1}, {1});
    add<uint8_t>("B", 1, {1}, {2});
    addEnd();
    EXPECT_EQ(builtKeys(), (Keys{"A", "B"}));
}

TEST_F(MetadataDatabaseTest, LastRecordIsKeptWhenTheEndEntryIsMissing) {
    add<uint8_t>("A", 1, {1}, {1});
    add<uint8_t>("B", 1, {1}, {2});
    EXPECT_EQ(builtKeys(), (Keys{"A", "B"}));
}

TEST_F(MetadataDatabaseTest, SignedBytesBecomeAnArray) {
    add<int8_t>("S", 8, {3}, {-1, 1, -128});
    builtKeys();
    const MetadataRecord& record = database.find("S");
    // A single size of 3 makes an array: width 3, height 1, with all values in row 0; reading -128
    // back shows the byte stays signed.
    EXPECT_EQ(record.shape(), 2);
    EXPECT_EQ(record.dimensions(), Dimensions(3, 1));
    std::vector<int32_t> values;
    for (const auto& value : record.values(0))
        values.push_back(value.asInt8());
    EXPECT_EQ(values, (std::vector<int32_t>{-1, 1, -128}));
}

// No sizes and {1} both give a 1x1 single value, {3,1} gives a 3-wide array, and {3,2} gives a
// table 3 wide and 2 high. Values fill row by row, so GRID row 0 holds 1,2,3 and row 1 holds
// 4,5,6.
TEST_F(MetadataDatabaseTest, ShapesFollowTheDimensions) {
    add<uint16_t>("NONE", 2, {}, {4});
    add<uint16_t>("ONE", 2, {1}, {5});
    add<uint16_t>("ROW", 2, {3, 1}, {1, 2, 3});
    add<uint16_t>("GRID", 2, {3, 2}, {1, 2, 3, 4, 5, 6});
    builtKeys();
    const struct {
        const char* key;
        int32_t shape, width, height;
    } cases[] = {{"NONE", 1, 1, 1}, {"ONE", 1, 1, 1}, {"ROW", 2, 3, 1}, {"GRID", 3, 3, 2}};
    for (const auto& c : cases) {
        const MetadataRecord& record = database.find(c.key);
        EXPECT_EQ(record.shape(), c.shape) << c.key;
        EXPECT_EQ(record.dimensions(), Dimensions(c.width, c.height)) << c.key;
    }
    const MetadataRecord& grid = database.find("GRID");
    EXPECT_EQ(grid.values(0)[2].asUInt16(), 3);
    EXPECT_EQ(grid.values(1)[0].asUInt16(), 4);
    EXPECT_EQ(grid.values(1)[2].asUInt16(), 6);
}

// A size of 0 and a 1x1 pair both yield no record, yet the later GOOD entry is still converted.
TEST_F(MetadataDatabaseTest, EntriesWithoutAShapeAreSkippedAndTheBuildGoesOn) {
    add<uint8_t>("EMPTY", 1, {0}, {});
    add<uint8_t>("FLAT", 1, {1, 1}, {1});
    add<uint8_t>("GOOD", 1, {2}, {1, 2});
    EXPECT_EQ(builtKeys(), Keys{"GOOD"});
}

// A record built directly with shape 3 needs a width above 1, yet a {1,3} entry is kept as a table
// one value wide with three rows.
TEST_F(MetadataDatabaseTest, AOneWideTableIsKeptAsAColumn) {
    // A one-band lookup table: one sample per entry, three entries.
    add<uint8_t>("COLUMN", 1, {1, 3}, {1, 2, 3});
    EXPECT_EQ(builtKeys(), Keys{"COLUMN"});
    const MetadataRecord& column = database.find("COLUMN");
    EXPECT_EQ(column.shape(), MetadataShape::table);
    EXPECT_EQ(column.dimensions(), Dimensions(1, 3));
    ASSERT_EQ(column.rowCount(), 3u);
    EXPECT_EQ(column.values(2)[0].asUInt8(), 3);
}

TEST_F(MetadataDatabaseTest, TextsAndTypelessEntriesFillTheirCells) {
    const char* texts[] = {"WGS 84", "UTM"};
    const int32_t size = 2;
    // Text values are an array of C strings, so they go through addClassicalTag rather than add; a
    // non-negative return is taken as success.
    ASSERT_GE(addClassicalTag(&table, "T", 5, 1, &size, texts, 2), 0);
    // Type 4 with no values still gives two cells, each of type none.
    add<uint8_t>("U", 4, {2}, {});
    builtKeys();
    EXPECT_EQ(database.find("T").values(0)[1].asString(), "UTM");
    EXPECT_EQ(database.find("U").values(0)[1].type(), MetadataType::none);
}

// The handle answers through the database it owns: an unknown key yields a record with an empty
// key rather than an error, and a handle made from nullptr still offers an empty database.
TEST(MetadataHandle, AnswersFromItsDatabase) {
    test::TagTableFixture tags;
    tags.add<float>("IMAGE::Y", 6, {1}, {2.0f});
    auto database = std::make_unique<MetadataDatabase>();
    database->addClassicalTags(tags.table);
    const MetadataHandle handle(std::move(database));
    EXPECT_TRUE(handle.hasKey("IMAGE::Y"));
    EXPECT_FALSE(handle.hasKey("IMAGE::X"));
    EXPECT_EQ(handle.getRecord("IMAGE::X").key(), "");
    EXPECT_EQ(handle.getRecord("IMAGE::Y").firstValue().asDouble(), 2.0);

    const MetadataHandle emptyHandle(nullptr);
    EXPECT_FALSE(emptyHandle.hasKey("IMAGE::Y"));
    EXPECT_TRUE(emptyHandle.database().records().empty());
}

// Decimal comma and digit grouping: a dump must not take them up.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(MetadataDatabaseTest, DumpMatchesGoldenText) {
    // Twelve values print ten per line, giving the lines for 0 to 9 and 10 to 11.
    add<uint16_t>("IMAGE::A_SHORTS", 2, {12}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    const char* text = "WGS 84";
    const int32_t one = 1;
    addClassicalTag(&table, "IMAGE::B_TEXT", 5, 1, &one, &text, 1);
    add<int8_t>("IMAGE::C_CHARS", 8, {2}, {'o', 'k'});
    // For this 2x2 table, the dump reports a count of 2 and shows only the first row; 1234567
    // prints with six significant digits as 1.23457e+06.
    add<double>("IMAGE::D_DOUBLE", 7, {2, 2}, {0.5, 1234567.0, -3.0, 7.0});
    add<float>("IMAGE::E_FLOAT", 6, {1}, {2.25f});
    add<uint8_t>("IMAGE::F_BYTE", 1, {2}, {200, 7});
    add<int32_t>("IMAGE::G_LONG", 10, {1}, {-70000});
    add<uint32_t>("IMAGE::H_ULONG", 3, {1}, {4000000000u});
    add<int16_t>("IMAGE::I_SHORT", 9, {1}, {-2});
    // A typeless value prints its count line and nothing after it, not even a type line.
    add<uint8_t>("IMAGE::J_NONE", 11, {1}, {});
    addEnd();
    database.addClassicalTags(table);

    std::ostringstream out;
    // The locale uses a comma decimal point and dot grouping, yet the expected text has 0.5,
    // -70000 and 4000000000 without them, so dump must format independently of the stream's
    // locale.
    out.imbue(std::locale(std::locale::classic(), new CommaNumbers));
    database.dump(out);
    EXPECT_EQ(out.str(), "Key: IMAGE::A_SHORTS\n\t--- 12 Value(s): "
                         "\n\t Values( 0 to 9 ):  0 1 2 3 4 5 6 7 8 9 "
                         "\n\t Values( 10 to 11 ):  10 11 "
                         "\n\t--- Type: unsigned short\n\n"
                         "Key: IMAGE::B_TEXT\n\t--- 1 Value(s): WGS 84"
                         "\n\t--- Type: ascii string\n\n"
                         "Key: IMAGE::C_CHARS\n\t--- 2 Value(s): "
                         "\n\t Values( 0 to 1 ):  o k \n\t--- Type: signed char\n\n"
                         "Key: IMAGE::D_DOUBLE\n\t--- 2 Value(s): "
                         "\n\t Values( 0 to 1 ):  0.5 1.23457e+06 \n\t--- Type: double\n\n"
                         "Key: IMAGE::E_FLOAT\n\t--- 1 Value(s): "
                         "\n\t Values( 0 to 0 ):  2.25 \n\t--- Type: float\n\n"
                         "Key: IMAGE::F_BYTE\n\t--- 2 Value(s): "
                         "\n\t Values( 0 to 1 ):  200 7 \n\t--- Type: unsigned char\n\n"
                         "Key: IMAGE::G_LONG\n\t--- 1 Value(s): "
                         "\n\t Values( 0 to 0 ):  -70000 \n\t--- Type: signed long\n\n"
                         "Key: IMAGE::H_ULONG\n\t--- 1 Value(s): "
                         "\n\t Values( 0 to 0 ):  4000000000 \n\t--- Type: unsigned long\n\n"
                         "Key: IMAGE::I_SHORT\n\t--- 1 Value(s): "
                         "\n\t Values( 0 to 0 ):  -2 \n\t--- Type: signed short\n\n"
                         "Key: IMAGE::J_NONE\n\t--- 1 Value(s): \n");
}

// The handle over an empty database prints nothing, so the captured output holds only record K.
TEST_F(MetadataDatabaseTest, DumpWithoutStreamWritesToStandardOutput) {
    add<uint8_t>("K", 1, {1}, {3});
    database.addClassicalTags(table);
    testing::internal::CaptureStdout();
    MetadataHandle(std::make_unique<MetadataDatabase>()).dump();
    database.dump();
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "Key: K\n\t--- 1 Value(s): \n\t Values( 0 to 0 ):  3 \n\t--- Type: unsigned char\n\n");
}

} // namespace
} // namespace Quillmark
