/*
 * Tests how CRasterCatalogue reads and writes RIC files and how it writes SDL files. ReadCases
 * lists byte strings, each with the entries a read must give or a required failure; RicReadTest
 * runs them on a catalogue that already holds a stale entry and is marked modified. RicWriteTest
 * checks the exact bytes written, and checks that rejected, cut-short or killed saves leave the
 * old file and no temporary. Round-trip tests pass random lines and every byte value through Add,
 * WriteCatalogue and ReadCatalogue. GermanLocaleTest repeats a round trip under a global locale
 * whose decimal mark is a comma. The full-disk cases fork a child, so the file-size limit never
 * touches the test process.
 */
#include "file_bytes.h"
#include "raster_catalogue.h"
#include "temp_folder.h"
#include "write_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <locale>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One entry a read must produce, compared with GetStoredPath and GetBox.
struct ExpectedEntry {
    std::string path;
    CBoundingBox box;
};

struct ReadCase {
    std::string name;
    std::string bytes;
    bool ok;
    std::vector<ExpectedEntry> entries;
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
    return out << c.name;
}

// A path of more than 600 characters, used wherever reading, writing or a round trip must keep a
// long path whole.
const std::string kLongPath = "/maps/" + std::string(600, 'x') + ".tif";

std::vector<ReadCase> ReadCases() {
    // The box that "1,2,3,4" on a line reads as.
    const CBoundingBox box(1, 2, 3, 4);
    // The cases pin these rules. Lines end in CR LF or LF. A line beginning "//" with no comma is
    // a comment. Empty or blank lines fail. A quote, CR or NUL inside the path fails. Ctrl-Z ends
    // the file. A byte order mark is skipped only at the very start. "10,20,5,8" is stored as
    // (5,8,10,20). "1,5,2,5" is four numbers, not two decimals.
    return {
        {"EmptyFile", "", true, {}},
        {"OnlyComments", "// catalogue\r\n//another\n", true, {}},
        {"CommentsBetweenEntries",
         "\"a.tif\",1,2,3,4\r\n// note\r\n\"b.tif\",1,2,3,4\r\n",
         true,
         {{"a.tif", box}, {"b.tif", box}}},
        {"WriterForm",
         "\"/maps/a.tif\",100.000000,200.500000,300.000000,400.250000\r\n",
         true,
         {{"/maps/a.tif", {100, 200.5, 300, 400.25}}}},
        {"LfOnly",
         "\"a.tif\",1,2,3,4\n\"b.tif\",1,2,3,4\n",
         true,
         {{"a.tif", box}, {"b.tif", box}}},
        {"LastLineWithoutNewline",
         "\"a.tif\",1,2,3,4\r\n\"b.tif\",1,2,3,4",
         true,
         {{"a.tif", box}, {"b.tif", box}}},
        {"EmptyLineFails", "\"a.tif\",1,2,3,4\r\n\r\n\"b.tif\",1,2,3,4\r\n", false, {}},
        {"TrailingEmptyLineFails", "\"a.tif\",1,2,3,4\n\n", false, {}},
        {"BlankLineFails", "\"a.tif\",1,2,3,4\r\n   \t\r\n", false, {}},
        {"LineWithoutCommaFails", "\"a.tif\",1,2,3,4\r\nhello\r\n", false, {}},
        {"CommentWithCommaFails", "// a, b\r\n", false, {}},
        {"UnquotedPathIsTrimmed", "  /maps/a b.tif \t,1,2,3,4\n", true, {{"/maps/a b.tif", box}}},
        {"QuotedPathIsTrimmedInside", "\"  a.tif  \",1,2,3,4\n", true, {{"a.tif", box}}},
        {"BlanksBeforeTheQuote", "  \t\"a, b.tif\",1,2,3,4\n", true, {{"a, b.tif", box}}},
        {"BlanksAfterTheClosingQuote", "\"a.tif\" \t, 1,2,3,4\n", true, {{"a.tif", box}}},
        {"TextBetweenClosingQuoteAndCommaStays", "\"a.tif\"x,1,2,3,4\n", true, {{"a.tifx", box}}},
        {"LoneLeadingQuoteDropsOnlyIt", "\"abc.tif,1,2,3,4\n", true, {{"abc.tif", box}}},
        {"QuotedPathWithCommas",
         "\"/maps/north, east/a,b.tif\",1,2,3,4\r\n",
         true,
         {{"/maps/north, east/a,b.tif", box}}},
        {"QuotedPathWithCommasAndNumbers",
         "\"/maps/1,2,3,4/a.tif\",5,6,7,8\r\n",
         true,
         {{"/maps/1,2,3,4/a.tif", {5, 6, 7, 8}}}},
        {"QuoteAfterTheNumbersIsIgnored", "\"a.tif\",1,2,3,4\"\n", true, {{"a.tif", box}}},
        {"QuotedTextWithCommaAfterTheNumbers",
         "\"a.tif\",1,2,3,4,\"x,y\"\r\n\"b,c.tif\",5,6,7,8 \"note, more\"\r\n",
         true,
         {{"a.tif", box}, {"b,c.tif", {5, 6, 7, 8}}}},
        {"CtrlZEndsTheFile", "\"a.tif\",1,2,3,4\r\n\x1A", true, {{"a.tif", box}}},
        {"CtrlZEndsTheLastLine", "\"a.tif\",1,2,3,4\x1A", true, {{"a.tif", box}}},
        {"TextAfterCtrlZIsIgnored",
         "\"a.tif\",1,2,3,4\r\n\x1A\r\nnot a line\r\n",
         true,
         {{"a.tif", box}}},
        {"OnlyCtrlZ", "\x1A", true, {}},
        // Paths a RIC file cannot hold fail the read rather than give an
        // unsaveable catalogue.
        {"QuoteInsideTheQuotedPathFails", "\"say \"cheese\".tif\",1,2,3,4\n", false, {}},
        {"QuoteInsideAnUnquotedPathFails", "a\"b.tif,1,2,3,4\n", false, {}},
        {"CarriageReturnInsideThePathFails", "\"a\rb.tif\",1,2,3,4\r\n", false, {}},
        {"NulInsideThePathFails", std::string("\"a\0b.tif\",1,2,3,4\r\n", 19), false, {}},
        {"LongPath", "\"" + kLongPath + "\",1,2,3,4\r\n", true, {{kLongPath, box}}},
        {"SwappedCorners", "\"a.tif\",10,20,5,8\n", true, {{"a.tif", {5, 8, 10, 20}}}},
        {"BlanksAroundNumbersAndTrailingText",
         "a.tif, 1 ,\t2 , +3e0,4.0 junk, 9\r\n",
         true,
         {{"a.tif", box}}},
        {"NegativeAndExponentNumbers",
         "a.tif,-1.5e3,-.25,2.,1E-2\n",
         true,
         {{"a.tif", {-1500, -0.25, 2, 0.01}}}},
        {"ThreeNumbersFail", "\"a.tif\",1,2,3,4\n\"b.tif\",1,2,3\n", false, {}},
        {"MissingCommaBetweenNumbersFails", "\"a.tif\",1,2 3,4\n", false, {}},
        {"NotANumberFails", "\"a.tif\",1,2,nan,4\n", false, {}},
        {"InfinityFails", "\"a.tif\",1,2,inf,4\n", false, {}},
        {"OutOfRangeFails", "\"a.tif\",1,2,1e999,4\n", false, {}},
        {"LongDigitsTooLargeFail", "a.tif,1" + std::string(400, '0') + "e-5,2,3,4\n", false, {}},
        // As "%lf" reads them, numbers too small for a double are 0.
        {"TooSmallNumbersReadAsZero",
         "\"a.tif\",1e-400,-2e-324,1,0." + std::string(400, '0') + "1\n",
         true,
         {{"a.tif", {0, 0, 1, 0}}}},
        {"TinyExponentsReadAsZero",
         "a.tif,1,-1e-99999999999999999999,12345e-330,4\n",
         true,
         {{"a.tif", {0, 0, 1, 4}}}},
        {"SubnormalNumbersStay", "a.tif,0,0,1,4e-320\n", true, {{"a.tif", {0, 0, 1, 4e-320}}}},
        {"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF\"a.tif\",1,2,3,4\r\n", true, {{"a.tif", box}}},
        {"ByteOrderMarkBeforeAComment", "\xEF\xBB\xBF// note\r\n", true, {}},
        {"ByteOrderMarkAlone", "\xEF\xBB\xBF", true, {}},
        {"ByteOrderMarkAndAnEmptyLineFails", "\xEF\xBB\xBF\r\n", false, {}},
        {"ByteOrderMarkOnALaterLineFails",
         "\"a.tif\",1,2,3,4\r\n\xEF\xBB\xBF\"b.tif\",1,2,3,4\r\n",
         false,
         {}},
        {"DecimalCommaIsNotADecimalPoint", "\"a.tif\",1,5,2,5\n", true, {{"a.tif", {1, 5, 2, 5}}}},
    };
}

