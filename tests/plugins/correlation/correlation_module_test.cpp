/*
 * Exercises the product correlation module through its exported analyzer and reader. It covers the
 * identity strings, the attribute protocol, how companion files beside an image become the list of
 * placement sources, and how placements are read, written and refused. Most tests drive the reader
 * through CorrelationSession. Its setFormat, setPath and sources calls move the reader from fresh
 * to format-only to ready, and a record read is refused until sources has run. Each test gets a
 * temporary folder holding only image.tif, so entryCount checks can count what a write left
 * behind. The failure tests use fork and file-size limits to prove that an interrupted write keeps
 * the old file.
 */
#include "correlation_session.h"
#include "file_bytes.h"
#include "module_symbols.h"
#include "px_attributes.h"
#include "text_fixtures.h"
#include "write_faults.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using correlation_test::tabFileText;
using correlation_test::worldFileText;

// The six source names the analyzer appends, in this order, after whatever the caller's list
// already holds.
const CorrelationNameList kAllSources = {"Image File",       "Resource File", "World File",
                                         "MapInfo Tab File", "ECW Format",    "MrSID Format"};
// Three control points for the TAB fixtures. The two-point case uses only the first two.
const std::vector<correlation_test::TabPoint> kTabCorners = {
    {1000, 2000, 0, 0}, {1100, 2000, 100, 0}, {1000, 1900, 0, 100}};

class CorrelationModuleTest : public ::testing::Test {
protected:
    // Every fixture test's image_ is this one file, and its bytes after the magic are not real
    // image data.
    void SetUp() override {
        ASSERT_TRUE(module_.ready()) << module_.error();
        image_ = folder_.path("image.tif");
        writeFileBytes(image_, "II*\0 not really pixels");
    }
    std::unique_ptr<CorrelationSession> session(const char* format = "TIFF",
                                                const std::string& image = {}) {
        // An empty image argument selects image_, so a test needs to pass a path only to use
        // another file.
        return preparedSession(module_.analyzer(), image.empty() ? image_ : image, format);
    }
    // Width and height default to 100 by 50, the size the world-file read test's numbers are
    // derived from.
    static CorrelationRecord recordFor(const char* source, uint32_t width = 100,
                                       uint32_t height = 50) {
        return recordRequest(source, width, height);
    }

    CorrelationModule module_;
    TempFolder folder_{"corr_module"};
    std::string image_;
};

TEST(CorrelationModuleBuild, ExportsOnlyItsEntryPoints) {
    EXPECT_EQ(definedDynamicSymbols(productModulePath("qvcorrw")),
              (std::set<std::string>{"moduleIdentify", "newPxFileAnalyzer"}));
}

TEST_F(CorrelationModuleTest, ModuleAndAnalyzerIdentity) {
    EXPECT_STREQ(module_.identify()(0), "PX Image File Service");
    // The second kind string differs from the reader-only test module's, since this module also
    // writes.
    EXPECT_STREQ(module_.identify()(1), "PX Image File Reader/Writer");
    EXPECT_EQ(module_.identify()(2), nullptr);
    EXPECT_EQ(module_.identify()(-1), nullptr);

    PxFileAnalyzer& analyzer = module_.analyzer();
    EXPECT_STREQ(analyzer.formatName(), "Correlation");
    EXPECT_STREQ(analyzer.vendorName(), "Halvorsk");
    EXPECT_STREQ(analyzer.description(), "Image Correlation");
    ASSERT_NE(analyzer.extensions(), nullptr);
    // The extension list exists but is empty, because its first entry is already the null
    // terminator.
    EXPECT_EQ(analyzer.extensions()[0], nullptr);
    ASSERT_NE(analyzer.legalNotice(), nullptr);
    EXPECT_GT(std::strlen(analyzer.legalNotice()), 0u);

    // Claimed by name only: the stream is never read, and may be null.
    FilePxStream stream(image_);
    EXPECT_EQ(analyzer.identify(&stream, "Correlation"), 2);
    EXPECT_EQ(analyzer.identify(nullptr, "Correlation"), 2);
    // A case change, a trailing space, a prefix, another format and an empty string are all
    // refused, so the match is exact and case-sensitive.
    for (const char* name : {"correlation", "Correlation ", "Correl", "TIFF", ""})
        EXPECT_EQ(analyzer.identify(&stream, name), 0) << name;
    // A null name is refused even though a null stream is accepted along with the right name.
    EXPECT_EQ(analyzer.identify(nullptr, nullptr), 0);
}

