// Georeference trailers of RLC, QDS and QD4 images, laid out by the
// test-side trailer writer and read and written through the plug-in's
// exports.

#include "correlation_session.h"
#include "stored_record_writer.h"
#include "text_fixtures.h"
#include "trailer_writer.h"
#include "write_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace correlation_test;

// Builds RLC, QDS and QD4 images whose last 344 bytes are a georeference trailer, stores them in a
// temporary folder, and checks what the plug-in's sessions list, read and write. Each test lays
// out a file with TrailerImageBuilder: kDataSize bytes of image data under entry 0, then record
// data whose entries the builder appends. The file is stored at image_, and a fresh session is
// opened for each call, so every read sees the file as it is on disk. Writes go through sessions
// opened with mode 1, and each write test then checks the file's size, which bytes changed, entry
// 0 and a read-back. The trailer offsets used throughout are a signature at bytes 8..15, entry 0
// at byte 24, 16 bytes per entry, and room for 20 entries.
constexpr uint32_t kDataSize = 1000;

// Builds a short body with a chosen origin and resolution. Its fixed scale 2, rotation 10 with one
// quarter turn, and word 4 of 77 read back as scaleX and scaleY 2, rotation 100 and displayValue
// 77, as ReadsTheImagesOwnRecord shows. An empty name suits the image's own record, and named
// bodies pass one.
ShortBodyFields placement(double originX, double originY, double resolution,
                          const std::string& name = {}) {
    ShortBodyFields body;
    body.originX = originX;
    body.originY = originY;
    body.scale = 2;
    body.resolution = resolution;
    body.rotation = 10;
    body.words[2] = 1; // one quarter turn
    body.words[4] = 77;
    body.name = name;
    return body;
}

// Wraps a body as the image's own short record, marked 0x4949, with height 50 and width 100.
// GoldenBytesOfAWrittenTrailer shows the same argument order, with 480 and 640 for a 640 by 480
// image.
std::vector<uint8_t> unnamedShort(const ShortBodyFields& body) {
    return unnamedShortRecordBytes(0x4949, 50, 100, body, ByteOrder::Little);
}

// The placement that the write tests hand to the plug-in: a 640 by 480 image, scale 1.5, 4 pixels
// per unit and display value 300. Origin x and rotation vary, so a read-back can tell which write
// reached the file.
CorrelationRecord written(double originX, double rotation = 12.5) {
    CorrelationRecord record;
    record.sourceName = "Image File";
    record.width = 640;
    record.height = 480;
    record.originX = originX;
    record.originY = 5400000.25;
    record.scaleX = record.scaleY = 1.5;
    record.pixelsPerUnitX = record.pixelsPerUnitY = 4;
    record.rotation = rotation;
    record.displayValue = 300;
    return record;
}

class TrailerTest : public ::testing::Test {
protected:
    // Stops every test at once when the plug-in module could not be loaded, printing its error.
    // image_ is the single file that each test stores, writes and reads.
    void SetUp() override {
        ASSERT_TRUE(module_.ready()) << module_.error();
        image_ = folder_.path("image.rlc");
    }
    void store(const std::vector<uint8_t>& bytes) const { writeBytesFile(image_, bytes); }
    // Opens a new session on image_ for the given format on every call. The write tests use mode
    // 1, and reads use the default 0.
    std::unique_ptr<CorrelationSession> session(const char* format, int mode = 0) {
        return preparedSession(module_.analyzer(), image_, format, mode);
    }
    // Builds a read request for the source "Image File". An empty entry or the image's own path
    // asks for the unnamed record, and any other name asks for that named record.
    static CorrelationRecord wanted(const std::string& entry = {}) {
        return recordRequest("Image File", 100, 50, entry);
    }
    // Uses a new session for each read, so the result reflects the bytes on disk rather than state
    // left in an earlier session.
    int read(const char* format, CorrelationRecord& record) {
        return session(format)->read(record);
    }
    // When result is given it receives the status the plug-in reports for the listing, which the
    // tests check as 1 or 0.
    CorrelationNameList names(const char* format, int* result = nullptr) {
        return session(format)->entryNames("Image File", result);
    }

    CorrelationModule module_;
    TempFolder folder_{"corr_trailer"};
    std::string image_;
};

// Checks which trailers make a format list "Image File" as a source. Each case must give the same
// answer for RLC, QDS and QD4.
TEST_F(TrailerTest, Presence) {
    const auto withType = [](uint16_t type) {
        TrailerImageBuilder b(kDataSize);
        b.add(type, 1, unnamedShort(placement(1, 2, 3)));
        return b.bytes();
    };
    std::vector<uint8_t> badSignature = withType(2);
    // Byte 9 of the trailer lies inside the signature at bytes 8..15, so flipping one bit there
    // makes the trailer unrecognised.
    badSignature[badSignature.size() - 344 + 9] ^= 1;
    TrailerImageBuilder hidden(kDataSize);
    hidden.add(2, 1, unnamedShort(placement(1, 2, 3)));
    hidden.storeCount(1); // the record's entry is not counted
    // Entry 0 plus 18 empty type-12 entries puts the record in the twentieth slot, the last one. A
    // stored count of 60000 is then limited to 20 rather than rejected, because the record is
    // still listed.
    TrailerImageBuilder clamped(kDataSize);
    for (int i = 0; i < 18; ++i)
        clamped.add(12, 0, {});
    clamped.add(2, 1, unnamedShort(placement(1, 2, 3)));
    clamped.storeCount(60000);
    const std::vector<uint8_t> full = withType(2);
    // Has no image data and a stored count of 0, so nothing is listed.
    TrailerImageBuilder bare(0);
    bare.storeCount(0);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        CorrelationNameList expected;
    } cases[] = {
        {"short record", withType(2), {"Image File"}},
        {"long record", withType(14), {"Image File"}},
        {"only named records", withType(4), {}},
        {"wrong signature", badSignature, {}},
        {"record beyond the count", hidden.bytes(), {}},
        {"count above 20", clamped.bytes(), {"Image File"}},
        {"no entries", bare.bytes(), {}},
        {"343 bytes", std::vector<uint8_t>(full.end() - 343, full.end()), {}},
        {"empty", {}, {}},
    };
    // Each stored file is checked under all three formats, and the case name and format go into
    // any failure message.
    for (const auto& c : cases) {
        store(c.bytes);
        for (const char* format : {"RLC", "QDS", "QD4"})
            EXPECT_EQ(session(format)->sources(), c.expected) << c.name << " " << format;
    }
    // The same trailer means nothing to TIFF, and format names are matched exactly, so "rlc" in
    // lower case lists nothing.
    store(withType(2));
    EXPECT_EQ(session("TIFF")->sources(), CorrelationNameList{});
    EXPECT_EQ(session("rlc")->sources(), CorrelationNameList{});
}