class RicReadTest : public ::testing::TestWithParam<ReadCase> {
protected:
    TempFolder folder_;
};

// Every read must drop the stale entry. On success the modified flag is left as it was; on failure
// it is cleared, so a failed read looks like a fresh, unmodified catalogue.
TEST_P(RicReadTest, ReadsTheLinesOrFailsLeavingAnEmptyUnmodifiedCatalogue) {
    const ReadCase& c = GetParam();
    CRasterCatalogue catalogue(folder_.write("case.ric", c.bytes));
    ASSERT_TRUE(
        catalogue.Add(std::make_unique<CRasterCatalogueEntry>("stale.tif", CBoundingBox())));
    catalogue.SetModified(true);

    ASSERT_EQ(catalogue.ReadCatalogue(), c.ok);
    // Success leaves the modified flag to the caller; failure clears it.
    EXPECT_EQ(catalogue.IsModified(), c.ok);
    ASSERT_EQ(catalogue.GetCount(), static_cast<int>(c.entries.size()));
    for (size_t i = 0; i < c.entries.size(); ++i) {
        const CRasterCatalogueEntry& entry = *catalogue.GetAt(static_cast<int>(i));
        EXPECT_EQ(entry.GetStoredPath(), c.entries[i].path);
        EXPECT_EQ(entry.GetBox(), c.entries[i].box);
        // A read entry carries only its stored path: the full path is empty and relative is false.
        EXPECT_EQ(entry.GetFullPath(), "");
        EXPECT_FALSE(entry.relative);
    }
}