TEST_F(CorrelationModuleTest, AnalyzerListsAllSixSourcesAfterTheCallersOwn) {
    CorrelationNameList names = {"mine"};
    PxAttributeValue slot = correlationSlot(&names);
    ASSERT_EQ(module_.analyzer().getAttribute(CorrelationSourceList, &slot), 1);
    CorrelationNameList expected = {"mine"};
    // The caller's own entry stays first, which shows that the analyzer appends rather than
    // replaces.
    expected.insert(expected.end(), kAllSources.begin(), kAllSources.end());
    EXPECT_EQ(names, expected);
    // The analyzer itself answers only the source list. Record data and a null slot are both
    // refused.
    EXPECT_EQ(module_.analyzer().getAttribute(CorrelationRecordData, &slot), 0);
    EXPECT_EQ(module_.analyzer().getAttribute(CorrelationSourceList, nullptr), 0);
}

TEST_F(CorrelationModuleTest, ReaderBasics) {
    CorrelationSession s(module_.analyzer(), image_);
    ASSERT_TRUE(s.opened());
    uint8_t tile[16];
    // Tiles always come back as 0, since this module places images rather than decoding them.
    EXPECT_EQ(s.reader().readTile(0, tile), 0);
    EXPECT_EQ(s.reader().extra11(0, nullptr), 1);
    s.reader().close();
    CorrelationSession missing(module_.analyzer(), folder_.path("missing.tif"));
    EXPECT_FALSE(missing.opened());
    // Mode 1 opens a session for writing on the same image, and that also succeeds.
    CorrelationSession writer(module_.analyzer(), image_, 1);
    EXPECT_TRUE(writer.opened());
}

// Every code on both sides, in three states of the object, through the
// module's exports: the answer, and the slot left alone where refused.
TEST_F(CorrelationModuleTest, ProtocolTable) {
    // This world file makes "World File" the only source found in the Ready state.
    writeFileBytes(folder_.path("image.tfw"), worldFileText(2, 0, 0, -2, 1, 99));
    // Fresh has nothing set, FormatOnly has had setFormat("TIFF"), and Ready also has the path and
    // a completed source-list query.
    enum State { Fresh, FormatOnly, Ready };
    enum Side { Get, Set };
    // The payload picks what the slot points at. For Nothing the slot stays value-initialised,
    // which is why setting the format with it is refused.
    enum Payload { FormatText, NameList, WorldRecord, PathText, WorldName, Integer, Nothing };
    const struct {
        int id;
        Side side;
        State state;
        Payload payload;
        // The rows show which state each code needs: the source list needs a format, record data
        // needs Ready, and the target file needs an image path. Write-limited answers 0 in every
        // row.
        int expected;
    } rows[] = {
        {CorrelationImageFormat, Get, Fresh, FormatText, 1},
        {CorrelationImageFormat, Set, Fresh, FormatText, 1},
        {CorrelationImageFormat, Set, Fresh, Nothing, 0},
        {CorrelationSourceList, Get, Fresh, Nothing, 0},
        {CorrelationSourceList, Get, FormatOnly, Nothing, 1},
        {CorrelationSourceList, Set, Fresh, NameList, 0},
        {CorrelationSourceList, Set, FormatOnly, NameList, 1},
        {CorrelationRecordData, Get, Fresh, WorldRecord, 0},
        {CorrelationRecordData, Get, Ready, WorldRecord, 1},
        {CorrelationRecordData, Set, Fresh, WorldRecord, 0},
        {CorrelationRecordData, Set, Ready, WorldRecord, 1},
        {CorrelationImagePath, Get, Fresh, PathText, 1},
        {CorrelationImagePath, Set, Fresh, PathText, 1},
        {CorrelationTargetFile, Get, Ready, WorldName, 0},
        {CorrelationTargetFile, Set, Fresh, WorldName, 0}, // no image path yet
        {CorrelationTargetFile, Set, Ready, WorldName, 1},
        {CorrelationEntryNames, Get, Fresh, NameList, 0},
        {CorrelationEntryNames, Get, FormatOnly, NameList, 1},
        {CorrelationEntryNames, Set, Ready, NameList, 0},
        {CorrelationWriteLimited, Get, Ready, WorldRecord, 0},
        {CorrelationWriteLimited, Set, Fresh, WorldRecord, 0},
        {CorrelationWriteLimited, Set, Ready, WorldRecord, 0},
        {ImageWidth, Set, Fresh, Integer, 1},
        {ImageLength, Set, Fresh, Integer, 1},
        {ImageWidth, Get, Ready, Integer, 0},
        {12345, Get, Ready, PathText, 0},
        {65007, Set, Ready, PathText, 0},
        {64999, Get, Ready, PathText, 0},
    };
    for (const auto& row : rows) {
        const std::string where = std::to_string(row.id) + (row.side == Get ? " get" : " set") +
                                  " in state " + std::to_string(row.state);
        // A new session per row keeps one row's accepted set from changing the state seen by the
        // next.
        CorrelationSession s(module_.analyzer(), image_);
        ASSERT_TRUE(s.opened());
        if (row.state != Fresh) {
            ASSERT_EQ(s.setFormat("TIFF"), 1);
        }
        if (row.state == Ready) {
            ASSERT_EQ(s.setPath(image_), 1);
            // Ready must include the sources call, because a record read is refused until the
            // source list has been queried.
            ASSERT_EQ(s.sources(), (CorrelationNameList{"World File"}));
        }
        // The payload objects are locals that outlive the call, so pointers placed in the slot
        // stay valid while the reader uses them.
        CorrelationNameList names;
        CorrelationRecord record = recordFor("World File");
        std::string path = image_;
        std::string worldName = "World File";
        names.push_back("World File");
        PxAttributeValue slot{};
        switch (row.payload) {
        case FormatText:
            slot.pointer = "TIFF";
            break;
        case NameList:
            slot.pointer = &names;
            break;
        case WorldRecord:
            slot.pointer = &record;
            break;
        case PathText:
            slot.pointer = &path;
            break;
        case WorldName:
            slot.pointer = &worldName;
            break;
        case Integer:
            slot.integer = 640;
            break;
        case Nothing:
            break;
        }
        PxAttributeValue before;
        // The slot is copied byte for byte so that memcmp can compare every byte of the value, not
        // just the member that was set.
        std::memcpy(&before, &slot, sizeof slot);
        const int result = row.side == Get ? s.reader().getAttribute(row.id, &slot)
                                           : s.reader().setAttribute(row.id, &slot);
        EXPECT_EQ(result, row.expected) << where;
        // Only a refusal must leave the slot unchanged, because an accepted get or set may rewrite
        // it.
        if (result == 0) {
            EXPECT_EQ(std::memcmp(&before, &slot, sizeof slot), 0) << where;
        }
        // A null slot is refused on both sides for every id, whatever state the row set up.
        EXPECT_EQ(s.reader().getAttribute(row.id, nullptr), 0) << where;
        EXPECT_EQ(s.reader().setAttribute(row.id, nullptr), 0) << where;
    }
}

