// Resource files (".res") beside the image or in the resource directory,
// laid out by the test-side writer and read and written through the
// plug-in's exports.

#include "correlation_session.h"
#include "file_bytes.h"
#include "resource_file_reader.h"
#include "resource_file_writer.h"
#include "settings_file.h"
#include "stored_record_writer.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace correlation_test;

// Settings section under which configure writes the search order and the resource directory; the
// settings file named by the environment variable in SetUp holds it.
const std::string kConfigurationKey = "SOFTWARE\\Veltrano\\BLD\\Stratavel\\14.0\\Configuration";

ShortBodyFields body(double originX, const std::string& name = {}) {
    ShortBodyFields b;
    b.originX = originX;
    b.originY = 2000;
    b.scale = 1.5;
    b.resolution = 4;
    b.rotation = 20;
    b.words[4] = 99;
    b.name = name;
    return b;
}

// Complete unnamed record for the 100 by 50 image the tests request, with the byte-order word
// chosen to match order; the tests store it under entry type 258, and its originX shows which file
// a read took.
std::vector<uint8_t> unnamed(double originX, ByteOrder order) {
    return unnamedShortRecordBytes(order == ByteOrder::Little ? 0x4949 : 0x4D4D, 50, 100,
                                   body(originX), order);
}

// Named bodies laid back to back, with originX 1, 2, 3 and so on in list order, so reading {"a",
// "b"} by the name "b" gives originX 2.
std::vector<uint8_t> named(const std::vector<std::string>& names, ByteOrder order) {
    std::vector<uint8_t> bytes;
    double x = 1;
    for (const std::string& n : names) {
        const auto b = shortBodyBytes(body(x++, n), order);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

// Fixture with an image folder, a separate resource directory and a settings folder; every read
// and write goes through a freshly prepared session on image.tif.
class ResourceFileTest : public ::testing::Test {
protected:
    // The settings variable points at a file that configure writes later, so tests that never call
    // configure run with no settings file at all.
    void SetUp() override {
        ASSERT_TRUE(module_.ready()) << module_.error();
        image_ = folder_.path("image.tif");
        writeFileBytes(image_, "pixels");
        settings_ = settingsFolder_.path("settings.ini");
        ::setenv(pw::settings::kSettingsFileVariable, settings_.c_str(), 1);
    }
    // Unsetting the variable stops the path from reaching later tests in the same process.
    void TearDown() override { ::unsetenv(pw::settings::kSettingsFileVariable); }
    // Writes the whole settings file and replaces any earlier configuration; order 0 searches
    // beside the image first and order 1 searches the directory first, as SearchOrder shows.
    void configure(int order, const std::string& directory) const {
        writeFileBytes(settings_, "[" + kConfigurationKey +
                                      "]\nResourceSearchOrder = " + std::to_string(order) +
                                      "\nResourceDirectory = " + directory + "\n");
    }
    // Each call prepares a new session for the image as a TIFF, so nothing carries over from a
    // write to the read that checks it.
    std::unique_ptr<CorrelationSession> session() {
        return preparedSession(module_.analyzer(), image_, "TIFF");
    }
    // Request for the "Resource File" source for a 100 by 50 image; an empty entry asks for the
    // image's own record and a name asks for that named body.
    static CorrelationRecord wanted(const std::string& entry = {}) {
        return recordRequest("Resource File", 100, 50, entry);
    }
    // Lists the sources, then reads the resource file. The session lives
    // on until the next read, with the clip boundaries it handed out.
    int read(CorrelationRecord& record, bool* listed = nullptr) {
        last_ = session();
        return last_->listThenRead(record, listed);
    }
    // Lists the sources before asking for entry names, the same order read follows; if result is
    // given, it receives the call's status.
    CorrelationNameList names(int* result = nullptr) {
        auto s = session();
        s->sources();
        return s->entryNames("Resource File", result);
    }
    // Returns 1 when the write is done and 0 when it is refused, as RefusedWritesLeaveTheFile
    // checks.
    int write(const CorrelationRecord& record) { return session()->write(record); }
    // The lower-case resource file beside the image; with no other file and order 0, a write
    // creates it here.
    std::string beside() const { return folder_.path("image.res"); }

    CorrelationModule module_;
    TempFolder folder_{"corr_res"};
    TempFolder elsewhere_{"corr_res_directory"};
    TempFolder settingsFolder_{"corr_res_settings"};
    std::string image_;
    std::string settings_;
    // Session of the latest read, kept as described at read.
    std::unique_ptr<CorrelationSession> last_;
};

// The two files differ only in originX: 1 beside the image and 2 in the resource directory, under
// an upper-case extension.
TEST_F(ResourceFileTest, SearchOrder) {
    writeBytesFile(beside(),
                   resourceV1Bytes({{258, ByteOrder::Little, unnamed(1, ByteOrder::Little)}}));
    writeBytesFile(elsewhere_.path("image.RES"),
                   resourceV1Bytes({{258, ByteOrder::Little, unnamed(2, ByteOrder::Little)}}));
    const struct {
        int order;
        std::string directory;
        double originX;
    } cases[] = {
        {0, elsewhere_.path(), 1},          {1, elsewhere_.path(), 2},
        {1, elsewhere_.path() + "/", 2},    {1, "", 1},
        {1, elsewhere_.path("missing"), 1},
    };
    // Order 1 takes the directory's file, with or without a trailing slash; an empty or missing
    // directory falls back to the file beside the image.
    for (const auto& c : cases) {
        configure(c.order, c.directory);
        CorrelationRecord record = wanted();
        ASSERT_EQ(read(record), 1) << c.order << " " << c.directory;
        EXPECT_EQ(record.originX, c.originX) << c.order << " " << c.directory;
    }
    // With only the directory's file left, order 0 still finds it once the image's folder yields
    // nothing.
    std::filesystem::remove(beside());
    configure(0, elsewhere_.path());
    CorrelationRecord record = wanted();
    ASSERT_EQ(read(record), 1);
    EXPECT_EQ(record.originX, 2) << "the directory is searched second";
}

// The same three-entry file in each byte order: named bodies (type 260), the image's unnamed
// record (258) and polygon clip items (261), whose boundaries the read also returns.
TEST_F(ResourceFileTest, VersionOneInBothByteOrders) {
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        writeBytesFile(beside(), resourceV1Bytes({{260, order, named({"a", "b"}, order)},
                                                  {258, order, unnamed(700, order)},
                                                  {261, order, polygonItems(12, 4, order)}}));
        CorrelationRecord record = wanted();
        bool listed = false;
        // listed reports whether the source list offered the resource file before the read.
        ASSERT_EQ(read(record, &listed), 1);
        EXPECT_TRUE(listed);
        EXPECT_EQ(record.originX, 700);
        EXPECT_EQ(record.originY, 2000);
        EXPECT_EQ(record.scaleY, 1.5);
        EXPECT_EQ(record.pixelsPerUnitY, 4);
        EXPECT_EQ(record.rotation, 20);
        EXPECT_EQ(record.displayValue, 99);
        // The clip items give two boundaries, and the first carries all 12 polygon points.
        ASSERT_EQ(record.clipCount, 2);
        EXPECT_EQ(record.clipBoundaries[0].pointCount, 12);
        EXPECT_EQ(names(), (CorrelationNameList{"a", "b"}));
        // A read by name takes body "b", whose originX is 2.
        record = wanted("b");
        ASSERT_EQ(read(record), 1);
        EXPECT_EQ(record.originX, 2);
        // An unknown name still returns 1 but changes nothing, so the 42 set beforehand survives.
        record = wanted("none");
        record.originX = 42;
        EXPECT_EQ(read(record), 1);
        EXPECT_EQ(record.originX, 42);
    }
}

// Every case makes the read return 0; listed is true only for the cut-short record, where the
// layout was sound and just the record's last byte was lost.
TEST_F(ResourceFileTest, WhatIsNotPresent) {
    std::vector<uint8_t> badMagic =
        resourceV1Bytes({{258, ByteOrder::Little, unnamed(1, ByteOrder::Little)}});
    badMagic[18] = 0x1B;
    std::vector<uint8_t> version3 = badMagic;
    badMagic[28] = 3;
    std::vector<uint8_t> farDirectory =
        resourceV1Bytes({{258, ByteOrder::Little, unnamed(1, ByteOrder::Little)}});
    // Changing this byte of the directory offset puts the directory past the end of the file.
    farDirectory[33] = 0x40;
    std::vector<uint8_t> cut =
        resourceV1Bytes({{258, ByteOrder::Little, unnamed(1, ByteOrder::Little)}});
    // One byte short, so the last record is incomplete; its first 39 bytes make a file shorter
    // than the 40-byte header.
    cut.resize(cut.size() - 1);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool listed;
    } cases[] = {
        {"named records only",
         resourceV1Bytes({{260, ByteOrder::Little, named({"a"}, ByteOrder::Little)}}), false},
        {"another magic", badMagic, false},
        {"version 3", version3, false},
        {"directory beyond the file", farDirectory, false},
        {"39 bytes", std::vector<uint8_t>(cut.begin(), cut.begin() + 39), false},
        {"record cut short", cut, true},
    };
    for (const auto& c : cases) {
        writeBytesFile(beside(), c.bytes);
        CorrelationRecord record = wanted();
        bool listed = false;
        EXPECT_EQ(read(record, &listed), 0) << c.name;
        EXPECT_EQ(listed, c.listed) << c.name;
    }
}