// The case name becomes the test name, so each name must be a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(Lines, RicReadTest, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return info.param.name; });

TEST(RicRead, MissingFileFolderOrPathFails) {
    TempFolder folder;
    // A missing file, a folder and an empty path all fail and empty the catalogue, as bad bytes
    // do.
    for (const std::string& path : {folder.path("none.ric"), folder.path(), std::string()}) {
        CRasterCatalogue catalogue(path);
        ASSERT_TRUE(catalogue.Add(std::make_unique<CRasterCatalogueEntry>("a", CBoundingBox())));
        catalogue.SetModified(true);
        EXPECT_FALSE(catalogue.ReadCatalogue()) << path;
        EXPECT_EQ(catalogue.GetCount(), 0);
        EXPECT_FALSE(catalogue.IsModified());
    }
}

class RicWriteTest : public ::testing::Test {
protected:
    void Add(const std::string& path, CBoundingBox box) {
        ASSERT_TRUE(catalogue_.Add(std::make_unique<CRasterCatalogueEntry>(path, box)));
    }
    TempFolder folder_;
    CRasterCatalogue catalogue_;
};

TEST_F(RicWriteTest, WritesQuotedPathsSixDecimalsAndCrLf) {
    Add("/maps/a.tif", {1.5, -2.25, 1234567.125, 0});
    Add("../b,c.tif", {0.1, 0.2, 1e7, -0.0000004});
    const std::string path = folder_.path("out.ric");
    ASSERT_TRUE(catalogue_.WriteCatalogue(path));
    // Each path is quoted, each number has six decimals and every line ends in CR LF. -0.0000004
    // rounds to "-0.000000", keeping its sign.
    EXPECT_EQ(readFileBytes(path),
              "\"/maps/a.tif\",1.500000,-2.250000,1234567.125000,0.000000\r\n"
              "\"../b,c.tif\",0.100000,0.200000,10000000.000000,-0.000000\r\n");
    // Only out.ric is in the folder: no temporary file stays beside it.
    EXPECT_EQ(folder_.entryCount(), 1u);
}