// The format name picks which world-file extension is searched for, with ".wld" as the fallback.
// Both the extension and the format name match in any letter case. World files with too few lines,
// zero or unusable pixel sizes, or mirrored axes yield no source, and so does a TAB file that is
// not a raster table or has only two points.
TEST_F(CorrelationModuleTest, SourceListByCompanionFiles) {
    const struct {
        const char* name;
        const char* format;
        std::vector<std::pair<std::string, std::string>> files;
        CorrelationNameList expected;
    } cases[] = {
        {"nothing", "TIFF", {}, {}},
        {"JPEG with its world file",
         "JFIF",
         {{"image.jgw", worldFileText(1, 0, 0, -1, 0, 0)}},
         {"World File"}},
        {"JPEG with a TIFF's world file",
         "JFIF",
         {{"image.tfw", worldFileText(1, 0, 0, -1, 0, 0)}},
         {}},
        {"format name in lower case",
         "tiff",
         {{"image.tfw", worldFileText(1, 0, 0, -1, 0, 0)}},
         {"World File"}},
        {"upper-case extension",
         "TIFF",
         {{"image.TFW", worldFileText(1, 0, 0, -1, 0, 0)}},
         {"World File"}},
        {"only the .wld file",
         "TIFF",
         {{"image.wld", worldFileText(1, 0, 0, -1, 0, 0)}},
         {"World File"}},
        {"unknown format uses .wld",
         "XYZ",
         {{"image.WLD", worldFileText(1, 0, 0, -1, 0, 0)}},
         {"World File"}},
        {"five-line world file", "TIFF", {{"image.tfw", "1\n0\n0\n-1\n0\n"}}, {}},
        {"world file with decimal commas",
         "TIFF",
         {{"image.tfw", "0,5\n0\n0\n-0,5\n1000,25\n2000,75\n"}},
         {"World File"}},
        {"world file whose scale terms are all 0",
         "TIFF",
         {{"image.tfw", worldFileText(0, 0, 0, 0, 1000, 2000)}},
         {}},
        {"world file with a pixel size whose inverse is infinite",
         "TIFF",
         {{"image.tfw", "1e-320\n0\n0\n-1\n1000\n2000\n"}},
         {}},
        // Pixel sizes and a rotation cannot hold a mirrored image: placed
        // as one, it would lie a whole image height or width away.
        {"world file whose rows run north",
         "TIFF",
         {{"image.tfw", worldFileText(1, 0, 0, 1, 1000, 2000)}},
         {}},
        {"world file whose columns run west",
         "TIFF",
         {{"image.tfw", worldFileText(-1, 0, 0, -1, 1000, 2000)}},
         {}},
        {"world and TAB files",
         "TIFF",
         {{"image.tfw", worldFileText(1, 0, 0, -1, 0, 0)}, {"image.tab", tabFileText(kTabCorners)}},
         {"World File", "MapInfo Tab File"}},
        {"TAB in upper case",
         "PNG",
         {{"image.TAB", tabFileText(kTabCorners)}},
         {"MapInfo Tab File"}},
        {"TAB of a vector table", "TIFF", {{"image.tab", tabFileText(kTabCorners, "NATIVE")}}, {}},
        {"TAB with two points",
         "TIFF",
         {{"image.tab", tabFileText({kTabCorners[0], kTabCorners[1]})}},
         {}},
        {"an RLC without a trailer", "RLC", {}, {}},
    };
    // Each case gets a new folder and its own image, so companion files from one case never reach
    // the next.
    for (const auto& c : cases) {
        TempFolder folder("corr_sources");
        const std::string image = folder.path("image.tif");
        writeFileBytes(image, "pixels");
        for (const auto& [name, text] : c.files)
            writeFileBytes(folder.path(name), text);
        auto s = session(c.format, image);
        EXPECT_EQ(s->sources(), c.expected) << c.name;
    }
}