// Reading a version 2 file sets the origin and both scales, resets rotation to 0 and leaves
// pixelsPerUnitX and groundUnits as the request had them.
TEST_F(ResourceFileTest, VersionTwo) {
    ResourceV2Fields fields;
    fields.originX = 10;
    fields.originY = 20;
    fields.scaleX = 2;
    fields.scaleY = 3;
    fields.transparent = true;
    fields.red = 1;
    fields.green = 2;
    fields.blue = 3;
    writeBytesFile(beside(), resourceV2Bytes(fields));
    CorrelationRecord record = wanted();
    // These values are set beforehand to show which fields the read overwrites.
    record.rotation = 45;
    record.pixelsPerUnitX = 7;
    record.groundUnits = 6;
    ASSERT_EQ(read(record), 1);
    EXPECT_EQ(record.originX, 10);
    EXPECT_EQ(record.originY, 20);
    EXPECT_EQ(record.scaleX, 2);
    EXPECT_EQ(record.scaleY, 3);
    EXPECT_EQ(record.rotation, 0);
    EXPECT_EQ(record.pixelsPerUnitX, 7);
    EXPECT_EQ(record.groundUnits, 6);
    // transparent comes back as colourFlag 1, and red, green and blue fill the first three colour
    // bytes, with the fourth 0.
    EXPECT_EQ(record.colourFlag, 1);
    EXPECT_EQ(std::vector<uint8_t>(record.colourBytes, record.colourBytes + 4),
              (std::vector<uint8_t>{1, 2, 3, 0}));
    // A version 2 file offers no entry names, yet asking for them still succeeds with status 1.
    int result = 0;
    EXPECT_TRUE(names(&result).empty());
    EXPECT_EQ(result, 1);

    // Asked with imageKind 1, the same file gives displayValue 256 and clears colourFlag, whatever
    // the request held.
    record = wanted();
    record.imageKind = 1;
    record.displayValue = 5;
    ASSERT_EQ(read(record), 1);
    EXPECT_EQ(record.displayValue, 256);
    EXPECT_EQ(record.colourFlag, 0);
}