TEST_F(RicWriteTest, NumbersMatchTheCLibrarysFixedNotation) {
    // The values sit at rounding and range edges. 0.0000005 and 0.0000015 lie near the
    // sixth-decimal rounding step, and DBL_MAX has a 309-digit integer part. DBL_MIN prints as
    // 0.000000, 2^53 + 1 cannot be held exactly by a double, and -0.0 keeps its sign. Each must
    // match what snprintf "%lf" gives.
    const double values[] = {0.0000005,     0.0000015, 2.5,     -123.4567895,       1.0 / 3,
                             1e300,         DBL_MAX,   DBL_MIN, 9007199254740993.0, -0.0,
                             123456.7890125};
    std::string expected;
    for (const double v : values) {
        Add("v", {v, v, v, v});
        // 400 bytes hold DBL_MAX in "%lf": 309 integer digits, the point and six decimals.
        char number[400];
        std::snprintf(number, sizeof number, "%lf", v);
        expected +=
            std::string("\"v\",") + number + "," + number + "," + number + "," + number + "\r\n";
    }
    const std::string path = folder_.path("numbers.ric");
    ASSERT_TRUE(catalogue_.WriteCatalogue(path));
    EXPECT_EQ(readFileBytes(path), expected);
}

TEST_F(RicWriteTest, EmptyCatalogueGivesAnEmptyFile) {
    const std::string path = folder_.path("empty.ric");
    ASSERT_TRUE(catalogue_.WriteCatalogue(path));
    EXPECT_EQ(readFileBytes(path), "");
}

TEST_F(RicWriteTest, UnwritableTargetsAndEntriesFailAndKeepTheOldFile) {
    Add("a.tif", {1, 2, 3, 4});
    // An empty path, a missing folder and a folder as the target must all fail.
    EXPECT_FALSE(catalogue_.WriteCatalogue(""));
    EXPECT_FALSE(catalogue_.WriteCatalogue(folder_.path("no/such/folder.ric")));
    EXPECT_FALSE(catalogue_.WriteCatalogue(folder_.path()));

    const std::string path = folder_.write("old.ric", "\"old.tif\",1,2,3,4\r\n");
    // A quote in a stored path cannot be written in RIC form, and the reader refuses NaN. So both
    // saves must fail, leaving old.ric byte for byte and no temporary beside it.
    catalogue_.GetAt(0)->SetStoredPath("say \"cheese\".tif");
    EXPECT_FALSE(catalogue_.WriteCatalogue(path));
    catalogue_.GetAt(0)->SetStoredPath("a.tif");
    catalogue_.GetAt(0)->SetBox({0, 0, std::numeric_limits<double>::quiet_NaN(), 1});
    EXPECT_FALSE(catalogue_.WriteCatalogue(path));
    EXPECT_EQ(readFileBytes(path), "\"old.tif\",1,2,3,4\r\n");
    EXPECT_EQ(folder_.entryCount(), 1u);
}