// Reads the unnamed short record and checks how each body field maps onto the returned record.
TEST_F(TrailerTest, ReadsTheImagesOwnRecord) {
    TrailerImageBuilder b(kDataSize);
    b.add(2, 1, unnamedShort(placement(1000, 2000, 4)));
    store(b.bytes());
    // Both the empty entry name and the image's own path must select the unnamed record.
    for (const std::string& entry : {std::string(), image_}) {
        CorrelationRecord record = wanted(entry);
        // groundUnits is preset to 6 to show that a successful read resets it to 0.
        record.groundUnits = 6;
        ASSERT_EQ(read("RLC", record), 1);
        // Quarter turn plus 10 degrees: no right-angle shift.
        EXPECT_EQ(record.rotation, 100);
        EXPECT_EQ(record.originX, 1000);
        EXPECT_EQ(record.originY, 2000);
        EXPECT_EQ(record.scaleX, 2);
        EXPECT_EQ(record.scaleY, 2);
        EXPECT_EQ(record.pixelsPerUnitX, 4);
        EXPECT_EQ(record.pixelsPerUnitY, 4);
        EXPECT_EQ(record.displayValue, 77);
        EXPECT_EQ(record.groundUnits, 0);
    }
}

// Two unnamed records are stored, and the type-14 long one comes later. Its origin and resolution
// win, while the display value it does not carry stays at the 77 from the short record.
TEST_F(TrailerTest, LaterEntriesOverwriteEarlierOnes) {
    TrailerImageBuilder b(kDataSize);
    b.add(2, 1, unnamedShort(placement(1, 1, 1)));
    LongBodyFields later;
    later.originX = 500;
    later.originY = 600;
    later.resolution = 0; // a long record keeps a resolution of 0
    b.add(14, 1, unnamedLongRecordBytes(0x4949, 50, 100, later, ByteOrder::Little));
    store(b.bytes());
    CorrelationRecord record = wanted();
    // QD4 reads both the type-2 short record and the type-14 long record of the image.
    ASSERT_EQ(read("QD4", record), 1);
    EXPECT_EQ(record.originX, 500);
    EXPECT_EQ(record.originY, 600);
    EXPECT_EQ(record.pixelsPerUnitX, 0);
    EXPECT_EQ(record.displayValue, 77) << "a long record leaves the display value";
}

// Each case is a trailer whose sources() answer depends on the case but whose read() must return
// 0.
TEST_F(TrailerTest, RefusedReads) {
    // Coding kind 3 in entry 0 is none of 2, 5 or 262, so the record is listed but not read.
    TrailerImageBuilder kind3(kDataSize, 3);
    kind3.add(2, 1, unnamedShort(placement(1, 2, 3)));
    TrailerImageBuilder truncatedRecord(kDataSize);
    truncatedRecord.add(2, 1, unnamedShort(placement(1, 2, 3)));
    // An offset near 4 GiB puts the record's bytes far outside the file. The entry still lists the
    // image, but reading the record fails.
    truncatedRecord.entries().back().offset = 0xFFFFFF00u;
    TrailerImageBuilder clipsOnly(kDataSize);
    // Only a type-5 clip entry with three items is stored, so there is no record of the image to
    // list or read.
    clipsOnly.add(5, 3, polygonItems(25, 4, ByteOrder::Little));
    // The clip entry claims 4 items while its data holds 3. Reading the items runs past their
    // length and the whole read fails, though the record itself is listed.
    TrailerImageBuilder tooManyItems(kDataSize);
    tooManyItems.add(2, 1, unnamedShort(placement(1, 2, 3)));
    tooManyItems.add(5, 4, polygonItems(25, 4, ByteOrder::Little)); // 3 items stored
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool listed;
    } cases[] = {
        {"coding kind 3", kind3.bytes(), true},
        {"record beyond the end", truncatedRecord.bytes(), true},
        {"no record of the image", clipsOnly.bytes(), false},
        {"clip items beyond their length", tooManyItems.bytes(), true},
    };
    for (const auto& c : cases) {
        store(c.bytes);
        auto s = session("RLC");
        // listed says whether sources() still names the image even though read() refuses it.
        EXPECT_EQ(s->sources().size(), c.listed ? 1u : 0u) << c.name;
        CorrelationRecord record = wanted();
        EXPECT_EQ(s->read(record), 0) << c.name;
    }
}

TEST_F(TrailerTest, NamedRecords) {
    TrailerImageBuilder rlc(kDataSize);
    // Two short bodies are laid end to end as the data of one type-4 entry with 2 items.
    std::vector<uint8_t> bodies = shortBodyBytes(placement(1, 1, 1, "north"), ByteOrder::Little);
    const auto south = shortBodyBytes(placement(7, 8, 9, "south"), ByteOrder::Little);
    bodies.insert(bodies.end(), south.begin(), south.end());
    rlc.add(2, 1, unnamedShort(placement(100, 100, 1)));
    rlc.add(4, 2, bodies);
    LongBodyFields longBody;
    longBody.originX = 70;
    longBody.name = "long one";
    // In an RLC image, type 18 carries a single named long body.
    rlc.add(18, 1, longBodyBytes(longBody, ByteOrder::Little));
    store(rlc.bytes());

    CorrelationRecord record = wanted("south");
    ASSERT_EQ(read("RLC", record), 1);
    EXPECT_EQ(record.originX, 7);
    EXPECT_EQ(record.pixelsPerUnitY, 9);
    record = wanted("long one");
    ASSERT_EQ(read("RLC", record), 1);
    EXPECT_EQ(record.originX, 70);
    // A name that matches no body returns 1 and leaves the caller's fields untouched, here originX
    // 42.
    record = wanted("nowhere");
    record.originX = 42;
    EXPECT_EQ(read("RLC", record), 1) << "a missing named record is no failure";
    EXPECT_EQ(record.originX, 42);
    // Names come in entry order: the two type-4 bodies, then the type-18 one. The unnamed record
    // adds no name.
    EXPECT_EQ(names("RLC"), (CorrelationNameList{"north", "south", "long one"}));

    // QDS images store long bodies under type 4.
    TrailerImageBuilder qds(kDataSize);
    LongBodyFields first, second;
    first.name = "first";
    second.name = "second";
    second.originY = 33;
    std::vector<uint8_t> longBodies = longBodyBytes(first, ByteOrder::Little);
    const auto secondBytes = longBodyBytes(second, ByteOrder::Little);
    longBodies.insert(longBodies.end(), secondBytes.begin(), secondBytes.end());
    qds.add(4, 2, longBodies);
    store(qds.bytes());
    record = wanted("second");
    ASSERT_EQ(read("QDS", record), 1);
    EXPECT_EQ(record.originY, 33);
    EXPECT_EQ(names("QDS"), (CorrelationNameList{"first", "second"}));
    // Read as short bodies, the same bytes hold two records of other names.
    EXPECT_EQ(names("QD4").size(), 2u);
}