// Record that the write tests store; imageKind 1 selects the full form and 2 the short form, and
// displayValue 120 goes into the stored words.
CorrelationRecord toWrite(double originX, int32_t imageKind = 1) {
    CorrelationRecord record;
    record.sourceName = "Resource File";
    record.width = 100;
    record.height = 50;
    record.imageKind = imageKind;
    record.originX = originX;
    record.originY = 5400000.5;
    record.scaleX = record.scaleY = 1.25;
    record.pixelsPerUnitX = record.pixelsPerUnitY = 2;
    record.rotation = 33;
    record.displayValue = 120;
    record.colourBytes[0] = 9;
    return record;
}

// The 208-byte record that toWrite stores, before scrambling, with the
// stored origin and rotation.
std::vector<uint8_t> writtenRecord(double originX, double originY = 5400000.5,
                                   double rotation = 33) {
    // words[4] holds the display value 120; the other words are the ones the writer sets for this
    // record.
    ShortBodyFields expected;
    expected.originX = originX;
    expected.originY = originY;
    expected.scale = 1.25;
    expected.resolution = 2;
    expected.rotation = rotation;
    expected.words = {-1, 0, 0, 1, 120, 0};
    return unnamedShortRecordBytes(0x4949, 50, 100, expected, ByteOrder::Little);
}

