/*
 * Checks TIFF output. writeThrough opens an input and a TIFF output descriptor, sets orientation,
 * tile size and encoding, and writes the input's full filter; libtiff then reads the result back
 * for comparison. A matrix of five inputs, three encodings and plain or 128-pixel tiles runs the
 * round trip. Single tests cover the colour map, orientation, refused settings, and writes that
 * fail, are cancelled, target the input itself, replace files, use long names or aim at targets
 * that may not be replaced.
 */
#include "px80_test_support.h"
#include "px_attributes.h"
#include "tiff_fixture.h"

#include "write_faults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// An input layout; type 1 marks the one-bit input, the only one G4 can carry.
struct Input {
    const char* name;
    uint16_t bps, spp, photometric;
    int type;
};

// Order matters: single tests pick kInputs[0] bitonal, [1] grey, [2] palette and [3] RGB.
const Input kInputs[] = {
    {"Bitonal", 1, 1, PHOTOMETRIC_MINISWHITE, 1}, {"Grey", 8, 1, PHOTOMETRIC_MINISBLACK, 2},
    {"Palette", 8, 1, PHOTOMETRIC_PALETTE, 2},    {"Rgb", 8, 3, PHOTOMETRIC_RGB, 3},
    {"RgbAlpha", 8, 4, PHOTOMETRIC_RGB, 4},
};

struct Encoding {
    const char* name;
    uint16_t compression;
};

// The names are what setEncoding takes and what the reader reports for each compression.
const Encoding kEncodings[] = {
    {"UNCOMPRESSED", COMPRESSION_NONE},
    {"MACPAINT PACKBITS", COMPRESSION_PACKBITS},
    {"CCITT G4 2D", COMPRESSION_CCITTFAX4},
};

// With 128-pixel tiles, 300 by 260 gives three tile columns and three tile rows, the last column
// 44 wide and the last row 4 tall; 40 rows a strip leaves a final strip of 20.
TiffSpec inputSpec(const Input& in) {
    TiffSpec spec;
    spec.width = 300; // partial tiles at the right and bottom
    spec.height = 260;
    spec.bitsPerSample = in.bps;
    spec.samplesPerPixel = in.spp;
    spec.photometric = in.photometric;
    spec.rowsPerStrip = 40;
    // Four samples are written as associated alpha here, and facts.extraSamples must come back the
    // same.
    if (in.spp == 4)
        spec.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
    return spec;
}

// Opens an output as the utility program does and writes the input's pixels.
int writeThrough(const std::string& input, const std::string& output, const char* encoding,
                 int tile, int orientation = 0) {
    // Returns -1 when either descriptor is invalid, -2 when the encoding is refused, and otherwise
    // the write's own result, which is 1 or 0 in the tests below.
    PxFileDesc in(input.c_str(), nullptr, 0);
    PxFileDesc out(output.c_str(), "TIFF", 1);
    if (!in.isValid() || !out.isValid())
        return -1;
    PxAttributeValue slot{};
    // The same tile value sets both tile width and length, and 0 asks for strips; orientation 0 is
    // written as 1, as the round-trip check expects.
    slot.integer = orientation;
    out.setAttribute(Orientation, &slot);
    slot.integer = tile;
    out.setAttribute(TileWidth, &slot);
    out.setAttribute(TileLength, &slot);
    if (!out.setEncoding(encoding))
        return -2;
    return out.write(in.getFilter(pxSizeFull), 0);
}

class RoundTrip : public ::testing::TestWithParam<std::tuple<Input, Encoding, int>> {};