// Named records are read one by one up to the match: an item count that
// runs past the end of the file fails only when no record inside matches.
TEST_F(TrailerTest, NamedRecordsWhoseCountRunsPastTheEnd) {
    // QDS treats every named body as long. RLC and QD4 read long bodies only under type 18 and
    // short ones under type 4.
    for (const char* format : {"RLC", "QD4", "QDS"}) {
        const bool qds = std::string(format) == "QDS";
        for (uint16_t type : {4, 18}) {
            const bool longBodies = qds || type == 18;
            std::vector<uint8_t> bodies;
            for (const auto& [name, x] : {std::pair{"first", 11.0}, std::pair{"second", 22.0}}) {
                LongBodyFields longBody;
                longBody.originX = x;
                longBody.name = name;
                const auto body = longBodies
                                      ? longBodyBytes(longBody, ByteOrder::Little)
                                      : shortBodyBytes(placement(x, 1, 1, name), ByteOrder::Little);
                bodies.insert(bodies.end(), body.begin(), body.end());
            }
            TrailerImageBuilder b(kDataSize);
            // A count of 60000 items claims far more bodies than the two stored. Any scan that
            // does not stop at a match therefore runs off the end of the file.
            b.add(type, 60000, bodies);
            store(b.bytes());
            const std::string where = std::string(format) + " type " + std::to_string(type);
            // Both stored names must still be found, because the scan stops at the match before
            // reaching the end.
            for (const auto& [name, x] : {std::pair{"first", 11.0}, std::pair{"second", 22.0}}) {
                CorrelationRecord record = wanted(name);
                ASSERT_EQ(read(format, record), 1) << where << " " << name;
                EXPECT_EQ(record.originX, x) << where << " " << name;
            }
            CorrelationRecord missing = wanted("third");
            EXPECT_EQ(read(format, missing), 0) << where << ": the scan reads past the end";
            // result starts at 1, so a value of 0 afterwards shows that the listing reported
            // failure when it ran past the end.
            int result = 1;
            EXPECT_TRUE(names(format, &result).empty()) << where;
            EXPECT_EQ(result, 0) << where;
        }
    }
}

// The coding kind of the image data (word 2 of entry 0): 2, 5 and 262 are
// read, listed and written; any other is listed but neither read nor written.
TEST_F(TrailerTest, CodingKinds) {
    const struct {
        uint16_t kind;
        bool known;
    } cases[] = {{2, true},  {5, true},  {262, true},  {0, false},   {1, false},   {3, false},
                 {4, false}, {6, false}, {261, false}, {263, false}, {518, false}, {0xFFFF, false}};
    for (const auto& c : cases) {
        // The builder's second argument is the coding kind stored in entry 0.
        TrailerImageBuilder b(kDataSize, c.kind);
        b.add(2, 1, unnamedShort(placement(1000, 2000, 4)));
        b.add(4, 1, shortBodyBytes(placement(5, 5, 5, "named"), ByteOrder::Little));
        const std::vector<uint8_t> bytes = b.bytes();
        store(bytes);
        const auto kind = "kind " + std::to_string(c.kind);
        // Every kind lists the image's own record, known or not.
        EXPECT_EQ(session("RLC")->sources(), CorrelationNameList{"Image File"}) << kind;
        CorrelationRecord record = wanted();
        EXPECT_EQ(read("RLC", record), c.known ? 1 : 0) << kind;
        EXPECT_EQ(record.originX, c.known ? 1000 : 0) << kind;
        int result = -1;
        EXPECT_EQ(names("RLC", &result),
                  c.known ? CorrelationNameList{"named"} : CorrelationNameList{})
            << kind;
        EXPECT_EQ(result, c.known ? 1 : 0) << kind;
        // An unknown kind is refused by write as well, and the file must stay byte for byte as
        // stored.
        EXPECT_EQ(session("RLC", 1)->write(written(700)), c.known ? 1 : 0) << kind;
        if (!c.known) {
            EXPECT_EQ(readBytesFile(image_), bytes) << kind;
            continue;
        }
        record = wanted();
        ASSERT_EQ(read("RLC", record), 1) << kind;
        EXPECT_EQ(record.originX, 700) << kind;
        const std::vector<uint8_t> now = readBytesFile(image_);
        // Entry 0 starts at trailer byte 24, so bytes 26 and 27 hold its second word, low byte
        // first. A known-kind write must leave that word unchanged.
        EXPECT_EQ(now[now.size() - 344 + 26] | now[now.size() - 344 + 27] << 8, c.kind)
            << kind << ": entry 0 keeps the coding kind";
    }
}

// Checks the listing status on trailers that are missing, of unknown kind, overrunning, or holding
// a name that fills its field.
TEST_F(TrailerTest, EntryNamesOfDamagedTrailers) {
    int result = 0;
    // 100 bytes is shorter than a 344-byte trailer. No names are listed, yet result is 1, so a
    // missing trailer is not reported as a failure.
    store(std::vector<uint8_t>(100, 1));
    EXPECT_TRUE(names("RLC", &result).empty());
    EXPECT_EQ(result, 1);
    // Coding kind 3 gives no names and result 0.
    TrailerImageBuilder kind3(kDataSize, 3);
    kind3.add(4, 1, shortBodyBytes(placement(1, 1, 1, "x"), ByteOrder::Little));
    store(kind3.bytes());
    EXPECT_TRUE(names("RLC", &result).empty());
    EXPECT_EQ(result, 0);
    TrailerImageBuilder tooMany(kDataSize);
    // An item count of 60000 with one body stored runs past the end, giving result 0.
    tooMany.add(4, 60000, shortBodyBytes(placement(1, 1, 1, "x"), ByteOrder::Little));
    store(tooMany.bytes());
    EXPECT_TRUE(names("RLC", &result).empty());
    EXPECT_EQ(result, 0);
    // A 144-byte name without its terminating zero is read at its full length.
    TrailerImageBuilder full(kDataSize);
    // Only 144 of the 150 characters reach the file, as the expected name shows.
    full.add(4, 1, shortBodyBytes(placement(1, 1, 1, std::string(150, 'n')), ByteOrder::Little));
    store(full.bytes());
    EXPECT_EQ(names("RLC"), CorrelationNameList{std::string(144, 'n')});
}

TEST_F(TrailerTest, QdsColour) {
    // A 256-entry colour table in which only entry 9, holding 100, is used by the bodies below.
    std::array<uint8_t, 256> table{};
    table[9] = 100;
    // flagWord goes into the type-12 colour block, while flags and colourIndex become words 3 and
    // 5 of the long body. Every image uses gamma 1.5 and brightness 10.
    const auto image = [&](int16_t flagWord, int16_t flags, int16_t colourIndex) {
        LongBodyFields body;
        body.gamma = 1.5;
        body.words[0] = 10; // brightness
        body.words[3] = flags;
        body.words[5] = colourIndex;
        TrailerImageBuilder b(kDataSize);
        b.add(12, 1, colourBlockBytes(flagWord, table, ByteOrder::Little));
        b.add(14, 1, unnamedLongRecordBytes(0x4949, 50, 100, body, ByteOrder::Little));
        return b.bytes();
    };
    // (100 - (127 - 10)) x 1.5 + 127 = 101.5.
    store(image(1, 0, 9));
    CorrelationRecord record = wanted();
    ASSERT_EQ(read("QDS", record), 1);
    EXPECT_EQ(record.colourFlag, 1);
    EXPECT_EQ(std::vector<uint8_t>(record.colourBytes, record.colourBytes + 4),
              (std::vector<uint8_t>{101, 101, 101, 255}));
    // Flag bit 0x10 in word 3 turns the fourth colour byte from 255 to 0.
    store(image(1, 0x10, 9));
    record = wanted();
    ASSERT_EQ(read("QDS", record), 1);
    EXPECT_EQ(record.colourBytes[3], 0);
    // A flag word of 0, or an index outside 0..255 such as 256 or -1, gives no colour. colourFlag,
    // preset to 1, is cleared to 0.
    for (const auto& [flagWord, index] : {std::pair{0, 9}, std::pair{1, 256}, std::pair{1, -1}}) {
        store(image(static_cast<int16_t>(flagWord), 0, static_cast<int16_t>(index)));
        record = wanted();
        record.colourFlag = 1;
        ASSERT_EQ(read("QDS", record), 1);
        EXPECT_EQ(record.colourFlag, 0) << flagWord << " " << index;
    }
    // Other formats take no colour from the trailer.
    store(image(1, 0, 9));
    record = wanted();
    // colourFlag is preset to 5 to show that a QD4 read leaves it alone.
    record.colourFlag = 5;
    ASSERT_EQ(read("QD4", record), 1);
    EXPECT_EQ(record.colourFlag, 5);
}