TEST_F(ResourceFileTest, WritesTheFullFormAndReadsItBack) {
    // Order 0 with no directory makes the file beside the image the target.
    configure(0, "");
    std::string target = "Resource File";
    // Setting CorrelationTargetFile replaces the source name with the path a write would use.
    ASSERT_EQ(session()->set(CorrelationTargetFile, &target), 1);
    EXPECT_EQ(target, beside());
    // The second write, with a different originX, must overwrite the 264-byte file (40 header + 16
    // entry + 208 record) rather than add to it.
    for (double x : {452000.5, 452001.5}) {
        ASSERT_EQ(write(toWrite(x)), 1);
        const std::vector<uint8_t> file = readBytesFile(beside());
        ASSERT_EQ(file.size(), 264u) << "header, one entry, one record; rewritten in place";
        CorrelationRecord back = wanted();
        ASSERT_EQ(read(back), 1);
        EXPECT_EQ(back.originX, x);
        EXPECT_EQ(back.originY, 5400000.5);
        EXPECT_EQ(back.scaleY, 1.25);
        EXPECT_EQ(back.pixelsPerUnitY, 2);
        EXPECT_EQ(back.rotation, 33);
        EXPECT_EQ(back.displayValue, 120);
    }
    // The bytes as the format's tables lay them out.
    EXPECT_EQ(readBytesFile(beside()),
              resourceV1Bytes({{258, ByteOrder::Little, writtenRecord(452001.5)}}));
    // The folder holds only image.tif and image.res.
    EXPECT_EQ(folder_.entryCount(), 2u) << "no temporary file is left";
}

// The full form keeps the rotation. At right angles a reader of the format
// moves the stored origin by the turned image's extent, so the writer stores
// the origin less that shift: the bytes as the format lays them out, and the
// placement read back unchanged.
TEST_F(ResourceFileTest, RightAngleRotationsAreStoredSoThatReadersGetThePlacementBack) {
    // across = 62.5 units and up = 31.25 units.
    const double across = 1.25 * 100 / 2; // scale x width / pixels per unit
    const double up = 1.25 * 50 / 2;
    const struct {
        double rotation;
        double shiftX, shiftY;
    } cases[] = {{0, 0, 0}, {33, 0, 0}, {90, up, 0}, {180, across, up}, {270, 0, across}};
    for (const auto& c : cases) {
        CorrelationRecord record = toWrite(452000.5);
        record.rotation = c.rotation;
        ASSERT_EQ(write(record), 1) << c.rotation;
        EXPECT_EQ(readBytesFile(beside()),
                  resourceV1Bytes(
                      {{258, ByteOrder::Little,
                        writtenRecord(452000.5 - c.shiftX, 5400000.5 - c.shiftY, c.rotation)}}))
            << c.rotation;
        CorrelationRecord back = wanted();
        ASSERT_EQ(read(back), 1) << c.rotation;
        EXPECT_EQ(back.rotation, c.rotation);
        // On reading, the reader's shift cancels the writer's, which gives back the requested
        // origin.
        EXPECT_EQ(back.originX, 452000.5) << c.rotation;
        EXPECT_EQ(back.originY, 5400000.5) << c.rotation;
    }
}