TEST_P(RoundTrip, LibtiffReadsBackTheSamePixelsAndTags) {
    const auto& [in, enc, tile] = GetParam();
    TempFolder dir;
    PxSession session(dir.path());
    const TiffSpec spec = inputSpec(in);
    const auto rows = patternRows(spec, 11);
    ASSERT_TRUE(writeTestTiff(dir.path("in.tif"), spec, rows));

    const int result = writeThrough(dir.path("in.tif"), dir.path("out.tif"), enc.name, tile);
    // G4 with any input except the one-bit one must fail with 0 and leave only in.tif in the
    // folder.
    if (enc.compression == COMPRESSION_CCITTFAX4 && in.type != 1) {
        // G4 carries one-bit data only: the write fails and leaves nothing.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.tif"});
        return;
    }
    ASSERT_EQ(result, 1);
    TiffFacts facts;
    ASSERT_TRUE(readTestTiff(dir.path("out.tif"), facts));
    // Tile 128 must give a tiled file with 128 by 128 tiles, and tile 0 a stripped one.
    EXPECT_EQ(facts.tiled, tile != 0);
    if (tile) {
        EXPECT_EQ(facts.tileWidth, 128u);
        EXPECT_EQ(facts.tileLength, 128u);
    }
    EXPECT_EQ(facts.compression, enc.compression);
    EXPECT_EQ(facts.bitsPerSample, in.bps);
    EXPECT_EQ(facts.samplesPerPixel, in.spp);
    EXPECT_EQ(facts.photometric, in.photometric);
    EXPECT_EQ(facts.extraSamples, spec.extraSamples);
    EXPECT_EQ(facts.orientation, 1); // 0 from the caller is written as 1
    EXPECT_EQ(facts.width, spec.width);
    EXPECT_EQ(facts.height, spec.height);
    EXPECT_TRUE(facts.rows == rows) << "pixels differ";
    EXPECT_EQ(dir.names().size(), 2u); // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(Outputs, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kInputs),
                                            ::testing::ValuesIn(kEncodings),
                                            ::testing::Values(0, 128)),
                         [](const auto& info) {
                             // Names read like Grey_CCITT_G4_2D_Plain; spaces in encoding names
                             // become underscores to meet gtest's naming rules.
                             std::string name = std::string(std::get<0>(info.param).name) + "_" +
                                                std::get<1>(info.param).name +
                                                (std::get<2>(info.param) ? "_Tiled" : "_Plain");
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// The palette input written uncompressed must keep colour-space id 2 and, at sampled indices, the
// fixture's palette colours, three bytes an entry.
TEST(TiffWrite, PaletteKeepsItsColourMap) {
    TempFolder dir;
    PxSession session(dir.path());
    const TiffSpec spec = inputSpec(kInputs[2]);
    ASSERT_TRUE(writeTestTiff(dir.path("in.tif"), spec, patternRows(spec, 1)));
    ASSERT_EQ(writeThrough(dir.path("in.tif"), dir.path("out.tif"), "UNCOMPRESSED", 0), 1);
    PxFileDesc out(dir.path("out.tif").c_str(), nullptr, 0);
    const Pxf filter = out.getFilter(pxSizeFull);
    ASSERT_FALSE(filter.isNull());
    EXPECT_EQ(out.colorSpace().id(), 2);
    for (unsigned i : {0u, 1u, 77u, 255u}) {
        uint8_t rgb[3];
        testPaletteColour(i, rgb);
        EXPECT_EQ(filter.format().palette[3 * i], rgb[0]);
        EXPECT_EQ(filter.format().palette[3 * i + 1], rgb[1]);
        EXPECT_EQ(filter.format().palette[3 * i + 2], rgb[2]);
    }
}

// A caller's orientation 3 is written as given, here into a tiled output.
TEST(TiffWrite, OrientationIsCopied) {
    TempFolder dir;
    PxSession session(dir.path());
    const TiffSpec spec = inputSpec(kInputs[1]);
    ASSERT_TRUE(writeTestTiff(dir.path("in.tif"), spec, patternRows(spec, 1)));
    ASSERT_EQ(writeThrough(dir.path("in.tif"), dir.path("out.tif"), "UNCOMPRESSED", 128, 3), 1);
    TiffFacts facts;
    ASSERT_TRUE(readTestTiff(dir.path("out.tif"), facts));
    EXPECT_EQ(facts.orientation, 3);
}

// Unknown and null encodings are refused and leave UNCOMPRESSED in place; a tile width of 100 is
// refused and 0 is accepted.
TEST(TiffWrite, RefusesUnknownEncodingsAndTileSizes) {
    TempFolder dir;
    PxSession session(dir.path());
    PxFileDesc out(dir.path("o.tif").c_str(), "TIFF", 1);
    ASSERT_TRUE(out.isValid());
    EXPECT_EQ(out.setEncoding("TIFF LZW"), 0);
    EXPECT_EQ(out.setEncoding(nullptr), 0);
    EXPECT_STREQ(out.encodingName(), "UNCOMPRESSED");
    PxAttributeValue slot{};
    slot.integer = 100;
    EXPECT_EQ(out.setAttribute(TileWidth, &slot), 0);
    slot.integer = 0;
    EXPECT_EQ(out.setAttribute(TileWidth, &slot), 1);
}

// A descriptor dropped unwritten, or a write that fails half-way, leaves no
// file and the old target byte for byte.
TEST(TiffWrite, FailedOrAbandonedWritesLeaveTheTargetAlone) {
    TempFolder dir;
    PxSession session(dir.path());
    const std::string target = dir.path("target.tif");
    writeFileBytes(target, "old contents");
    {
        // A descriptor opened for writing and destroyed without a write must leave the target as
        // it was and add no other file.
        PxFileDesc out(target.c_str(), "TIFF", 1);
        ASSERT_TRUE(out.isValid());
    }
    EXPECT_EQ(readFileBytes(target), "old contents");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"target.tif"});

    // An input whose last strip is cut off: decoding fails part-way.
    TiffSpec spec = inputSpec(kInputs[3]);
    spec.compression = COMPRESSION_ADOBE_DEFLATE;
    ASSERT_TRUE(writeTestTiff(dir.path("in.tif"), spec, patternRows(spec, 5)));
    TiffFacts facts;
    // The intact input must read in libtiff before it is damaged.
    ASSERT_TRUE(readTestTiff(dir.path("in.tif"), facts));
    {
        // libtiff is used here only to locate the last strip; its bytes are then changed directly
        // in the file.
        TIFF* t = TIFFOpen(dir.path("in.tif").c_str(), "r+");
        ASSERT_NE(t, nullptr);
        const uint32_t last = TIFFNumberOfStrips(t) - 1;
        const uint64_t offset = TIFFGetStrileOffset(t, last);
        TIFFClose(t);
        std::string bytes = readFileBytes(dir.path("in.tif"));
        // Bytes 4 to 39 past that strip's offset, 36 in all, become 0x55, stopping at the end of
        // the file.
        for (uint64_t i = offset + 4; i < offset + 40 && i < bytes.size(); ++i)
            bytes[i] = char(0x55);
        writeFileBytes(dir.path("in.tif"), bytes);
    }
    // The write fails with 0, the target keeps its old bytes, and only target.tif and in.tif
    // remain.
    EXPECT_EQ(writeThrough(dir.path("in.tif"), target, "UNCOMPRESSED", 128), 0);
    EXPECT_EQ(readFileBytes(target), "old contents");
    EXPECT_EQ(dir.names().size(), 2u);
}