// Which body and which colour block give a QDS image its colour: the
// type-14 body for the image's own record; for a named one the matching
// type-18 body (which sets the long-record flag) or, after it, the last
// long body read; the last type-12 block wherever it stands. Levels go
// through the body's gamma and brightness, limited to 0..255.
TEST_F(TrailerTest, QdsColourOfNamedRecordsAndColourBlocks) {
    // Entries 9, 20 and 30 give levels 101, 26 and 255. For example, (100 - 117) x 1.5 + 127 =
    // 101.5 becomes 101, (50 - 117) x 1.5 + 127 = 26.5 becomes 26, and (255 - 117) x 1.5 + 127 =
    // 334 is limited to 255.
    std::array<uint8_t, 256> table{};
    table[9] = 100;
    table[20] = 50;
    table[30] = 255;
    // Builds a long body whose colour index selects a table entry. Flags 0x10 make the colour
    // transparent, and a gamma of 2 drives entry 0 below zero: (0 - 117) x 2 + 127 = -107, limited
    // to 0.
    const auto body = [](int16_t colourIndex, const std::string& name = {}, int16_t flags = 0,
                         double gamma = 1.5) {
        LongBodyFields b;
        b.gamma = gamma;
        b.words[0] = 10; // brightness
        b.words[3] = flags;
        b.words[5] = colourIndex;
        b.name = name;
        return b;
    };
    // The block's flag word switches colour: the cases below expect 1 and -1 to give colour and 0
    // to give none.
    const auto block = [&](int16_t flagWord) {
        return colourBlockBytes(flagWord, table, ByteOrder::Little);
    };
    // The image's own long record, stored under type 14.
    const auto unnamedLong = [](const LongBodyFields& b) {
        return unnamedLongRecordBytes(0x4949, 50, 100, b, ByteOrder::Little);
    };
    // A bare long body with no record header, for a type-18 or type-4 entry.
    const auto named = [](const LongBodyFields& b) { return longBodyBytes(b, ByteOrder::Little); };
    using Build = std::function<void(TrailerImageBuilder&)>;
    // Level of table entry t: (t - 117) x 1.5 + 127, limited to 0..255.
    const struct {
        const char* name;
        std::string entry;
        Build build;
        int result;
        int colourFlag;
        std::array<uint8_t, 4> colour;
    } cases[] = {
        {"own record",
         "",
         [&](auto& b) { b.add(12, 1, block(1)), b.add(14, 1, unnamedLong(body(9))); },
         1,
         1,
         {101, 101, 101, 255}},
        {"named type-18 record",
         "n",
         [&](auto& b) { b.add(12, 1, block(1)), b.add(18, 1, named(body(20, "n"))); },
         1,
         1,
         {26, 26, 26, 255}},
        {"named type-18 record, transparent",
         "n",
         [&](auto& b) { b.add(12, 1, block(1)), b.add(18, 1, named(body(9, "n", 0x10))); },
         1,
         1,
         {101, 101, 101, 0}},
        {"the own record's body is not a named one's",
         "n",
         [&](auto& b) {
             // Both bodies are present. The named read must take index 20 from the type-18 body,
             // not index 9 from the own record.
             b.add(12, 1, block(1)), b.add(14, 1, unnamedLong(body(9)));
             b.add(18, 1, named(body(20, "n")));
         },
         1,
         1,
         {26, 26, 26, 255}},
        {"named type-4 long body: no long-record flag",
         "n",
         [&](auto& b) { b.add(12, 1, block(1)), b.add(4, 1, named(body(9, "n"))); },
         1,
         0,
         {}},
        {"named type-18 without a match",
         "n",
         [&](auto& b) { b.add(12, 1, block(1)), b.add(18, 1, named(body(9, "m"))); },
         1,
         0,
         {}},
        {"the last long body read after the type-18 match",
         "n",
         [&](auto& b) {
             // The type-18 match sets the flag, and the type-4 long body read after it supplies
             // index 20, giving level 26.
             b.add(12, 1, block(1)), b.add(18, 1, named(body(9, "n")));
             b.add(4, 1, named(body(20, "n")));
         },
         1,
         1,
         {26, 26, 26, 255}},
        {"block after the body",
         "",
         [&](auto& b) { b.add(14, 1, unnamedLong(body(9))), b.add(12, 1, block(-1)); },
         1,
         1,
         {101, 101, 101, 255}},
        {"a later block without colour",
         "",
         [&](auto& b) {
             // The last block, with flag word 0, decides: there is no colour even though an
             // earlier block had it.
             b.add(12, 1, block(1)), b.add(14, 1, unnamedLong(body(9))), b.add(12, 1, block(0));
         },
         1,
         0,
         {}},
        {"a later block with colour",
         "",
         [&](auto& b) {
             // The last block has colour, so the earlier block with flag word 0 is overridden.
             b.add(12, 1, block(0)), b.add(14, 1, unnamedLong(body(9))), b.add(12, 1, block(1));
         },
         1,
         1,
         {101, 101, 101, 255}},
        {"levels limited to 255",
         "",
         [&](auto& b) { b.add(12, 1, block(1)), b.add(14, 1, unnamedLong(body(30))); },
         1,
         1,
         {255, 255, 255, 255}},
        {"levels limited to 0",
         "",
         [&](auto& b) { b.add(12, 1, block(1)), b.add(14, 1, unnamedLong(body(0, "", 0, 2))); },
         1,
         1,
         {0, 0, 0, 255}},
        {"no block", "", [&](auto& b) { b.add(14, 1, unnamedLong(body(9))); }, 1, 0, {}},
        {"block beyond the end",
         "",
         [&](auto& b) {
             b.add(14, 1, unnamedLong(body(9)));
             // The block's entry points near 4 GiB, outside the file, so the whole read fails and
             // returns 0.
             b.addEntry({12, 0, 2, 1, 0xFFFFFF00u, 258});
         },
         0,
         0,
         {}},
    };
    // Every case starts with an unnamed short type-2 record, so the image is always listed.
    // colourFlag is preset to 7 to show that the read overwrites it with 0 or 1.
    for (const auto& c : cases) {
        TrailerImageBuilder b(kDataSize);
        b.add(2, 1, unnamedShort(placement(1, 2, 3)));
        c.build(b);
        store(b.bytes());
        CorrelationRecord record = wanted(c.entry);
        record.colourFlag = 7;
        ASSERT_EQ(read("QDS", record), c.result) << c.name;
        if (c.result == 0)
            continue;
        EXPECT_EQ(record.colourFlag, c.colourFlag) << c.name;
        if (c.colourFlag == 1) {
            EXPECT_EQ(std::vector<uint8_t>(record.colourBytes, record.colourBytes + 4),
                      std::vector<uint8_t>(c.colour.begin(), c.colour.end()))
                << c.name;
        }
    }
}