TEST_F(CorrelationModuleTest, SourceListGrowsAndIsTheObjectsOwn) {
    writeFileBytes(folder_.path("image.tfw"), worldFileText(1, 0, 0, -1, 0, 0));
    // Two gets on one reader append twice to a list the reader owns. The second answer therefore
    // holds "World File" twice and is the same object as the first.
    auto s = session();
    PxAttributeValue first{}, second{};
    ASSERT_EQ(s->reader().getAttribute(CorrelationSourceList, &first), 1);
    ASSERT_EQ(s->reader().getAttribute(CorrelationSourceList, &second), 1);
    EXPECT_EQ(first.pointer, second.pointer);
    EXPECT_EQ(*static_cast<const CorrelationNameList*>(first.pointer),
              (CorrelationNameList{"World File", "World File"}));
}

// The writable sources for each format are appended after the caller's entries. "Image File"
// appears only for the exact name "RLC", so this check is case-sensitive, unlike the world-file
// lookup.
TEST_F(CorrelationModuleTest, WritableSourcesAreAppended) {
    const struct {
        const char* format;
        CorrelationNameList expected;
    } cases[] = {
        {"TIFF", {"mine", "Resource File", "World File"}},
        {"RLC", {"mine", "Image File", "Resource File", "World File"}},
        {"rlc", {"mine", "Resource File", "World File"}},
        {"QDS", {"mine", "Resource File", "World File"}},
        {"JFIF", {"mine", "Resource File", "World File"}},
    };
    for (const auto& c : cases) {
        auto s = session(c.format);
        CorrelationNameList names = {"mine"};
        ASSERT_EQ(s->set(CorrelationSourceList, &names), 1);
        EXPECT_EQ(names, c.expected) << c.format;
    }
}

TEST_F(CorrelationModuleTest, ReadsAWorldFileKeepingTheCallersOtherFields) {
    // Pixel size 2 with top-left pixel centre (1001, 2099) gives 0.5 pixels per unit and originX =
    // 1001 - 1 = 1000. It gives originY = 2099 + 1 - 50 * 2 = 2000, the bottom edge of the 50-row
    // image.
    writeFileBytes(folder_.path("image.tfw"), worldFileText(2, 0, 0, -2, 1001, 2099));
    auto s = session();
    ASSERT_EQ(s->sources(), (CorrelationNameList{"World File"}));
    CorrelationRecord record = recordFor("World File", 100, 50);
    record.imageKind = 7;
    record.displayValue = 12;
    record.clipCount = 5;
    record.groundUnits = 3;
    record.scaleX = 9;
    ASSERT_EQ(s->read(record), 1);
    EXPECT_EQ(record.pixelsPerUnitX, 0.5);
    EXPECT_EQ(record.pixelsPerUnitY, 0.5);
    EXPECT_EQ(record.originX, 1000);
    EXPECT_EQ(record.originY, 2099 + 1 - 100);
    EXPECT_EQ(record.rotation, 0);
    // The read resets scaleX to 1 and groundUnits and clipCount to 0, while imageKind and
    // displayValue keep the caller's values.
    EXPECT_EQ(record.scaleX, 1);
    EXPECT_EQ(record.groundUnits, 0);
    EXPECT_EQ(record.clipCount, 0);
    EXPECT_EQ(record.imageKind, 7);
    EXPECT_EQ(record.displayValue, 12);

    // The source name is matched exactly, case included. A refused read leaves the caller's record
    // as it was, and originX stays 42.
    for (const char* other : {"world file", "Image File", "Resource File", "MapInfo Tab File",
                              "ECW Format", "MrSID Format", "Something"}) {
        CorrelationRecord refused = recordFor(other);
        refused.originX = 42;
        EXPECT_EQ(s->read(refused), 0) << other;
        EXPECT_EQ(refused.originX, 42) << other;
    }
}