TEST(TiffWrite, CallbackAnsweringZeroCancelsTheWrite) {
    TempFolder dir;
    PxSession session(dir.path());
    // The callback answers 0, so the write must fail and leave only in.tif; the previous callback
    // is put back for later tests.
    csInit();
    const auto previous = csRep->setCallback([] { return 0; });
    const TiffSpec spec = inputSpec(kInputs[1]);
    ASSERT_TRUE(writeTestTiff(dir.path("in.tif"), spec, patternRows(spec, 1)));
    EXPECT_EQ(writeThrough(dir.path("in.tif"), dir.path("out.tif"), "UNCOMPRESSED", 0), 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.tif"});
    csRep->setCallback(previous);
}

// Input and output share one path: the bitonal file is rewritten as tiled G4 and must hold the
// same pixels.
TEST(TiffWrite, OntoTheInputsOwnPath) {
    TempFolder dir;
    PxSession session(dir.path());
    const TiffSpec spec = inputSpec(kInputs[0]);
    const auto rows = patternRows(spec, 4);
    const std::string path = dir.path("self.tif");
    ASSERT_TRUE(writeTestTiff(path, spec, rows));
    ASSERT_EQ(writeThrough(path, path, "CCITT G4 2D", 128), 1);
    TiffFacts facts;
    ASSERT_TRUE(readTestTiff(path, facts));
    EXPECT_EQ(facts.compression, COMPRESSION_CCITTFAX4);
    EXPECT_TRUE(facts.rows == rows);
}

TEST(TiffWrite, KeepsThePermissionsOfAReplacedFile) {
    TempFolder dir;
    PxSession session(dir.path());
    const TiffSpec spec = inputSpec(kInputs[1]);
    ASSERT_TRUE(writeTestTiff(dir.path("in.tif"), spec, patternRows(spec, 1)));
    writeFileBytes(dir.path("out.tif"), "x");
    // The existing output is set to 0640; after it is replaced, its mode bits must still be 0640.
    ASSERT_EQ(::chmod(dir.path("out.tif").c_str(), 0640), 0);
    ASSERT_EQ(writeThrough(dir.path("in.tif"), dir.path("out.tif"), "UNCOMPRESSED", 0), 1);
    struct stat st {};
    ASSERT_EQ(::stat(dir.path("out.tif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Every name a folder holds can be an output's, up to 255 bytes.
TEST(TiffWrite, OutputsOfTheLongestNames) {
    TempFolder dir;
    PxSession session(dir.path());
    const TiffSpec spec = inputSpec(kInputs[1]);
    const auto rows = patternRows(spec, 2);
    ASSERT_TRUE(writeTestTiff(dir.path("in.tif"), spec, rows));
    for (const size_t length : {248, 255}) {
        // Each name is length - 4 letters plus .tif, 248 and 255 bytes in all; each is written as
        // tiled PackBits, then replaced by a plain uncompressed write.
        const std::string out = dir.path(std::string(length - 4, 'o') + ".tif");
        ASSERT_EQ(writeThrough(dir.path("in.tif"), out, "MACPAINT PACKBITS", 128), 1) << length;
        ASSERT_EQ(writeThrough(dir.path("in.tif"), out, "UNCOMPRESSED", 0), 1) << length;
        TiffFacts facts;
        ASSERT_TRUE(readTestTiff(out, facts)) << length;
        EXPECT_TRUE(facts.rows == rows) << length;
    }
    // in.tif and the two outputs, nothing else.
    EXPECT_EQ(dir.names().size(), 3u) << "a temporary file is left";
}

// Only a plain file, or nothing, is replaced by an output, and only one the
// user may write: a FIFO, or a read-only file, gives no output.
TEST(TiffWrite, TargetsThatMayNotBeReplacedGiveNoOutput) {
    TempFolder dir;
    PxSession session(dir.path());
    // The folder is made writable by every user, so the unprivileged run below is not stopped by
    // the folder's own mode.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string fifo = dir.path("fifo.tif");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // A FIFO target gives an invalid output and, as lstat shows, stays a FIFO.
    EXPECT_FALSE(PxFileDesc(fifo.c_str(), "TIFF", 1).isValid());
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    const std::string readOnly = dir.path("read_only.tif");
    writeFileBytes(readOnly, "kept");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    // Run as an unprivileged user, since a privileged one may write a 0444 file; the lambda must
    // return true there.
    EXPECT_TRUE(write_faults::asUnprivilegedUser([&] {
                    return !PxFileDesc(readOnly.c_str(), "TIFF", 1).isValid();
                }).returned(true));
    EXPECT_EQ(readFileBytes(readOnly), "kept");
    // No output or temporary file appears beside the two targets.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"fifo.tif", "read_only.tif"}));
}

TEST(TiffWrite, OutputInAMissingFolderIsNotValid) {
    TempFolder dir;
    PxSession session(dir.path());
    // An output in a folder that does not exist is invalid, and writing a null filter to it
    // returns 0.
    PxFileDesc out(dir.path("no/such/folder/o.tif").c_str(), "TIFF", 1);
    EXPECT_FALSE(out.isValid());
    EXPECT_EQ(out.write(Pxf(), 0), 0);
}

} // namespace