TEST_F(TrailerTest, ClipBoundaries) {
    TrailerImageBuilder b(kDataSize);
    b.add(2, 1, unnamedShort(placement(1, 2, 3)));
    // A type-5 entry with 3 items holds the image's clip boundaries.
    b.add(5, 3, polygonItems(25, 4, ByteOrder::Little));
    store(b.bytes());
    auto s = session("RLC");
    CorrelationRecord record = wanted();
    // clipCount is preset to 9 to show that the read sets it from the trailer, here to 3.
    record.clipCount = 9;
    ASSERT_EQ(s->read(record), 1);
    ASSERT_EQ(record.clipCount, 3);
    EXPECT_EQ(record.clipBoundaries[0].pointCount, 25);
    EXPECT_EQ(record.clipBoundaries[0].inside, 1);
    // Boundary 0 holds 25 points, and its last point carries the x of 124 that polygonItems lays
    // out for point 24.
    EXPECT_EQ(record.clipBoundaries[0].points[24].x, 124);
    // Boundary 1 has no points.
    EXPECT_EQ(record.clipBoundaries[1].pointCount, 0);
    // A named read leaves the clip boundaries out.
    CorrelationRecord named = wanted("other");
    // The preset 9 must be reset to 0 by the named read.
    named.clipCount = 9;
    ASSERT_EQ(s->read(named), 1);
    EXPECT_EQ(named.clipCount, 0);
}

// ---- Writing RLC trailers ----

TEST_F(TrailerTest, WritesInPlaceWhenTheRecordSitsBeforeTheTrailer) {
    // The clip entry is added first, so the record's 208 bytes are the last data before the
    // trailer and can be patched in place.
    TrailerImageBuilder b(kDataSize);
    b.add(5, 3, polygonItems(25, 0, ByteOrder::Little));
    // add returns the file offset of the entry's data.
    const uint32_t recordAt = b.add(2, 1, unnamedShort(placement(1, 2, 3)));
    const std::vector<uint8_t> old = b.bytes();
    store(old);
    // Two writes in a row, so the second one patches the record the first one wrote.
    for (double x : {452000.5, 452001.5}) {
        ASSERT_EQ(session("RLC", 1)->write(written(x)), 1);
        const std::vector<uint8_t> now = readBytesFile(image_);
        ASSERT_EQ(now.size(), old.size()) << "the file keeps its size";
        EXPECT_TRUE(std::equal(old.begin(), old.begin() + recordAt, now.begin()))
            << "no byte before the old record changes";
        CorrelationRecord back = wanted();
        back.width = 640;
        back.height = 480;
        ASSERT_EQ(read("RLC", back), 1);
        EXPECT_EQ(back.originX, x);
        EXPECT_EQ(back.originY, 5400000.25);
        EXPECT_EQ(back.scaleX, 1.5);
        EXPECT_EQ(back.pixelsPerUnitY, 4);
        EXPECT_EQ(back.rotation, 12.5);
        EXPECT_EQ(back.displayValue, 300);
        EXPECT_EQ(back.clipCount, 0) << "the old placement's clip boundaries stay";
    }
    // The record as laid out in the file: "MM", 0, height, width, then the
    // body, and the image path as its name.
    const std::vector<uint8_t> now = readBytesFile(image_);
    // 0x4D4D stored low byte first reads "MM". Height 480 is 0x01E0 and width 640 is 0x0280, each
    // stored low byte first.
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + recordAt, now.begin() + recordAt + 8),
              (std::vector<uint8_t>{0x4D, 0x4D, 0, 0, 0xE0, 0x01, 0x80, 0x02}));
    // The name field starts 64 bytes into the record and holds the image's full path.
    EXPECT_EQ(std::string(now.begin() + recordAt + 64,
                          now.begin() + recordAt + 64 + static_cast<long>(image_.size())),
              image_);
}

// A new placement replaces the old one with its clip boundary, which lies
// in the old placement's coordinates; named records keep theirs.
TEST_F(TrailerTest, ReplacingThePlacementDropsItsClipBoundary) {
    ClipItemFields rectangle;
    rectangle.kind = 0;
    rectangle.flag = 4;
    rectangle.values[0] = 10; // A .. D: x from 10 to 30, y from 20 to 40
    rectangle.values[1] = 20;
    rectangle.values[2] = 30;
    rectangle.values[3] = 40;
    TrailerImageBuilder b(kDataSize);
    // The clip, then the named body, then the record: the record is last before the trailer, so
    // this write patches in place and still loses the rectangle.
    b.add(5, 1, clipItemBytes(rectangle, ByteOrder::Little));
    b.add(4, 1, shortBodyBytes(placement(7, 7, 7, "survey"), ByteOrder::Little));
    b.add(2, 1, unnamedShort(placement(5, 6, 3)));
    store(b.bytes());
    CorrelationRecord before = wanted();
    ASSERT_EQ(read("RLC", before), 1);
    // Before the write, the rectangle belongs to the unnamed record's read.
    ASSERT_EQ(before.clipCount, 1);

    ASSERT_EQ(session("RLC", 1)->write(written(90000)), 1);
    CorrelationRecord back = wanted();
    back.clipCount = 9;
    ASSERT_EQ(read("RLC", back), 1);
    EXPECT_EQ(back.originX, 90000);
    EXPECT_EQ(back.clipCount, 0) << "the old clip rectangle survived the new placement";
    CorrelationRecord named = wanted("survey");
    ASSERT_EQ(read("RLC", named), 1);
    EXPECT_EQ(named.originX, 7);
    // The named record survives and is still the only name listed.
    EXPECT_EQ(names("RLC"), CorrelationNameList{"survey"});
}