TEST_F(RicWriteTest, LargeFilesWithLinesAcrossReadChunksReadBack) {
    // Well over the reader's chunk size, with one line longer than a chunk.
    for (int i = 0; i < 12000; ++i)
        Add("/maps/" + std::string(static_cast<size_t>(i % 97), 'p') + std::to_string(i) + ".tif",
            {i * 0.5, -i * 0.25, i + 1.0, 7.0});
    ASSERT_TRUE(
        catalogue_.InsertAt(6000, std::make_unique<CRasterCatalogueEntry>(
                                      std::string(3 << 19, 'L'), CBoundingBox(1, 2, 3, 4))));
    const std::string path = folder_.path("large.ric");
    ASSERT_TRUE(catalogue_.WriteCatalogue(path));
    // Reading back must give the same entries in the same order, the long one in the middle
    // included.
    CRasterCatalogue read(path);
    ASSERT_TRUE(read.ReadCatalogue());
    ASSERT_EQ(read.GetCount(), catalogue_.GetCount());
    for (int i = 0; i < read.GetCount(); ++i) {
        ASSERT_EQ(read.GetAt(i)->GetStoredPath(), catalogue_.GetAt(i)->GetStoredPath()) << i;
        ASSERT_EQ(read.GetAt(i)->GetBox(), catalogue_.GetAt(i)->GetBox()) << i;
    }
}

// Lines made of the pieces that matter to the reader: quotes, commas,
// blanks, numbers, comment marks, line ends, Ctrl-Z and bytes a path cannot
// hold.
std::string RandomCatalogueBytes(std::mt19937& random) {
    // The quote and the comma are listed three times each, so they come up more often than the
    // other pieces. NUL, CR, Ctrl-Z and "nan" pieces push reads toward failure or an early end of
    // the file.
    static const std::vector<std::string> pieces = {"\"",
                                                    "\"",
                                                    "\"",
                                                    ",",
                                                    ",",
                                                    ",",
                                                    " ",
                                                    "\t",
                                                    "1",
                                                    "-2.5",
                                                    "+3e2",
                                                    ".5",
                                                    "1e999",
                                                    "nan",
                                                    "a.tif",
                                                    "/maps/b c",
                                                    "x",
                                                    "//",
                                                    "\\",
                                                    "\r",
                                                    "\x1A",
                                                    std::string(1, '\0'),
                                                    ",1,2,3,4",
                                                    "\",1,2,3,4",
                                                    "\" , 5 , 6 , 7 , 8 "};
    // Draws uniformly from 0 to count - 1; count must be at least 1.
    auto pick = [&](size_t count) {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random);
    };
    std::string bytes;
    // One to four lines per file.
    const size_t lines = 1 + pick(4);
    for (size_t line = 0; line < lines; ++line) {
        if (pick(2) == 0)
            // An entry line as a writer might have made it, then bent.
            bytes += std::string(pick(3), ' ') + "\"p" + std::to_string(line) + ".tif\",1,2,3,4";
        // Then 0 to 7 random pieces, after the entry or on their own.
        for (size_t n = pick(8); n > 0; --n)
            bytes += pieces[pick(pieces.size())];
        // Each line ends in CR LF or LF at random; a "\r" piece can still put a lone CR inside a
        // line.
        bytes += pick(2) == 0 ? "\r\n" : "\n";
    }
    return bytes;
}

