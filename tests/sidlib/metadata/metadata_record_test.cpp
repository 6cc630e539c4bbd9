/*
 * Checks MetadataRecord's shape rules at construction, its row storage and bounds, and its binary
 * form. The binary checks cover golden bytes in both byte orders and round trips. They also cover
 * reads of bad streams, which must throw without large allocations and without changing the
 * record.
 */
#include "largest_allocation.h"
#include "qm_exception.h"
#include "qm_metadataRecord.h"
#include "stream_bytes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace Quillmark {
namespace {

using test::bytesOf;
using test::hexOf;

// The expected text wraps a detail, which keeps its own bracketed code, in the generic
// invalid-argument message.
std::string invalidArgument(const std::string& detail) {
    return "[4][2334]Invalid argument passed to function: " + detail + ".";
}

TEST(MetadataRecord, ShapeCheckNamesTheRuleBroken) {
    const struct {
        int32_t shape, width, height;
        const char* detail; // null: valid
    } cases[] = {
        {1, 1, 1, nullptr},
        {1, 2, 1, "[4][2404]Single value MetadataElement must have width, height == 1."},
        {2, 2, 1, nullptr},
        {2, 1, 1, "[4][2405]Array MetadataElement must have width > 1, height==1."},
        {2, 3, 2, "[4][2405]Array MetadataElement must have width > 1, height==1."},
        {3, 2, 2, nullptr},
        {3, 4, 1, "[4][2406]Table MetadataElement must have width > 1, height > 1 ."},
        {0, 1, 1, "[4][2407]Illegal dimensionality specified for MetadataElement."},
        {4, 2, 2, "[4][2407]Illegal dimensionality specified for MetadataElement."},
    };
    // Shape 1 needs 1x1, shape 2 needs width above 1 and height 1, and shape 3 needs both above 1;
    // any other shape is illegal. A throw in a valid case fails at the ASSERT_NE.
    for (const auto& c : cases) {
        try {
            MetadataRecord record("K", c.shape, c.width, c.height);
            EXPECT_EQ(c.detail, nullptr) << c.shape << " " << c.width << "x" << c.height;
        } catch (const InvalidArgumentException& e) {
            ASSERT_NE(c.detail, nullptr) << c.shape << " " << c.width << "x" << c.height;
            EXPECT_EQ(e.text(), invalidArgument(c.detail));
        }
    }
}

TEST(MetadataRecord, ShapedRecordHoldsRowsOfNoneValues) {
    // Shape 3 at 4x3 gives three rows of four values, each starting as none.
    const MetadataRecord record("IMAGE::T", 3, 4, 3);
    EXPECT_EQ(record.key(), "IMAGE::T");
    EXPECT_EQ(record.shape(), 3);
    EXPECT_EQ(record.dimensions(), Dimensions(4, 3));
    ASSERT_EQ(record.rowCount(), 3u);
    for (size_t r = 0; r < 3; ++r) {
        ASSERT_EQ(record.values(r).size(), 4u);
        for (const auto& value : record.values(r))
            EXPECT_EQ(value.type(), MetadataType::none);
    }
}

TEST(MetadataRecord, EmptyRecordAnswersWithoutValues) {
    // The default record has shape 1 but 0x0 dimensions. Asking for a missing row answers an empty
    // list, as row 1 of a one-row array also shows.
    const MetadataRecord empty;
    EXPECT_EQ(empty.key(), "");
    EXPECT_EQ(empty.shape(), 1);
    EXPECT_EQ(empty.dimensions(), Dimensions(0, 0));
    EXPECT_TRUE(empty.values(0).empty());
    EXPECT_EQ(empty.firstValue().type(), MetadataType::none);
    EXPECT_TRUE(MetadataRecord("K", 2, 2, 1).values(1).empty());
}

// The first setValue index is the row and the second the column; an index past the record's
// dimensions throws.
TEST(MetadataRecord, SetValueStaysInsideTheRecord) {
    MetadataRecord record("K", 2, 2, 1);
    record.setValue(0, 1, MetadataValue(uint8_t(3)));
    EXPECT_EQ(record.values(0)[1].asUInt8(), 3);
    EXPECT_THROW(record.setValue(0, 2, MetadataValue()), InvalidArgumentException);
    EXPECT_THROW(record.setValue(1, 0, MetadataValue()), InvalidArgumentException);
}

// Two values of different types in one array, used as a known record both for writing and for
// checking that a failed read leaves a record as it was.
MetadataRecord smallArray() {
    MetadataRecord record("K", 2, 2, 1);
    record.setValue(0, 0, MetadataValue(uint8_t(1)));
    record.setValue(0, 1, MetadataValue(uint16_t(2)));
    return record;
}

// Order 1 writes multi-byte fields most significant byte first and order 2 least significant
// first; single-byte fields match in both.
TEST(MetadataRecord, WritesGoldenBytesInBothByteOrders) {
    const struct {
        int32_t order;
        const char* bytes;
    } cases[] = {
        {1, "00 00 00 01 00 00 00 02 01 01 02 00 02 00 00 00 02 4B 00 02 "
            "00 00 00 02 00 00 00 01"},
        {2, "01 00 00 00 02 00 00 00 01 01 02 02 00 00 00 00 02 4B 00 02 "
            "02 00 00 00 01 00 00 00"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        smallArray().write(out, c.order);
        EXPECT_EQ(hexOf(out.str()), c.bytes) << c.order;
    }
}

TEST(MetadataRecord, RoundTripsInBothByteOrders) {
    MetadataRecord table("IMAGE::TABLE", 3, 3, 2);
    table.setValue(0, 0, MetadataValue(int32_t(-5)));
    table.setValue(0, 1, MetadataValue("north"));
    table.setValue(0, 2, MetadataValue(0.25));
    table.setValue(1, 0, MetadataValue(1.5f));
    table.setValue(1, 1, MetadataValue(int16_t(-300)));
    const MetadataRecord records[] = {MetadataRecord(), smallArray(), table};
    for (const auto& record : records) {
        for (const int32_t order : {1, 2}) {
            std::stringstream stream;
            record.write(stream, order);
            // The target starts with another key and shape, so equality shows that read replaces
            // every part, even for the default record.
            MetadataRecord read("other", 1, 1, 1);
            read.read(stream, order);
            EXPECT_EQ(read, record) << record.key() << " order " << order;
        }
    }
}

// Read accepts shape -1 from a 0xFF byte, though the constructor would refuse it as illegal
// dimensionality.
TEST(MetadataRecord, ShapeByteIsWidenedWithSign) {
    std::istringstream in(bytesOf("00 00 00 00 00 00 00 01 00 FF 00 00 00 00 00 00 00 00"));
    MetadataRecord record;
    record.read(in, 1);
    EXPECT_EQ(record.shape(), -1);
}

TEST(MetadataRecord, HugeStatedCountsThrowWithoutAllocatingThem) {
    const char* streams[] = {
        "FF FF FF F0 00 00 00 00",          // rows
        "00 00 00 01 FF FF FF F0 0B 0B 0B", // values of a row
        "00 00 00 00 FF FF FF F0 61 62",    // key length
    };
    for (const char* bytes : streams) {
        std::istringstream in(bytesOf(bytes));
        // Each stream states a count near 2^32 and then ends. The read must fail on the short
        // data, keep the record unchanged and never request 1 MiB or more.
        MetadataRecord record = smallArray();
        test::resetLargestAllocation();
        EXPECT_THROW(record.read(in, 1), IOException) << bytes;
        EXPECT_LT(test::largestAllocation(), size_t(1) << 20) << bytes;
        EXPECT_EQ(record, smallArray()) << bytes;
    }
}

TEST(MetadataRecord, StoredNegativeDimensionsAreRefused) {
    // Negative stored dimensions raise GeometryException, not the IOException of a short stream.
    std::istringstream in(bytesOf("00 00 00 00 00 00 00 01 00 01 FF FF FF FF 00 00 00 01"));
    MetadataRecord record;
    EXPECT_THROW(record.read(in, 1), GeometryException);
}

} // namespace
} // namespace Quillmark