TEST_F(CorrelationModuleTest, WorldFileReadNeedsTheSourceListFirst) {
    writeFileBytes(folder_.path("image.tfw"), worldFileText(1, 0, 0, -1, 0, 0));
    auto s = session();
    CorrelationRecord record = recordFor("World File");
    // The world file is on disk, but without a prior sources call the read is refused.
    EXPECT_EQ(s->read(record), 0);
}

TEST_F(CorrelationModuleTest, ReadsATabFile) {
    // The three corners lie 100 pixels and 100 ground units apart, which gives one pixel per unit.
    // The expected origin sits half a pixel off the first corner in X and at 1900.5 in Y for the
    // 100-row image.
    writeFileBytes(folder_.path("image.tab"), tabFileText(kTabCorners));
    auto s = session("TIFF");
    ASSERT_EQ(s->sources(), (CorrelationNameList{"MapInfo Tab File"}));
    CorrelationRecord record = recordFor("MapInfo Tab File", 100, 100);
    ASSERT_EQ(s->read(record), 1);
    EXPECT_EQ(record.originX, 999.5);
    EXPECT_EQ(record.originY, 1900.5);
    EXPECT_EQ(record.pixelsPerUnitX, 1);
    EXPECT_EQ(record.pixelsPerUnitY, 1);
}

TEST_F(CorrelationModuleTest, EntryNames) {
    auto s = session();
    const struct {
        CorrelationNameList names;
        int expected;
    } cases[] = {
        {{"World File", "left over"}, 1},
        {{"Image File"}, 1},
        {{"MapInfo Tab File"}, 1},
        {{"Unknown"}, 1},
        {{}, 0},
        // No resource file was found, so there is none to read.
        {{"Resource File"}, 0},
    };
    // Every get empties the caller's list. The answer is 0 only for an empty list or for "Resource
    // File", because no resource file exists here.
    for (const auto& c : cases) {
        CorrelationNameList names = c.names;
        EXPECT_EQ(s->get(CorrelationEntryNames, &names), c.expected);
        EXPECT_TRUE(names.empty());
    }
}

TEST_F(CorrelationModuleTest, TargetFiles) {
    writeFileBytes(folder_.path("image.wld"), worldFileText(1, 0, 0, -1, 0, 0));
    auto s = session();
    const struct {
        std::string source;
        int expected;
        std::string target;
    } cases[] = {
        {"World File", 1, folder_.path("image.tfw")}, // not the .wld file that is read
        {"Image File", 1, image_},
        {"Resource File", 1, folder_.path("image.res")},
        {"MapInfo Tab File", 0, "MapInfo Tab File"},
        {"ECW Format", 0, "ECW Format"},
        {"world file", 0, "world file"},
    };
    // An accepted set replaces the caller's string with the path a write would use, and a refused
    // set leaves the string as given. For a TIFF the world-file target is .tfw even though only
    // image.wld exists.
    for (const auto& c : cases) {
        std::string name = c.source;
        EXPECT_EQ(s->set(CorrelationTargetFile, &name), c.expected) << c.source;
        EXPECT_EQ(name, c.target) << c.source;
    }
    // Once a world file spelled image.TFW exists, the target follows that spelling instead of the
    // lower-case default.
    writeFileBytes(folder_.path("image.TFW"), worldFileText(1, 0, 0, -1, 0, 0));
    std::string name = "World File";
    ASSERT_EQ(s->set(CorrelationTargetFile, &name), 1);
    EXPECT_EQ(name, folder_.path("image.TFW"));
    // The format name is not needed: without one, ".wld" is the extension.
    CorrelationSession bare(module_.analyzer(), image_);
    ASSERT_EQ(bare.setPath(image_), 1);
    name = "World File";
    ASSERT_EQ(bare.set(CorrelationTargetFile, &name), 1);
    EXPECT_EQ(name, folder_.path("image.wld"));
}

