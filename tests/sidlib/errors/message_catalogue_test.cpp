/*
 * Checks the message catalogue behind lookupMessage, formatMessage and joinMessageTexts. A code
 * holds a group in bits 24 to 27 and a slot in its low 16 bits. The tests compare a typed list of
 * exact texts, check that the unused bits are ignored and that unknown groups and slots give null,
 * and check each group's size, empty slots and the numbered prefix of its texts. Formatting is
 * checked for filling arguments and cutting to 999 characters, and joining for the single blank
 * between texts.
 */
#include "qm_messageCatalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Quillmark {
namespace {

// One expected entry: a full code and the exact text it must return.
struct GivenText {
    MessageCode code;
    const char* text;
};

// Typed from the format's message list, not taken from the catalogue.
const GivenText givenTexts[] = {
    {0x0000000, "[4][1001]MrSID Image"},
    {0x0000001, "[4][1002]MrSID Image"},
    {0x0000002, "[4][1003]MG3 Image"},
    {0x0000003, "[4][1004]JPEG Image"},
    {0x000000a, "[4][1011]%u.%u.%u"},
    {0x000000b, "[4][1012]%u.%u"},
    {0x000000c, "[4][1013]read"},
    {0x000000d, "[4][1014]write"},
    {0x3000000, "Folder Scanning Error: %hd"},
    {0x4000001, "[4][4001]Cannot read file."},
    {0x4000002, "[4][4002]Cannot write file."},
    {0x4000003, "[4][4003]Cannot open file."},
    {0x4000004, "[4][4010]Cannot open file \"%s\" for read."},
    {0x4000005, "[4][4005]Cannot close file."},
    {0x4000006, "[4][4006]Cannot find file."},
    {0x4000007, "[4][4007]Cannot read stream."},
    {0x4000008, "[4][4008]Cannot write stream."},
    {0x4000009, "[4][4009]Cannot open stream."},
    {0x400000b, "[4][4011]Cannot close stream."},
    {0x400000c, "[4][4012]Cannot find stream."},
    {0x400000d, "[4][4013]Unknown"},
    {0x4000010, "[4][4014]Error # %d resolving file specification%s."},
    {0x4000011, "[4][4015]Length of file name \"%s\"  exceeds Mac limits."},
    {0x4000012, "[4][4016]Error deleting file %s."},
    {0x4000013, "[4][4017]Macintosh error # %d deleting file %s\n"},
    {0x4000014, "[4][4018]Invalid protocol."},
    {0x4000015, "[4][4019]Error finding Macintosh volume info."},
    {0x4000016, "[4][4020]Error finding Macintosh working directory info."},
    {0x4000017, "[4][4021]Error creating temporary file."},
    {0x4000018, "[4][4022]Error creating temporary file in directory %s."},
    {0x4000019, "[4][4024]Error: specified temporary directory \"%s\" is not accessible or does "
                "not exist."},
    {0x400001a, "[4][4023]Write error. Check that temporary directory is not full."},
    {0x400001b, "unknown"},
    {0x400001c, "file"},
    {0x400001d, "memmap"},
    {0x400001e, "memin"},
    {0x400001f, "memout"},
    {0x4000020, "http"},
    {0x4000021, "ftp"},
    {0x4000022, "mailto"},
    {0x1000001, "[4][2002]Failure"},
    {0x1000003, "[4][2004]Null pointer exception"},
    {0x1000004, "[4][2005]Invalid argument passed to function"},
    {0x1000005, "[4][2006]Program interrupt encountered"},
    {0x1000007, "[4][2008]Error: This is a newer MrSID image than this decompression SDK supports. "
                "Please contact Quillmark for an update."},
    {0x1000008, "[4][2009]Error: Stream does not contain a bonafide MrSID image."},
    {0x1000009, "[4][2010]Marker problem encountered.  Possible file corruption."},
    {0x100000a, "[4][2011]Unexpected marker byte encountered during decompression.  Possible file "
                "corruption."},
    {0x100000b, "[4][2012]Unexpected EOF encountered during decompression. Possible file "
                "corruption."},
    {0x100000c, "[4][2013]Error decompressing MrSID file. Possible file corruption."},
    {0x100000d, "[4][2014]The Color Space is unknown, and not enough information is available to "
                "continue with this image."},
    {0x1000012, "[4][2019]Error 1 in dth."},
    {0x1000018, "[4][2026]Error: invalid image support specified."},
    {0x1000019, "[4][2027]Error: Incompatible scale parameter input for image synthesis.\n scale "
                "is greater than the number of zoom levels in the image.\n"},
    {0x100001a, "[4][2029]Error 1 in Subband::copy()."},
    {0x100001b, "[4][2030]Error 2 in Subband::copy()."},
    {0x100001d, "[4][2032]Error 1 in subroutine merge2."},
    {0x100001e, "[4][2033]Error 2 in subroutine merge2."},
    {0x100001f, "[4][2034]Error 3 in subroutine merge2."},
    {0x1000020, "[4][2035]Error 4 in subroutine merge2."},
    {0x1000021, "[4][2036]Error 5 in subroutine merge2."},
    {0x1000024, "[4][2039]Error 1 in Subband::intersect()."},
    {0x1000025, "[4][2040]Error 2 in Subband::intersect()."},
    {0x1000026, "[4][2041]Error 3 in Subband::intersect()."},
    {0x1000029, "[4][2044]Error 3 in Subband::difference()."},
    {0x100002a, "[4][2045]Error 4 in Subband::difference()."},
    {0x100002b, "[4][2046]Error 5 in Subband::difference()."},
    {0x100002c, "[4][2028]Error: Incompatible scale parameter input for image synthesis.\n Scale "
                "is less than 0 or greater than the number of zoom levels in the image.\n"},
    {0x1000042, "[4][2068]Error initializing metadata."},
    {0x100005d, "[4][2095]Memory allocation error."},
    {0x10000c5, "[4][2200]Unimplemented method."},
    {0x10000c8, "[4][2202]Unimplemented method - file:%s line:%d."},
    {0x10000cb, "[4][2205]Invalid data format."},
    {0x10000cd, "[4][2207]Unsupported version."},
    {0x10000d0, "[4][2210]An I/O problem has occurred."},
    {0x10000d1, "[4][2211]Cannot find transformer for %s to %s."},
    {0x1000133, "[4][2309]Error reading metadata offset from %s"},
    {0x1000134, "[4][2310]Error reading metadata from %s"},
    {0x100013e, "[4][2320]Error 1 in Array2D ctor 3."},
    {0x100013f, "[4][2321]Error 1 in Array2D<T>::set_band()."},
    {0x1000144, "[4][2326]Error 1 in Array2D::insert()."},
    {0x1000145, "[4][2327]Error 2 in Array2D::insert()."},
    {0x1000146, "[4][2328]Error 1 in Array2D::BSQIterator.operator+="},
    {0x100014c, "[4][2334]Invalid argument passed to function: %s."},
    {0x100015a, "[4][2347]An unknown exception has been thrown.%s"},
    {0x1000167, "[4][2360]Error constructing rectangle object: %s."},
    {0x1000168, "[4][2361]Error constructing an object: Cannot have negative dimensions."},
    {0x1000169, "[4][2362]Points do not specify a valid rectangle."},
    {0x100016a, "[4][2363]Points are not in the same z plane."},
    {0x100016c, "[4][2365]Error seeking to metadata from %s"},
    {0x100016f, "[4][2368]Cannot open file."},
    {0x1000187, "[4][2392]Illegal sample type."},
    {0x100018a, "[4][2395]No transformer registered."},
    {0x100018b, "[4][2397]Invalid properties."},
    {0x1000192, "[4][2404]Single value MetadataElement must have width, height == 1."},
    {0x1000193, "[4][2405]Array MetadataElement must have width > 1, height==1."},
    {0x1000194, "[4][2406]Table MetadataElement must have width > 1, height > 1 ."},
    {0x1000195, "[4][2407]Illegal dimensionality specified for MetadataElement."},
    {0x1000196, "[4][2408]Bad cast in metadata."},
    {0x100019e, "[4][2415]Error parsing MrSID stream."},
    {0x10001a5, "[4][2422]Invalid MrSID Memory Model."},
    {0x10001a6, "[4][2423]Error reading Classical Metdata Packet."},
    {0x10001ab, "[4][2428]Invalid Colorspace."},
    {0x10001ac, "[4][2429]Incompatible source and destination colorspace."},
    {0x10001ad, "[4][2430]Buffer properties mismatch."},
    {0x10001ae, "[4][2431]Raster type incompatible with lookup table."},
};

// The trace shows the code in hex, so a failure names the entry.
TEST(MessageCatalogue, GivenTextsAreExact) {
    for (const auto& given : givenTexts) {
        SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << given.code);
        const char* text = lookupMessage(given.code);
        // A null here stops the entry before EXPECT_STREQ compares it.
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, given.text);
    }
}