// A client that writes and then reads, or writes again, on the same
// descriptor works on the file as written, whichever way it was written.
TEST_F(TrailerTest, TheDescriptorThatWroteReadsTheNewFile) {
    const struct {
        const char* name;
        bool recordBeforeTrailer; // patched in place, else appended
    } cases[] = {{"patched", true}, {"appended", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrailerImageBuilder b(kDataSize);
        b.add(2, 1, unnamedShort(placement(1, 2, 3)));
        // In the appended case a clip entry's data follows the record, so the record is no longer
        // the last block before the trailer.
        if (!c.recordBeforeTrailer)
            b.add(5, 3, polygonItems(25, 0, ByteOrder::Little));
        store(b.bytes());
        // One writer session is kept across both writes and its own reads.
        const auto writer = session("RLC", 1);
        for (double x : {452000.5, 452001.5}) {
            ASSERT_EQ(writer->write(written(x)), 1);
            CorrelationRecord back = wanted();
            back.width = 640;
            back.height = 480;
            ASSERT_EQ(writer->read(back), 1);
            EXPECT_EQ(back.originX, x);
            // A copy read through a new session checks that the file on disk agrees with what the
            // writer read back.
            CorrelationRecord fresh = back;
            ASSERT_EQ(read("RLC", fresh), 1);
            EXPECT_EQ(fresh.originX, x);
        }
    }
}

TEST_F(TrailerTest, AppendsWhenPatchingCouldTouchOtherData) {
    TrailerImageBuilder followed(kDataSize);
    followed.add(2, 1, unnamedShort(placement(1, 2, 3)));
    followed.add(4, 1, shortBodyBytes(placement(5, 5, 5, "kept"), ByteOrder::Little));
    TrailerImageBuilder overlapping(kDataSize);
    overlapping.add(2, 1, unnamedShort(placement(1, 2, 3)));
    // The record sits right after the image data, so entry 0 now runs 100 bytes into it, and
    // patching would overwrite bytes that entry 0 owns.
    overlapping.entries()[0].length = kDataSize + 100; // the image data runs into the record
    TrailerImageBuilder noRecord(kDataSize);
    noRecord.add(4, 1, shortBodyBytes(placement(5, 5, 5, "kept"), ByteOrder::Little));
    // The record sits before the trailer, but a long record's entry comes
    // after its own: patched in place, its entry moves to the end.
    TrailerImageBuilder shadowed(kDataSize);
    // A type-14 own record with a default body, height 1 and width 1.
    shadowed.add(14, 1, unnamedLongRecordBytes(0x4949, 1, 1, {}, ByteOrder::Little));
    shadowed.add(2, 1, unnamedShort(placement(1, 2, 3)));
    // Swapping puts the short record's entry before the long one's, so on a read the long record
    // would overwrite it. Its data still lies last before the trailer, so it is patched in place.
    std::swap(shadowed.entries()[1], shadowed.entries()[2]);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // growth is 552 for an append (a 208-byte record plus a 344-byte trailer) and 0 for a
        // patch.
        size_t growth;
        bool keepsNamed;
    } cases[] = {
        {"another record follows", followed.bytes(), 552, true},
        {"the image data overlaps", overlapping.bytes(), 552, false},
        {"no record yet", noRecord.bytes(), 552, true},
        {"a long record read after it", shadowed.bytes(), 0, false},
    };
    for (const auto& c : cases) {
        store(c.bytes);
        ASSERT_EQ(session("RLC", 1)->write(written(700)), 1) << c.name;
        const std::vector<uint8_t> now = readBytesFile(image_);
        ASSERT_EQ(now.size(), c.bytes.size() + c.growth) << c.name;
        // An append must leave every old byte, while a patch may change only the last 552 bytes:
        // the record and the trailer.
        const size_t unchanged = c.growth ? c.bytes.size() : c.bytes.size() - 552;
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.begin() + static_cast<long>(unchanged),
                               now.begin()))
            << c.name;
        CorrelationRecord back = wanted();
        ASSERT_EQ(read("RLC", back), 1) << c.name;
        EXPECT_EQ(back.originX, 700) << c.name;
        if (c.keepsNamed) {
            CorrelationRecord kept = wanted("kept");
            ASSERT_EQ(read("RLC", kept), 1);
            EXPECT_EQ(kept.originX, 5) << c.name;
        }
    }
}

// Every way the writer can go, each with every coding kind: the record is
// patched in place exactly when it is the last 208 bytes before the trailer
// and no other entry's data lies in them; otherwise the record and a new
// trailer are appended. Either way entry 0 stays as it was, every other
// entry is kept, and the written record is what a read gives back.
TEST_F(TrailerTest, EveryWriteLeavesAReadableTrailer) {
    // inPlace says the write keeps the file's size. writes set to false means the write is refused
    // and the file stays as it was.
    struct Layout {
        const char* name;
        std::function<void(TrailerImageBuilder&)> build;
        bool inPlace;
        bool writes = true;
    };
    // Returns the offset of the record's data, which one layout needs to aim another entry into
    // it.
    const auto record = [](TrailerImageBuilder& b) {
        return b.add(2, 1, unnamedShort(placement(1, 2, 3)));
    };
    const auto named = [](TrailerImageBuilder& b) {
        b.add(4, 1, shortBodyBytes(placement(5, 5, 5, "kept"), ByteOrder::Little));
    };
    // The record's entry becomes entry 0 in place of the image data's entry
    // and carries the coding kind.
    const auto recordFirst = [](TrailerImageBuilder& b) {
        auto& entries = b.entries();
        const auto at =
            std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.type == 2; });
        // The type-2 entry takes over entry 0's coding-kind word, then replaces entry 0 and is
        // removed from its old slot, so the image data keeps no entry.
        at->word2 = entries.front().word2;
        entries.front() = *at;
        entries.erase(at);
    };
    const Layout layouts[] = {
        {"record right before the trailer", [&](auto& b) { named(b), record(b); }, true},
        {"another record follows", [&](auto& b) { record(b), named(b); }, false},
        {"no record yet", [&](auto& b) { named(b); }, false},
        {"the image data overlaps the record",
         [&](auto& b) {
             named(b), record(b);
             // Entry 0 now runs 300 bytes past the image data, over the records stored after it.
             b.entries()[0].length = kDataSize + 300;
         },
         false},
        {"another entry points into the record",
         [&](auto& b) {
             const uint32_t at = record(b);
             // A type-12 entry whose 258 bytes start 8 bytes into the record's data.
             b.addEntry({12, 0, 2, 1, at + 8, 258});
         },
         false},
        {"a record length other than 208",
         [&](auto& b) {
             named(b), record(b);
             // The record's entry now claims 200 bytes instead of 208.
             b.entries().back().length = 200;
         },
         false},
        {"a gap before the trailer",
         [&](auto& b) {
             named(b), record(b);
             // 8 bytes of data are added and their entry dropped, leaving unowned bytes between
             // the record and the trailer.
             b.add(99, 0, std::vector<uint8_t>(8, 0));
             b.entries().pop_back();
         },
         false},
        {"a long record read after it",
         [&](auto& b) {
             b.add(14, 1, unnamedLongRecordBytes(0x4949, 1, 1, {}, ByteOrder::Little));
             named(b), record(b);
             // Entries are 0 image data, 1 long record, 2 named, 3 record. The swap puts the short
             // record in slot 1 and the long one last, while the short record's data stays last in
             // the file.
             std::swap(b.entries()[1], b.entries()[3]);
         },
         true},
        {"entry 0 is the record, right before the trailer",
         [&](auto& b) { named(b), record(b), recordFirst(b); }, true},
        {"entry 0 is the record, another follows",
         [&](auto& b) { record(b), named(b), recordFirst(b); }, false},
        {"twenty entries, the record last",
         [&](auto& b) {
             // Entry 0, the named entry, 17 empty entries and the record fill all 20 slots.
             named(b);
             for (int i = 0; i < 17; ++i)
                 b.addEntry({12, 0, 2, 0, 0, 0});
             record(b);
         },
         true},
        {"twenty entries, no record",
         [&](auto& b) {
             // 20 slots are full and none holds a short record, so no entry can be added and the
             // write is refused.
             named(b);
             for (int i = 0; i < 18; ++i)
                 b.addEntry({12, 0, 2, 0, 0, 0});
         },
         false, false},
        {"twenty entries, entry 0 the record",
         [&](auto& b) {
             // 21 entries shrink to 20 once the record's entry replaces entry 0, and this layout
             // is refused too.
             named(b);
             for (int i = 0; i < 18; ++i)
                 b.addEntry({12, 0, 2, 0, 0, 0});
             record(b);
             recordFirst(b);
         },
         false, false},
    };
    for (const Layout& layout : layouts) {
        // Each layout runs with each of the three coding kinds a write accepts.
        for (uint16_t kind : {2, 5, 262}) {
            TrailerImageBuilder b(kDataSize, kind);
            layout.build(b);
            const std::vector<uint8_t> old = b.bytes();
            store(old);
            const auto where = std::string(layout.name) + ", kind " + std::to_string(kind);
            ASSERT_EQ(session("RLC", 1)->write(written(700)), layout.writes ? 1 : 0) << where;
            const std::vector<uint8_t> now = readBytesFile(image_);
            if (!layout.writes) {
                EXPECT_EQ(now, old) << where;
                continue;
            }
            ASSERT_EQ(now.size(), old.size() + (layout.inPlace ? 0 : 552)) << where;
            const size_t unchanged = layout.inPlace ? old.size() - 552 : old.size();
            EXPECT_TRUE(
                std::equal(old.begin(), old.begin() + static_cast<long>(unchanged), now.begin()))
                << where << ": bytes before the record";
            // Returns entry 0's 16 bytes, which start at trailer byte 24.
            const auto entry0 = [](const std::vector<uint8_t>& file) {
                const auto at = file.end() - 344 + 24;
                return std::vector<uint8_t>(at, at + 16);
            };
            EXPECT_EQ(entry0(now), entry0(old)) << where << ": entry 0";

            CorrelationRecord back = wanted();
            ASSERT_EQ(read("RLC", back), 1) << where;
            EXPECT_EQ(back.originX, 700) << where;
            EXPECT_EQ(back.displayValue, 300) << where;
            CorrelationRecord kept = wanted("kept");
            kept.originX = 42;
            ASSERT_EQ(read("RLC", kept), 1) << where;
            // That layout adds no named record, so the preset 42 must survive the read that finds
            // no match.
            const bool hasNamed =
                layout.name != std::string("another entry points into the record");
            EXPECT_EQ(kept.originX, hasNamed ? 5 : 42) << where;
            // A second write patches the first one in place.
            ASSERT_EQ(session("RLC", 1)->write(written(800)), 1) << where;
            EXPECT_EQ(readBytesFile(image_).size(), now.size()) << where;
            back = wanted();
            ASSERT_EQ(read("RLC", back), 1) << where;
            EXPECT_EQ(back.originX, 800) << where;
        }
    }
}