// The world file of each image format: found under its own extension (and
// the other format's not), named as the target, and the ".wld" file for
// formats without one of their own.
TEST_F(CorrelationModuleTest, WorldFileExtensionOfEveryFormat) {
    // Lower-case format names map to the same extensions. ECW and unknown names fall back to
    // ".wld".
    const struct {
        const char* format;
        const char* extension;
    } cases[] = {
        {"BMP", ".bpw"},  {"CALS1", ".clw"}, {"FLIC", ".fiw"}, {"GeoSPOT", ".blw"},
        {"GIF", ".gfw"},  {"QD4", ".q4w"},   {"QDS", ".qsw"},  {"JFIF", ".jgw"},
        {"PCX", ".pxw"},  {"PICT", ".ptw"},  {"PNG", ".pgw"},  {"RLC", ".rcw"},
        {"TGA", ".taw"},  {"TIFF", ".tfw"},  {"ECW", ".wld"},  {"Unknown", ".wld"},
        {"pict", ".ptw"}, {"cals1", ".clw"},
    };
    for (const auto& c : cases) {
        // A fresh folder per format keeps the world file written for one case from being found by
        // the next.
        TempFolder folder("corr_extensions");
        const std::string image = folder.path("image.img");
        writeFileBytes(image, "pixels");
        const std::string world = folder.path(std::string("image") + c.extension);
        std::string name = "World File";
        // The target is named before any world file exists, so the name comes from the format
        // alone.
        ASSERT_EQ(session(c.format, image)->set(CorrelationTargetFile, &name), 1) << c.format;
        EXPECT_EQ(name, world) << c.format;

        writeFileBytes(world, worldFileText(1, 0, 0, -1, 0, 0));
        EXPECT_EQ(session(c.format, image)->sources(), CorrelationNameList{"World File"})
            << c.format;
        // Another format's world file is not this format's (".wld" aside,
        // which every format falls back to).
        if (std::string(c.extension) != ".wld") {
            // The comparison format must have an extension of its own, so GIF is used unless the
            // case is GIF itself, which uses PNG.
            const char* other = std::string(c.format) == "GIF" ? "PNG" : "GIF";
            EXPECT_EQ(session(other, image)->sources(), CorrelationNameList{})
                << c.format << " read as " << other;
        }
    }
}