TEST(MessageCatalogue, CodesMaskTheirUnusedBits) {
    // Bits 16 to 23 and 28 to 31 do not take part.
    EXPECT_STREQ(lookupMessage(0xF1AB0003), "[4][2004]Null pointer exception");
    EXPECT_STREQ(lookupMessage(0xF4FF0001), "[4][4001]Cannot read file.");
    // 0x40010000 loses both masked parts and becomes 0, group 0 slot 0.
    EXPECT_STREQ(lookupMessage(0x40010000), "[4][1001]MrSID Image");
}

TEST(MessageCatalogue, UnknownGroupsAndSlotsGiveNull) {
    // Each code has slot 1 in a group that has no texts.
    for (MessageCode group : {2u, 5u, 6u, 9u, 15u})
        EXPECT_EQ(lookupMessage(group << 24 | 1), nullptr) << "group " << group;
    // Group 0 has 14 slots, so slot 14 is one past its end.
    EXPECT_EQ(lookupMessage(0x0000000e), nullptr);
    // Slot 0x1c4 is 452, one past the end of group 1.
    EXPECT_EQ(lookupMessage(0x010001c4), nullptr);
    // Group 3 has a single slot, so slot 1 is already past its end.
    EXPECT_EQ(lookupMessage(0x03000001), nullptr);
    // Slot 0x23 is 35, one past the end of group 4.
    EXPECT_EQ(lookupMessage(0x04000023), nullptr);
    // The largest possible slot is outside every group.
    EXPECT_EQ(lookupMessage(0x0100ffff), nullptr);
}