// At every moment of a write the file reads as before or as written.
// Killed wherever the write makes a file grow (a file-size limit that the
// process dies at), or meeting a full disk there, a write leaves the old
// bytes exactly, no temporary file, and the old georeference; let through,
// it leaves the new one. Both ways of writing: the record patched before the
// trailer, and a record and trailer added at the end.
TEST_F(TrailerTest, AnInterruptedWriteLeavesTheOldFileExactly) {
    using namespace write_faults;
    for (const bool inPlace : {true, false}) {
        TrailerImageBuilder b(kDataSize);
        b.add(2, 1, unnamedShort(placement(1000, 2000, 3)));
        if (!inPlace)
            b.add(4, 1, shortBodyBytes(placement(5, 5, 5, "kept"), ByteOrder::Little));
        const std::vector<uint8_t> old = b.bytes();
        // An append grows the file by 552 bytes, while a patch keeps its size.
        const uint64_t newSize = old.size() + (inPlace ? 0 : 552);
        std::vector<uint64_t> limits;
        // Limits every 64 bytes, from 0 up to just below the new size, so even an in-place write
        // is cut off at each of them.
        for (uint64_t limit = 0; limit < newSize; limit += 64)
            limits.push_back(limit);
        // Limits around the old end of file, the start of the last 552 bytes, 208 bytes into an
        // append and its last byte. Values not below newSize would let the write through and are
        // skipped.
        for (uint64_t near : {old.size() - 552, old.size() - 1, old.size(), old.size() + 1,
                              old.size() + 208, old.size() + 551})
            if (near < newSize)
                limits.push_back(near);
        for (const uint64_t limit : limits) {
            for (const AtLimit at : {AtLimit::Die, AtLimit::Fail}) {
                const std::string where = std::string(inPlace ? "in place" : "appended") +
                                          ", limit " + std::to_string(limit) +
                                          (at == AtLimit::Die ? ", killed" : ", disk full");
                store(old);
                // The write runs under the file-size limit in a process that SIGXFSZ can kill.
                // ChildEnd reports either that signal or the value the call returned.
                const ChildEnd end = withFileSizeLimit(
                    limit, at, [&] { return session("RLC", 1)->write(written(700)) == 1; });
                if (at == AtLimit::Die)
                    EXPECT_TRUE(end.killedBy(SIGXFSZ)) << where;
                else
                    EXPECT_TRUE(end.returned(false)) << where << ": the failure is reported";
                ASSERT_EQ(readBytesFile(image_), old) << where;
                // Only image.rlc may remain in the folder after an interrupted write.
                ASSERT_EQ(folder_.entryCount(), 1u) << where << ": a temporary file stays";
                CorrelationRecord back = wanted();
                ASSERT_EQ(read("RLC", back), 1) << where;
                EXPECT_EQ(back.originX, 1000) << where;
                EXPECT_EQ(back.originY, 2000) << where;
            }
        }
        // With the limit exactly at the new size, the write completes and returns true.
        store(old);
        const ChildEnd end = withFileSizeLimit(
            newSize, AtLimit::Die, [&] { return session("RLC", 1)->write(written(700)) == 1; });
        EXPECT_TRUE(end.returned(true));
        EXPECT_EQ(readBytesFile(image_).size(), newSize);
        CorrelationRecord back = wanted();
        ASSERT_EQ(read("RLC", back), 1);
        EXPECT_EQ(back.originX, 700);
    }
}