TEST(RicRoundTrip, WhateverAReadAcceptsIsWrittenAndReadsBackEqual) {
    TempFolder folder;
    // A fixed seed makes the 1000 inputs the same on every run, so a failure repeats.
    std::mt19937 random(1103);
    // Every entry of every catalogue that reads, in one catalogue: each must
    // be one that a write takes (the same check WriteCatalogue makes).
    CRasterCatalogue all;
    std::vector<std::string> sources;
    int accepted = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::string bytes = RandomCatalogueBytes(random);
        CRasterCatalogue read(folder.write("in.ric", bytes));
        if (!read.ReadCatalogue())
            continue;
        ++accepted;
        // TakeAt(0) moves each entry out of read and into all, and Add must accept it, so anything
        // the reader gives must pass the writer's check. sources keeps the input bytes by entry
        // index for the failure message.
        while (read.GetCount() > 0) {
            ASSERT_TRUE(all.Add(read.TakeAt(0))) << ::testing::PrintToString(bytes);
            sources.push_back(bytes);
        }
    }
    // The cases must reach the writer often enough to mean something.
    EXPECT_GT(accepted, 200) << accepted;

    const std::string first = folder.path("first.ric");
    // Writing and reading again must keep every stored path. Coordinates are not compared here,
    // since six decimals may round them the first time.
    ASSERT_TRUE(all.WriteCatalogue(first));
    CRasterCatalogue again(first);
    ASSERT_TRUE(again.ReadCatalogue());
    ASSERT_EQ(again.GetCount(), all.GetCount());
    for (int e = 0; e < all.GetCount(); ++e)
        ASSERT_EQ(again.GetAt(e)->GetStoredPath(), all.GetAt(e)->GetStoredPath())
            << ::testing::PrintToString(sources[static_cast<size_t>(e)]);
    // Six decimals are what the file keeps of a coordinate: the second
    // write gives the same bytes.
    const std::string second = folder.path("second.ric");
    ASSERT_TRUE(again.WriteCatalogue(second));
    EXPECT_EQ(readFileBytes(second), readFileBytes(first));
}

// Whether the catalogue takes the name, and when it does, that a written
// file reads it back unchanged, for every byte value at the start, inside
// and at the end of a name and in random names.
TEST(RicRoundTrip, EveryByteOfANameIsRefusedWhenAddedOrReadsBack) {
    std::vector<std::string> names;
    // For each byte value, four names: the byte alone, at the start, in the middle and at the end
    // of a name.
    for (int b = 0; b < 256; ++b) {
        const std::string c(1, static_cast<char>(b));
        for (const std::string& name : {c, c + "a.tif", "a" + c + "b.tif", "a.tif" + c})
            names.push_back(name);
    }
    // Three fixed names with bytes above 0x7F, which must all be accepted.
    for (const char* name : {"Stra\xDF"
                             "e.tif",
                             "Karte_\xDC"
                             "ber.tif",
                             "\xFF\xFE"})
        names.push_back(name);
    std::mt19937 random(1110);
    for (int i = 0; i < 3000; ++i) {
        // 3000 names of 1 to 12 random bytes each.
        std::string name(1 + random() % 12, '\0');
        for (char& c : name)
            c = static_cast<char>(random() % 256);
        names.push_back(name);
    }
    CRasterCatalogue catalogue;
    std::vector<std::string> taken;
    for (const std::string& name : names) {
        if (catalogue.Add(std::make_unique<CRasterCatalogueEntry>(name, CBoundingBox(1, 2, 3, 4))))
            taken.push_back(name);
    }
    // What is refused is only what the reader treats specially: the quote,
    // line ends, NUL, Ctrl-Z and blanks at either end.
    for (int b = 0; b < 256; ++b) {
        // Only the middle position is checked here. Inside a name the quote, CR, LF, NUL and
        // Ctrl-Z are refused, while a space or tab stays allowed; blanks are refused only at
        // either end of a name.
        const bool special = b == '"' || b == '\r' || b == '\n' || b == 0 || b == 0x1A;
        const std::string inside = "a" + std::string(1, static_cast<char>(b)) + "b.tif";
        EXPECT_EQ(std::find(taken.begin(), taken.end(), inside) != taken.end(), !special) << b;
    }
    for (const char* name : {"Stra\xDF"
                             "e.tif",
                             "Karte_\xDC"
                             "ber.tif",
                             "\xFF\xFE"})
        EXPECT_NE(std::find(taken.begin(), taken.end(), name), taken.end()) << name;

    TempFolder folder;
    CRasterCatalogue written(folder.path("names.ric"));
    for (const std::string& name : taken)
        ASSERT_TRUE(written.Add(std::make_unique<CRasterCatalogueEntry>(name, CBoundingBox())));
    ASSERT_TRUE(written.WriteCatalogue(written.GetPath()));
    CRasterCatalogue read(written.GetPath());
    ASSERT_TRUE(read.ReadCatalogue());
    ASSERT_EQ(read.GetCount(), written.GetCount());
    for (int i = 0; i < read.GetCount(); ++i)
        EXPECT_EQ(read.GetAt(i)->GetStoredPath(), written.GetAt(i)->GetStoredPath())
            << ::testing::PrintToString(written.GetAt(i)->GetStoredPath());
}