// A big-endian named entry, a little-endian clip entry and mode 0640 must all survive writes of
// the image record.
TEST_F(ResourceFileTest, RewritesKeepOtherRecordsAndPermissions) {
    const std::vector<uint8_t> old =
        resourceV1Bytes({{260, ByteOrder::Big, named({"kept"}, ByteOrder::Big)},
                         {261, ByteOrder::Little, polygonItems(3, 0, ByteOrder::Little)}});
    writeBytesFile(beside(), old);
    ::chmod(beside().c_str(), 0640);
    ASSERT_EQ(write(toWrite(5)), 1);
    const std::vector<uint8_t> grown = readBytesFile(beside());
    // The first write adds one 16-byte directory entry and the 208-byte record.
    EXPECT_EQ(grown.size(), old.size() + 16 + 208) << "one entry and the record more";
    ASSERT_EQ(write(toWrite(6)), 1);
    // The second write finds the record the first one added and reuses it, so the size stays the
    // same.
    EXPECT_EQ(readBytesFile(beside()).size(), grown.size());
    CorrelationRecord back = wanted();
    ASSERT_EQ(read(back), 1);
    EXPECT_EQ(back.originX, 6);
    EXPECT_EQ(back.clipCount, 1);
    EXPECT_EQ(names(), CorrelationNameList{"kept"});
    struct stat st {};
    ASSERT_EQ(::stat(beside().c_str(), &st), 0);
    // Only the permission bits are compared, without the file type bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A big-endian record is replaced by a little-endian one, and its entry
    // says so.
    writeBytesFile(beside(), resourceV1Bytes({{258, ByteOrder::Big, unnamed(1, ByteOrder::Big)}}));
    // The write replaces the big-endian record; reading it back gives the new origin and rotation,
    // so the entry's byte order was updated as well.
    ASSERT_EQ(write(toWrite(8)), 1);
    back = wanted();
    ASSERT_EQ(read(back), 1);
    EXPECT_EQ(back.originX, 8);
    EXPECT_EQ(back.rotation, 33);
}

// The image's own record added to a full-form file that has none. With the
// directory right after the header, the new entry goes in first and
// everything after the header moves on by 16 bytes; a directory elsewhere
// stays, and a new one goes at the end, as it does when data lies inside the
// directory. Either way every old entry keeps its
// data, read back here by the test-side reader.
TEST_F(ResourceFileTest, AddingTheImageRecordKeepsEveryEntry) {
    const auto le = ByteOrder::Little;
    const auto be = ByteOrder::Big;
    const std::vector<ResourceEntryData> namedAndClipped = {{260, be, named({"kept", "other"}, be)},
                                                            {261, le, polygonItems(3, 0, le)}};
    // An entry of another type whose data is the header's first 20 bytes.
    std::vector<uint8_t> intoTheHeader =
        resourceV1Bytes({{260, le, named({"kept", "other"}, le)}, {7, le, {}}});
    // Little-endian offset 0 and length 20, written over the second entry's offset and length
    // fields at 40 + 16 + 8.
    const std::vector<uint8_t> offsetZeroLength20 = {0, 0, 0, 0, 20, 0, 0, 0};
    std::copy(offsetZeroLength20.begin(), offsetZeroLength20.end(),
              intoTheHeader.begin() + 40 + 16 + 8);
    // An entry whose data is the first directory entry: moving the directory
    // would change it.
    std::vector<uint8_t> intoTheDirectory = intoTheHeader;
    // Offset 40 is where the directory begins and 16 is the size of one entry.
    intoTheDirectory[40 + 16 + 8] = 40;
    intoTheDirectory[40 + 16 + 12] = 16;
    // Expected file size, where the directory ends up, and the index at which the new type 258
    // entry appears among the old ones.
    const struct {
        const char* name;
        std::vector<uint8_t> old;
        size_t size;
        uint32_t directoryAt;
        size_t recordEntry;
        bool named;
    } cases[] = {
        {"two named bodies and a clip item", resourceV1Bytes(namedAndClipped), 864, 40, 0, true},
        {"no entries", resourceV1Bytes({}), 264, 40, 0, false},
        {"data inside the header", intoTheHeader, 696, 40, 0, true},
        {"directory after the data", resourceV1Bytes(namedAndClipped, DirectoryPlace::AtEnd),
         640 + 48 + 208, 640, 2, true},
        {"data inside the directory", intoTheDirectory, 472 + 48 + 208, 472, 2, true},
    };
    // With no entries the result is 40 + 16 + 208 = 264; the 640-byte two-entry file grows by 16 +
    // 208 to 864 when its directory grows in place, and to 896 when a new 48-byte, three-entry
    // directory goes at the old end, 640, with the record after it.
    for (const auto& c : cases) {
        writeBytesFile(beside(), c.old);
        const auto before = readResourceV1(c.old);
        ASSERT_TRUE(before) << c.name;
        ASSERT_EQ(write(toWrite(5)), 1) << c.name;

        const std::vector<uint8_t> file = readBytesFile(beside());
        EXPECT_EQ(file.size(), c.size) << c.name;
        const auto after = readResourceV1(file);
        ASSERT_TRUE(after) << c.name;
        EXPECT_EQ(after->directoryAt, c.directoryAt) << c.name;
        // The old entries, byte for byte, with the new record either first or appended after both.
        std::vector<ResourceEntryData> expected = before->entries;
        expected.insert(expected.begin() + static_cast<long>(c.recordEntry),
                        {258, le, writtenRecord(5)});
        EXPECT_EQ(after->entries, expected) << c.name;

        CorrelationRecord back = wanted();
        ASSERT_EQ(read(back), 1) << c.name;
        EXPECT_EQ(back.originX, 5) << c.name;
        EXPECT_EQ(back.rotation, 33) << c.name;
        // Named bodies must still be found whether their data moved or stayed, and "other" keeps
        // its originX of 2.
        if (c.named) {
            EXPECT_EQ(names(), (CorrelationNameList{"kept", "other"})) << c.name;
            back = wanted("other");
            ASSERT_EQ(read(back), 1) << c.name;
            EXPECT_EQ(back.originX, 2) << c.name;
        }
    }
}