// A file reached through a symbolic link is written where the link points;
// the link stays.
TEST_F(TrailerTest, AWriteThroughALinkChangesTheLinkedFile) {
    TrailerImageBuilder b(kDataSize);
    b.add(2, 1, unnamedShort(placement(1000, 2000, 3)));
    const std::string real = folder_.path("real.rlc");
    writeBytesFile(real, b.bytes());
    // The link's target is relative, so it resolves against the folder the link sits in.
    ASSERT_EQ(::symlink("real.rlc", image_.c_str()), 0);
    ASSERT_EQ(session("RLC", 1)->write(written(700)), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(image_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    CorrelationRecord back = wanted();
    ASSERT_EQ(read("RLC", back), 1);
    EXPECT_EQ(back.originX, 700);
    // The folder holds the link and the real file, and nothing else.
    EXPECT_EQ(folder_.entryCount(), 2u);
}

// The written trailer and record byte for byte: the words 0x4949, 0xFFFF
// and 2, entry 0 as it was, and the record's entry {2, 0, 2, 1, offset, 208}
// whatever words the old entry held; then the 208-byte record.
TEST_F(TrailerTest, GoldenBytesOfAWrittenTrailer) {
    // Coding kind 262 in entry 0 must appear unchanged in the written trailer.
    TrailerImageBuilder b(kDataSize, 262);
    const uint32_t recordAt = b.add(2, 1, unnamedShort(placement(1, 2, 3)));
    // Odd words in the old record entry that the written entry must not carry over.
    b.entries()[1].word2 = 9;
    b.entries()[1].word3 = 7;
    b.entries()[1].items = 3;
    store(b.bytes());
    ASSERT_EQ(session("RLC", 1)->write(written(452000.5)), 1);
    const std::vector<uint8_t> now = readBytesFile(image_);
    // The file keeps its size, because the record was patched in place.
    ASSERT_EQ(now.size(), kDataSize + 208 + 344);

    ByteWriter trailer(ByteOrder::Little);
    trailer.zeros(8);
    for (uint8_t byte : {0x1A, 0x1A, 0x55, 0x64, 0x73, 0x82, 0x43, 0x4A})
        trailer.byte(byte);
    // The fourth word, 2, matches the two entries that follow.
    for (uint16_t word : {0x4949, 0xFFFF, 2, 2})
        trailer.word(word);
    // Entry 0: type 1, coding kind 262, offset 0 and length kDataSize.
    for (uint16_t word : {1, 262, 2, 0})
        trailer.word(word);
    trailer.longWord(0);
    trailer.longWord(kDataSize);
    for (uint16_t word : {2, 0, 2, 1})
        trailer.word(word);
    trailer.longWord(recordAt);
    trailer.longWord(208);
    // The record's entry, followed by 18 zeroed 16-byte entries that fill the rest of the 20
    // slots.
    trailer.zeros(18 * 16);
    EXPECT_EQ(std::vector<uint8_t>(now.end() - 344, now.end()), trailer.take());

    ShortBodyFields body;
    body.originX = 452000.5;
    body.originY = 5400000.25;
    body.scale = 1.5;
    body.resolution = 4;
    body.rotation = 12.5;
    // Rotation 12.5 needs no quarter turn, so index 2 is 0, and index 4 carries the display value
    // 300.
    body.words = {-1, 0, 0, 1, 300, 0};
    body.name = image_;
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + recordAt, now.end() - 344),
              unnamedShortRecordBytes(0x4D4D, 480, 640, body, ByteOrder::Little));
}

// Each case is a file or format whose write must return 0 and leave the file byte for byte as
// stored.
TEST_F(TrailerTest, RefusedWritesLeaveTheFile) {
    TrailerImageBuilder full(kDataSize);
    // Entry 0 plus 19 type-12 entries fill all 20 slots without a short record.
    for (int i = 0; i < 19; ++i)
        full.add(12, 0, {});
    TrailerImageBuilder kind3(kDataSize, 3);
    kind3.add(2, 1, unnamedShort(placement(1, 2, 3)));
    TrailerImageBuilder good(kDataSize);
    good.add(2, 1, unnamedShort(placement(1, 2, 3)));
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* format;
    } cases[] = {
        {"no trailer", std::vector<uint8_t>(4000, 9), "RLC"},
        {"shorter than a trailer", std::vector<uint8_t>(300, 9), "RLC"},
        {"twenty entries, none a short record", full.bytes(), "RLC"},
        {"unknown coding kind", kind3.bytes(), "RLC"},
        {"a QDS image", good.bytes(), "QDS"},
        {"a TIFF image", good.bytes(), "TIFF"},
    };
    for (const auto& c : cases) {
        store(c.bytes);
        EXPECT_EQ(session(c.format, 1)->write(written(1)), 0) << c.name;
        EXPECT_EQ(readBytesFile(image_), c.bytes) << c.name;
    }
}

TEST_F(TrailerTest, RightAnglesAndLongPathsRoundTrip) {
    TrailerImageBuilder b(kDataSize);
    b.add(2, 1, unnamedShort(placement(1, 2, 3)));
    // A folder name of 150 characters makes the image path longer than the 144-byte name field.
    TempFolder deep("corr_trailer_" + std::string(150, 'd'));
    image_ = deep.path("image.rlc");
    ASSERT_GE(image_.size(), 144u);
    for (double rotation : {0.0, 90.0, 180.0, 270.0}) {
        store(b.bytes());
        const CorrelationRecord record = written(452000.5, rotation);
        ASSERT_EQ(session("RLC", 1)->write(record), 1);
        CorrelationRecord back = wanted();
        back.width = record.width;
        back.height = record.height;
        ASSERT_EQ(read("RLC", back), 1);
        // Origins are compared within 1e-9 and rotations exactly, at each right angle.
        EXPECT_NEAR(back.originX, record.originX, 1e-9) << rotation;
        EXPECT_NEAR(back.originY, record.originY, 1e-9) << rotation;
        EXPECT_EQ(back.rotation, rotation);
    }
    const std::vector<uint8_t> now = readBytesFile(image_);
    // The name field is the last 144 bytes of the record, right before the trailer, and holds the
    // path's first 144 characters.
    const size_t nameAt = now.size() - 344 - 144;
    EXPECT_EQ(std::string(now.begin() + static_cast<long>(nameAt), now.end() - 344),
              image_.substr(0, 144));
}

TEST_F(TrailerTest, WriteLimited) {
    TrailerImageBuilder b(kDataSize);
    // A trailer with only entry 0 and no record.
    store(b.bytes());
    auto s = session("RLC");
    const auto limited = [&](auto change) {
        CorrelationRecord record = written(1);
        change(record);
        // Passing CorrelationWriteLimited to set() makes it answer 0 or 1 for the given record.
        return s->set(CorrelationWriteLimited, &record);
    };
    EXPECT_EQ(limited([](CorrelationRecord&) {}), 0);
    EXPECT_EQ(limited([&](CorrelationRecord& r) { r.entryName = image_; }), 0);
    // An RLC image's own file answers 0 whatever the record holds.
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.entryName = "named"; }), 0);
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.pixelsPerUnitY = 2; }), 0);
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.scaleY = 2; }), 0);
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.groundUnits = 3; }), 0);
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.colourFlag = 1; }), 0);
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.contrastPercent = 10; }), 0);
    const CorrelationRecord plain = written(1);
    // A QDS session answers 1 for the same plain record.
    EXPECT_EQ(session("QDS")->set(CorrelationWriteLimited, &plain), 1);
}

} // namespace