// Runs write in a child process whose files may not grow beyond a few
// kilobytes, as on a full disk; true when the child saw the failure.
bool FailsWhenTheDiskFills(const std::function<bool()>& write) {
    // The file-size limit and the signal setting are applied only in the child, so the parent
    // keeps its own.
    const pid_t child = ::fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child, so the writer sees the failure and can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // 8192 bytes is far less than the 2000 entries need.
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Exit code 0 means the save returned false, that is, it reported the failure. _exit skips
        // the exit handlers and stdio flushing the child inherited from the test program.
        _exit(write() ? 1 : 0);
    }
    int status = 0;
    // True only when the fork worked, the child ended normally and the save reported failure. A
    // crash, a signal or a reported success all give false.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST_F(RicWriteTest, AFailedWriteReportsFailureAndLeavesTheOldFileAsItWas) {
    // 2000 lines of about fifty bytes each, well past the 8192-byte limit.
    for (int i = 0; i < 2000; ++i)
        Add("/maps/tile_" + std::to_string(i) + ".tif", {i * 10.0, 0, i * 10.0 + 10, 10});
    const std::string old = "\"/maps/old.tif\",1.000000,2.000000,3.000000,4.000000\r\n";
    const std::string ric = folder_.write("cat.ric", old);
    const std::string sdl = folder_.write("cat.sdl", old);

    EXPECT_TRUE(FailsWhenTheDiskFills([&] { return catalogue_.WriteCatalogue(ric); }));
    EXPECT_TRUE(FailsWhenTheDiskFills([&] { return catalogue_.WriteSdl(sdl); }));
    EXPECT_EQ(readFileBytes(ric), old);
    EXPECT_EQ(readFileBytes(sdl), old);
    // Only cat.ric and cat.sdl may be left.
    EXPECT_EQ(folder_.entryCount(), 2u) << "no temporary file may stay behind";
}

// Killed where a file-size limit is reached in the middle of a save, the
// catalogue and SDL writers leave the old files as they were and nothing
// else.
TEST_F(RicWriteTest, AKilledSaveLeavesTheOldFileAndNoTemporary) {
    for (int i = 0; i < 2000; ++i)
        Add("/maps/tile_" + std::to_string(i) + ".tif", {i * 10.0, 0, i * 10.0 + 10, 10});
    const std::string old = "\"/maps/old.tif\",1.000000,2.000000,3.000000,4.000000\r\n";
    const std::string ric = folder_.write("cat.ric", old);
    const std::string sdl = folder_.write("cat.sdl", old);
    using namespace write_faults;
    // Under AtLimit::Die the save is expected to end by SIGXFSZ, not by returning, so the test
    // shows what a save killed in the middle leaves behind.
    EXPECT_TRUE(withFileSizeLimit(8192, AtLimit::Die, [&] {
                    return catalogue_.WriteCatalogue(ric);
                }).killedBy(SIGXFSZ));
    EXPECT_TRUE(withFileSizeLimit(8192, AtLimit::Die, [&] {
                    return catalogue_.WriteSdl(sdl);
                }).killedBy(SIGXFSZ));
    EXPECT_EQ(readFileBytes(ric), old);
    EXPECT_EQ(readFileBytes(sdl), old);
    EXPECT_EQ(folder_.entryCount(), 2u) << "no temporary file may stay behind";
}