// A group's size, the slots in it that must be null, and where its unprefixed names begin.
struct GroupShape {
    unsigned group;
    uint32_t slots;
    std::set<uint32_t> empty;
    // Slots from here on are protocol names without the numbered prefix.
    uint32_t namesFrom;
};

// In group 4, names begin at slot 27, matching the protocol words listed from 0x400001b on; group
// 1 has none, since namesFrom equals its size.
const GroupShape groupShapes[] = {
    {0, 14, {6, 7, 8, 9}, 14},
    {1, 452, {199, 412}, 452},
    {3, 1, {}, 0},
    {4, 35, {0, 10, 14, 15}, 27},
};

TEST(MessageCatalogue, EveryGroupHasItsShape) {
    for (const auto& shape : groupShapes) {
        std::set<int> numbers;
        for (uint32_t slot = 0; slot < shape.slots; ++slot) {
            SCOPED_TRACE(testing::Message() << "group " << shape.group << " slot " << slot);
            const char* text = lookupMessage(shape.group << 24 | slot);
            // Slots listed as empty must return null and are skipped.
            if (shape.empty.count(slot)) {
                EXPECT_EQ(text, nullptr);
                continue;
            }
            ASSERT_NE(text, nullptr);
            // Name slots and the single group 3 text have no numbered prefix to check.
            if (slot >= shape.namesFrom || shape.group == 3)
                continue;
            const std::string s(text);
            // For "[4][2004]Null pointer exception", the digits at positions 4 to 7 are "2004" and
            // position 8 is ']'.
            ASSERT_EQ(s.rfind("[4][", 0), 0u) << s;
            ASSERT_GE(s.size(), 9u) << s;
            ASSERT_EQ(s[8], ']') << s;
            const std::string digits = s.substr(4, 4);
            ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << s;
            const int number = std::stoi(digits);
            // numbers is cleared for each group, so a number may repeat only across groups.
            EXPECT_TRUE(numbers.insert(number).second) << "number used twice: " << number;
            if (shape.group == 1) {
                // Group 1 numbers must lie in 2001..2452, a range of 452 numbers for its 450
                // texts.
                EXPECT_GE(number, 2001);
                EXPECT_LE(number, 2452);
            }
        }
        // The slot equal to the group's size must give null, so the group ends exactly there.
        EXPECT_EQ(lookupMessage(shape.group << 24 | shape.slots), nullptr);
    }
}

TEST(MessageCatalogue, VersionTextsTakeThreeNumbers) {
    // Slots 4 and 5 of group 0 are not in the typed list; they are checked only for their
    // conversions.
    for (MessageCode code : {0x4u, 0x5u}) {
        const std::string text = lookupMessage(code);
        size_t conversions = 0;
        // Searching again from at + 1 counts each "%u" once.
        for (size_t at = text.find("%u"); at != std::string::npos; at = text.find("%u", at + 1))
            ++conversions;
        EXPECT_EQ(conversions, 3u) << text;
    }
}

TEST(MessageCatalogue, FormatMessageFillsAndCuts) {
    // The two strings fill the two %s in the 0x10000d1 text in order.
    EXPECT_EQ(formatMessage(0x10000d1, "RGB", "CMYK"),
              "[4][2211]Cannot find transformer for RGB to CMYK.");
    const std::string longDetail(2000, 'x');
    // The 2000-character detail would overflow, so the result is cut to 999 characters.
    EXPECT_EQ(formatMessage(0x100014c, longDetail.c_str()).size(), 999u);
    // A group with no texts formats to an empty string.
    EXPECT_EQ(formatMessage(0x2000000), "");
}

TEST(MessageCatalogue, JoinPutsOneBlankBetweenTexts) {
    EXPECT_EQ(joinMessageTexts({"a", "b", "c"}), "a b c");
    // An empty text still gets its blank, leaving a trailing space.
    EXPECT_EQ(joinMessageTexts({"a", ""}), "a ");
    // A null text counts as empty, so the result starts with the blank.
    EXPECT_EQ(joinMessageTexts({nullptr, "x"}), " x");
}

} // namespace
} // namespace Quillmark