// An image record whose data starts inside the header (its directory at
// the end of the file) is not rewritten where it lies, which would
// overwrite the header: the new record goes to the end and the header
// stays as it was.
TEST_F(ResourceFileTest, ARecordStraddlingTheHeadersEndIsWrittenElsewhere) {
    const auto le = ByteOrder::Little;
    std::vector<uint8_t> old = resourceV1Bytes({{258, le, unnamed(1, le)}}, DirectoryPlace::AtEnd);
    // The directory comes last, at 40 + 208 = 248.
    ASSERT_EQ(old.size(), 40u + 208 + 16);
    // The entry's data from offset 30 on: the header's last ten bytes and
    // most of the record.
    const uint32_t entryAt = 40 + 208;
    // Low byte of the entry's data offset: it was 40 and is now 30.
    old[entryAt + 8] = 30;
    writeBytesFile(beside(), old);
    ASSERT_TRUE(readResourceV1(old));
    ASSERT_EQ(write(toWrite(5)), 1);

    const std::vector<uint8_t> file = readBytesFile(beside());
    ASSERT_GE(file.size(), 40u);
    // The first 40 bytes must be unchanged.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 40),
              std::vector<uint8_t>(old.begin(), old.begin() + 40))
        << "the header is overwritten";
    const auto after = readResourceV1(file);
    ASSERT_TRUE(after);
    // The directory keeps its place and lists only the rewritten record.
    EXPECT_EQ(after->directoryAt, entryAt);
    EXPECT_EQ(after->entries, (std::vector<ResourceEntryData>{{258, le, writtenRecord(5)}}));
    CorrelationRecord back = wanted();
    ASSERT_EQ(read(back), 1);
    EXPECT_EQ(back.originX, 5);
}

// Order 1 with an existing directory makes that directory the write target, even though no file
// exists there yet.
TEST_F(ResourceFileTest, WritesIntoTheResourceDirectory) {
    configure(1, elsewhere_.path());
    std::string target = "Resource File";
    ASSERT_EQ(session()->set(CorrelationTargetFile, &target), 1);
    EXPECT_EQ(target, elsewhere_.path("image.res"));
    ASSERT_EQ(write(toWrite(3)), 1);
    ASSERT_EQ(write(toWrite(4)), 1);
    // Two writes leave one file in the directory, because the second rewrites the first.
    EXPECT_EQ(elsewhere_.entryCount(), 1u);
    EXPECT_EQ(folder_.entryCount(), 1u) << "nothing beside the image";
    CorrelationRecord back = wanted();
    ASSERT_EQ(read(back), 1);
    EXPECT_EQ(back.originX, 4);
    // An existing file in the other letter case is the one rewritten.
    std::filesystem::rename(elsewhere_.path("image.res"), elsewhere_.path("image.RES"));
    // The write finds image.RES regardless of letter case and rewrites it, without creating a
    // lower-case twin.
    ASSERT_EQ(write(toWrite(5)), 1);
    EXPECT_EQ(elsewhere_.entryCount(), 1u);
    EXPECT_TRUE(std::filesystem::exists(elsewhere_.path("image.RES")));
}