// Only a TIFF's "Image File" and a short resource file of a named format answer 1, and every other
// combination answers 0. The final entryCount of 1, only image.tif, shows that these queries write
// nothing.
TEST_F(CorrelationModuleTest, WriteLimited) {
    auto s = session();
    auto rlc = session("RLC");
    // This session has a path but no format, and every case on it is refused.
    CorrelationSession noFormat(module_.analyzer(), image_);
    ASSERT_EQ(noFormat.setPath(image_), 1);
    // Builds the request record for a source and then applies the case's change to it.
    const auto with = [](const char* source, auto change) {
        CorrelationRecord record = recordFor(source);
        change(record);
        return record;
    };
    const auto same = [](CorrelationRecord&) {};
    const struct {
        const char* name;
        CorrelationSession* session;
        CorrelationRecord record;
        int expected;
    } cases[] = {
        {"plain placement", s.get(), with("World File", same), 0},
        {"rotated, scaled", s.get(),
         with("World File",
              [](auto& r) {
                  r.rotation = 30;
                  r.scaleX = 2;
                  r.pixelsPerUnitY = 3;
              }),
         0},
        // A world file answers 0 whatever the record holds.
        {"the image's own entry", s.get(),
         with("World File", [&](auto& r) { r.entryName = image_; }), 0},
        {"a named entry", s.get(), with("World File", [](auto& r) { r.entryName = "other"; }), 0},
        {"a colour", s.get(), with("World File", [](auto& r) { r.colourFlag = 1; }), 0},
        {"clip boundaries", s.get(), with("World File", [](auto& r) { r.clipCount = 2; }), 0},
        {"ground units", s.get(), with("World File", [](auto& r) { r.groundUnits = 3; }), 0},
        {"display value", s.get(), with("World File", [](auto& r) { r.displayValue = 100; }), 0},
        {"display percentages", s.get(), with("World File", [](auto& r) { r.fadePercent = 60; }),
         0},
        {"an origin the file cannot hold", s.get(),
         with("World File", [](auto& r) { r.originX = 1e22; }), 0},
        {"no pixel size", s.get(), with("World File", [](auto& r) { r.pixelsPerUnitX = 0; }), 0},
        {"image file of a TIFF", s.get(), with("Image File", same), 1},
        {"image file of an RLC", rlc.get(), with("Image File", same), 0},
        {"image file of an RLC, other units", rlc.get(),
         with("Image File", [](auto& r) { r.groundUnits = 6; }), 0},
        {"short resource file", s.get(), with("Resource File", same), 1},
        {"short resource file of an RLC", rlc.get(), with("Resource File", same), 1},
        {"full resource file", s.get(), with("Resource File", [](auto& r) { r.imageKind = 1; }), 0},
        {"full resource file, a colour", s.get(),
         with("Resource File",
              [](auto& r) {
                  r.imageKind = 1;
                  r.colourFlag = 1;
              }),
         0},
        {"TAB files", s.get(), with("MapInfo Tab File", same), 0},
        {"MrSID headers", s.get(), with("MrSID Format", same), 0},
        {"unknown source", s.get(), with("Elsewhere", same), 0},
        {"wrong letter case", s.get(), with("image file", same), 0},
        {"no format name", &noFormat, with("World File", same), 0},
        {"no format name, image file", &noFormat, with("Image File", same), 0},
        {"no format name, short resource file", &noFormat, with("Resource File", same), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.session->set(CorrelationWriteLimited, &c.record), c.expected) << c.name;
    EXPECT_EQ(folder_.entryCount(), 1u) << "nothing is written";
}

TEST_F(CorrelationModuleTest, WriteThenReadGivesThePlacementBack) {
    // Each rotation overwrites the same image.tfw from a new session, and the read on that session
    // must give the placement back within rounding.
    for (double rotation : {0.0, 30.0, 90.0, 180.0}) {
        auto s = session();
        CorrelationRecord written = recordFor("World File", 640, 480);
        written.originX = 452310.25;
        written.originY = 5411020.5;
        written.pixelsPerUnitX = 4;
        written.pixelsPerUnitY = 2;
        written.scaleX = 1;
        written.scaleY = 1;
        written.rotation = rotation;
        ASSERT_EQ(s->write(written), 1) << rotation;
        // The file size is the same for every rotation tried.
        EXPECT_EQ(readFileBytes(folder_.path("image.tfw")).size(), 228u);

        // The write recorded the file, so a read on the same object finds it.
        CorrelationRecord back = recordFor("World File", 640, 480);
        ASSERT_EQ(s->read(back), 1);
        EXPECT_NEAR(back.originX, written.originX, 1e-8) << rotation;
        EXPECT_NEAR(back.originY, written.originY, 1e-8) << rotation;
        EXPECT_NEAR(back.pixelsPerUnitX, 4, 1e-12) << rotation;
        EXPECT_NEAR(back.pixelsPerUnitY, 2, 1e-12) << rotation;
        EXPECT_NEAR(back.rotation, rotation, 1e-11) << rotation;
    }
    // Only image.tif and image.tfw remain after all four writes.
    EXPECT_EQ(folder_.entryCount(), 2u) << "no temporary file is left";
}

// The world file the image has, in whatever letter case (its name's too),
// is the one rewritten: no second one is added beside it.
TEST_F(CorrelationModuleTest, RewriteGoesToTheExistingVariantAndKeepsPermissions) {
    // Each spelling is written, chmodded to 0640 and rewritten. The mode and an entry count of 2
    // show the existing file was replaced in place with no second variant added. Removing it
    // leaves the next spelling as the only one.
    for (const char* name : {"image.TFW", "IMAGE.TFW", "Image.tfw", "image.Tfw"}) {
        const std::string existing = folder_.path(name);
        writeFileBytes(existing, worldFileText(1, 0, 0, -1, 0, 0));
        ::chmod(existing.c_str(), 0640);
        auto s = session();
        CorrelationRecord record = recordFor("World File");
        record.originX = 10;
        ASSERT_EQ(s->write(record), 1) << name;
        // For an origin of 10 the test expects the text 10.50000000000000 in the file.
        EXPECT_NE(readFileBytes(existing).find("10.50000000000000"), std::string::npos) << name;
        struct stat st {};
        ASSERT_EQ(::stat(existing.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
        EXPECT_EQ(folder_.entryCount(), 2u) << name;
        std::filesystem::remove(existing);
    }
}

// An image opened through a symbolic link gets its world file and resource
// file beside the link, the path as given, where GDAL looks and which a
// catalogue stores; nothing is written beside the file it really is.
TEST_F(CorrelationModuleTest, WritesThroughALinkGoBesideTheLink) {
    ASSERT_EQ(::mkdir(folder_.path("real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder_.path("view").c_str(), 0755), 0);
    const std::string real = folder_.path("real/photo.tif");
    writeFileBytes(real, "II*\0 not really pixels");
    const std::string link = folder_.path("view/out.tif");
    // The relative link target is resolved from the view folder, so it reaches real/photo.tif.
    ASSERT_EQ(::symlink("../real/photo.tif", link.c_str()), 0);
    for (const char* source : {"World File", "Resource File"}) {
        CorrelationRecord record = recordFor(source);
        record.originX = 10;
        ASSERT_EQ(session("TIFF", link)->write(record), 1) << source;
    }
    EXPECT_NE(readFileBytes(folder_.path("view/out.tfw")).find("10.50000000000000"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_.path("view/out.res")));
    EXPECT_EQ(folder_.names("real"), std::vector<std::string>{"photo.tif"})
        << "a file was written beside the linked image";
    // Read through the link again, the placement written is found; the
    // linked image's own path has none.
    const auto reader = session("TIFF", link);
    // Through the link, both files written beside it are found, listed as "Resource File" before
    // "World File".
    EXPECT_EQ(reader->sources(), (CorrelationNameList{"Resource File", "World File"}));
    CorrelationRecord back = recordFor("World File");
    ASSERT_EQ(reader->read(back), 1);
    EXPECT_NEAR(back.originX, 10, 1e-6);
    // Opened by its real path, the image has no companion files at all.
    EXPECT_EQ(session("TIFF", real)->sources(), CorrelationNameList{});
}

TEST_F(CorrelationModuleTest, FailedWritesLeaveTheOldFile) {
    const std::string world = folder_.path("image.tfw");
    const std::string old = worldFileText(1, 0, 0, -1, 5, 5);
    writeFileBytes(world, old);
    auto s = session();
    CorrelationRecord huge = recordFor("World File");
    // An origin of -1e30 is refused, and the existing file is not touched.
    huge.originY = -1e30;
    EXPECT_EQ(s->write(huge), 0);
    EXPECT_EQ(readFileBytes(world), old);

    // The disk fills up during the write (file-size limit in a child).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child. The child therefore returns normally and reports the result.
        std::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes is less than a full world file, so the write cannot finish.
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child works on its forked copy of the session. _exit passes the write's result as
        // the exit status and skips atexit handlers and static destructors.
        _exit(s->write(recordFor("World File")));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report failure";
    EXPECT_EQ(readFileBytes(world), old);
    EXPECT_EQ(folder_.entryCount(), 2u) << "no temporary file is left";

    // A folder that cannot be written to.
    CorrelationSession gone(module_.analyzer(), image_);
    ASSERT_EQ(gone.setFormat("TIFF"), 1);
    // The path lies in a folder that does not exist, so no file can be created there.
    ASSERT_EQ(gone.setPath(folder_.path("missing/image.tif")), 1);
    EXPECT_EQ(gone.write(recordFor("World File")), 0);
}

// Killed where a file-size limit is reached in the middle of a write, the
// world-file and resource-file writers leave the old file as it was and
// no temporary file.
TEST_F(CorrelationModuleTest, AKilledWriteLeavesTheOldFileAndNothingElse) {
    // Covers the world file plus two resource-file record kinds, each written to its own file
    // name.
    const struct {
        const char* source;
        const char* file;
        int32_t imageKind;
    } cases[] = {
        {"World File", "image.tfw", 0},
        {"Resource File", "image.res", 1},
        {"Resource File", "image.res", 2},
    };
    for (const auto& c : cases) {
        const std::string path = folder_.path(c.file);
        auto s = session();
        CorrelationRecord record = recordFor(c.source);
        record.imageKind = c.imageKind;
        // The first write creates the file whose bytes the interrupted rewrite must preserve.
        ASSERT_EQ(s->write(record), 1) << c.source;
        const std::string old = readFileBytes(path);
        record.originX = 12345;
        // With AtLimit::Die the child is killed when it reaches the limit, which the check on the
        // next line confirms through SIGXFSZ.
        const write_faults::ChildEnd end = write_faults::withFileSizeLimit(
            100, write_faults::AtLimit::Die, [&] { return s->write(record) == 1; });
        EXPECT_TRUE(end.killedBy(SIGXFSZ)) << c.source << " " << c.imageKind;
        EXPECT_EQ(readFileBytes(path), old) << c.source << " " << c.imageKind;
        EXPECT_EQ(folder_.entryCount(), 2u) << c.source << ": a temporary file stays";
        // Both resource-file cases use image.res, so removing it lets each case start without an
        // existing file.
        std::remove(path.c_str());
    }
}

} // namespace