// A catalogue opened through a symbolic link (cat.ric -> shared/real.ric)
// and saved: the catalogue the link names gets the entries, and the link
// stays a link.
TEST_F(RicWriteTest, ASaveThroughALinkWritesTheCatalogueItNames) {
    Add("/maps/a.tif", {1, 2, 3, 4});
    const std::string real = folder_.write("shared/real.ric", "\"/maps/old.tif\",0,0,1,1\r\n");
    const std::string link = folder_.path("cat.ric");
    // The link target is relative, so it is resolved from the link's own folder.
    ASSERT_EQ(::symlink("shared/real.ric", link.c_str()), 0);
    ASSERT_TRUE(catalogue_.WriteCatalogue(link));
    struct stat st {};
    // lstat looks at the link itself, not its target, so S_ISLNK shows whether the save replaced
    // the link with a plain file.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link became a plain file";
    EXPECT_EQ(readFileBytes(real), "\"/maps/a.tif\",1.000000,2.000000,3.000000,4.000000\r\n");
}

// Runs a test body with the global C and C++ locale set to German, where
// the decimal point is a comma.
class GermanLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            // A named std::locale passed to std::locale::global also sets the C locale, so
            // snprintf follows it; the probe below confirms that.
            std::locale::global(std::locale("de_DE.UTF-8"));
        } catch (const std::runtime_error&) {
            // GTEST_SKIP inside SetUp skips the test body as well.
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/install-deps makes it)";
        }
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the German locale is not in effect";
    }
    // Putting back the classic locale keeps later tests in the program from running under the
    // German one.
    void TearDown() override { std::locale::global(std::locale::classic()); }
    TempFolder folder_;
};

TEST_F(GermanLocaleTest, RoundTripIsExactAndUsesDecimalPoints) {
    CRasterCatalogue written;
    // Each coordinate has at most six decimals, so "%lf" writes it exactly, and reading it back
    // gives the same double and an equal box.
    const std::vector<ExpectedEntry> entries = {
        {"/maps/a.tif", {100000, 200.5, 300000.25, 400}},
        {"../rel, with comma/b.tif", {-1.125, -2.000001, 3.5, 1e9}},
        {kLongPath, {0, 0, 0.000001, 0.000002}},
        {"name only.tif", {8, 7, 123456.789012, 9}},
    };
    for (const auto& e : entries)
        ASSERT_TRUE(written.Add(std::make_unique<CRasterCatalogueEntry>(e.path, e.box)));
    const std::string path = folder_.path("round.ric");
    ASSERT_TRUE(written.WriteCatalogue(path));
    const std::string bytes = readFileBytes(path);
    // Decimal points, not commas, even under the German locale: the file form does not follow the
    // global locale.
    EXPECT_TRUE(
        bytes.starts_with("\"/maps/a.tif\",100000.000000,200.500000,300000.250000,400.000000\r\n"));

    CRasterCatalogue read(path);
    ASSERT_TRUE(read.ReadCatalogue());
    ASSERT_EQ(read.GetCount(), static_cast<int>(entries.size()));
    for (int i = 0; i < read.GetCount(); ++i) {
        EXPECT_EQ(read.GetAt(i)->GetStoredPath(), entries[i].path);
        EXPECT_EQ(read.GetAt(i)->GetBox(), entries[i].box);
    }
    const std::string again = folder_.path("again.ric");
    ASSERT_TRUE(read.WriteCatalogue(again));
    // Written again after the read, the catalogue must give the first file's bytes exactly.
    EXPECT_EQ(readFileBytes(again), bytes);
}

} // namespace