TEST_F(ResourceFileTest, ShortFormReplacesOnlyWhatItCanHold) {
    ASSERT_EQ(write(toWrite(1)), 1); // the full form, 264 bytes
    // imageKind 2 asks for the short form, which replaces the whole full-form file.
    CorrelationRecord record = toWrite(12, 2);
    record.colourBytes[0] = 10;
    record.colourBytes[1] = 11;
    record.colourBytes[2] = 12;
    record.colourBytes[3] = 255;
    ASSERT_EQ(write(record), 1);
    ResourceV2Fields fields;
    fields.originX = 12;
    fields.originY = 5400000.5;
    fields.scaleX = fields.scaleY = 1.25;
    fields.red = 10;
    fields.green = 11;
    fields.blue = 12;
    // colourBytes[0..2] become red, green and blue, colourBytes[3] = 255 is not stored, and the
    // 264-byte file shrinks to the short form.
    EXPECT_EQ(readBytesFile(beside()), resourceV2Bytes(fields)) << "never a longer file";
    // A second short write over the short-form file is accepted and reads back with originX 13 and
    // a fourth colour byte of 0.
    ASSERT_EQ(write(toWrite(13, 2)), 1);
    CorrelationRecord back = wanted();
    ASSERT_EQ(read(back), 1);
    EXPECT_EQ(back.originX, 13);
    EXPECT_EQ(back.colourBytes[3], 0);
}

TEST_F(ResourceFileTest, RefusedWritesLeaveTheFile) {
    std::vector<uint8_t> damaged =
        resourceV1Bytes({{258, ByteOrder::Little, unnamed(1, ByteOrder::Little)}});
    // The 40-byte header and only 8 bytes of the 16-byte entry.
    damaged.resize(48); // half of the directory entry
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t imageKind;
    } cases[] = {
        {"full form over a short-form file", resourceV2Bytes({}), 1},
        {"full form over another file", std::vector<uint8_t>(300, 'x'), 1},
        {"full form over a damaged directory", damaged, 1},
        {"short form over named records",
         resourceV1Bytes({{258, ByteOrder::Little, unnamed(1, ByteOrder::Little)},
                          {260, ByteOrder::Little, named({"a"}, ByteOrder::Little)}}),
         2},
        {"short form over clip boundaries",
         resourceV1Bytes({{261, ByteOrder::Little, polygonItems(3, 0, ByteOrder::Little)}}), 2},
        {"short form over another file", std::vector<uint8_t>(300, 'x'), 2},
    };
    // Each refused write must leave the exact bytes in place and add no file beside image.tif and
    // image.res.
    for (const auto& c : cases) {
        writeBytesFile(beside(), c.bytes);
        EXPECT_EQ(write(toWrite(1, c.imageKind)), 0) << c.name;
        EXPECT_EQ(readBytesFile(beside()), c.bytes) << c.name;
        EXPECT_EQ(folder_.entryCount(), 2u) << c.name;
    }
    // A folder that does not exist.
    configure(1, elsewhere_.path("missing"));
    // Order 1 with a missing directory makes the write return 0.
    EXPECT_EQ(write(toWrite(1)), 0);
}

// CorrelationWriteLimited answers 1 for imageKind 2 and 0, and 0 for imageKind 1.
TEST_F(ResourceFileTest, WriteLimited) {
    auto s = session();
    const auto limited = [&](CorrelationRecord record) {
        return s->set(CorrelationWriteLimited, &record);
    };
    EXPECT_EQ(limited(toWrite(1, 1)), 0);
    EXPECT_EQ(limited(toWrite(1, 2)), 1);
    EXPECT_EQ(limited(toWrite(1, 0)), 1);
    // The full form answers 0 whatever else the record holds.
    CorrelationRecord named = toWrite(1, 1);
    named.entryName = "elsewhere";
    EXPECT_EQ(limited(named), 0);
    CorrelationRecord coloured = toWrite(1, 1);
    coloured.colourFlag = 1;
    EXPECT_EQ(limited(coloured), 0);
    // Asking never creates a file: the folder still holds only the image.
    EXPECT_EQ(folder_.entryCount(), 1u);
}

} // namespace
