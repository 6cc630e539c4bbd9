// TIFF outputs and their world files: bytes, names, encodings, tiling and
// conversions checked with libtiff, placements read back by the
// georeferencing module and by GDAL.

#include "image_fixtures.h"
#include "image_test_support.h"
#include "raster_image.h"
#include "removable_disk.h"
#include "scripted_message_boxes.h"
#include "world_file_output.h"
#include "write_faults.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using pw::ui::testing::ScriptedMessageBoxes;

constexpr double kPi = 3.141592653589793;
constexpr int kCannotReadInput = 127;
constexpr int kCannotCreateOutput = 128;

// Six lines as C's "%37.14f" prints them, for comparison.
std::string printedWorldFile(std::initializer_list<double> values) {
    std::string text;
    for (double v : values) {
        char line[64];
        std::snprintf(line, sizeof line, "%37.14f\n", v);
        text += line;
    }
    return text;
}

TiffFacts readBack(const std::string& path) {
    TiffFacts facts;
    EXPECT_TRUE(readTestTiff(path, facts)) << path;
    return facts;
}

class ImageOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = std::make_unique<ModuleSession>(std::initializer_list<std::string>{
            productModule("qvcorrw"), productModule("pxlzwdec80")});
        // As the program does: LZW data decodes through the loaded codec.
        lzw_ = pxRep->loadModule("pxlzwdec80.dll", 1);
    }
    static void TearDownTestSuite() {
        pxRep->unloadModule(lzw_);
        session_.reset();
    }

    std::string tiff(const std::string& name, uint32_t width, uint32_t height,
                     uint16_t samples = 1) {
        TiffSpec spec;
        spec.width = width;
        spec.height = height;
        spec.samplesPerPixel = samples;
        spec.photometric = samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        return writePatternTiff(dir_, name, spec);
    }

    // Opens the image and places it as the image properties dialog does.
    void place(CRasterImage& raster, const std::string& path, double rotation = 0) {
        ASSERT_TRUE(raster.OpenImage(path));
        raster.SetPixelSize(2, 3);
        raster.SetOrigin(100, 200);
        raster.SetRotation(rotation);
        raster.SetGeoReferenced(true);
    }

    // The footprint of place() for an image of the given size.
    static CCornerQuad placedFootprint(int32_t width, int32_t height, double rotation) {
        CCornerQuad quad;
        quad.SetFromCorners(100, 200, 100 + 2.0 * width, 200 + 3.0 * height);
        quad.Rotate(rotation);
        return quad;
    }

    TempFolder dir_;
    ScriptedMessageBoxes messages_;

private:
    static inline std::unique_ptr<ModuleSession> session_;
    static inline PxModule* lzw_ = nullptr;
};

TEST_F(ImageOutputTest, WorldFileBytesOfUnrotatedOutputs) {
    const struct {
        double factor;
        std::string expected;
        uint32_t width, height;
    } cases[] = {
        {1.0, printedWorldFile({2, 0, 0, -3, 101, 348.5}), 40, 50},
        {4.0, printedWorldFile({8, 0, 0, -12, 104, 344}), 10, 13},
    };
    CRasterImage raster;
    place(raster, tiff("image.tif", 40, 50));
    for (const auto& c : cases) {
        const std::string out = dir_.path("out" + std::to_string(int(c.factor)) + ".tif");
        ASSERT_TRUE(raster.ConvertAndWrite(c.factor, out, 128, false, false, messages_));
        const std::string world = readFileBytes(TiffWorldFileName(out));
        EXPECT_EQ(world, c.expected) << "factor " << c.factor;
        const TiffFacts facts = readBack(out);
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);

        const std::string direct = dir_.path("direct.tfw");
        ASSERT_TRUE(raster.WriteWorldFile(direct, 100, 200, 50, c.factor, 0));
        EXPECT_EQ(readFileBytes(direct), c.expected);
    }
    // A zero rotation term is written as a zero, without a minus sign.
    EXPECT_EQ(cases[0].expected.find("-0.00000000000000\n"), std::string::npos);
}

TEST(TiffWorldFileNameTest, ReplacesOnlyTheFileNamesExtension) {
    const struct {
        const char* output;
        const char* world;
    } cases[] = {
        {"/data/img.tif", "/data/img.tfw"},
        {"/data/img.TIFF", "/data/img.tfw"},
        {"/data/a.b.tif", "/data/a.b.tfw"},
        {"/data/v1.2/img", "/data/v1.2/img.tfw"},
        {"/data/v1.2/", "/data/v1.2/.tfw"},
        {"img", "img.tfw"},
        {"img.tif", "img.tfw"},
        {"./out", "./out.tfw"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TiffWorldFileName(c.output), c.world) << c.output;
}

TEST_F(ImageOutputTest, WorldFileBesideAnOutputInAFolderWithADot) {
    std::filesystem::create_directory(dir_.path("v1.2"));
    const std::string out = dir_.path("v1.2/img");
    CRasterImage raster;
    place(raster, tiff("image.tif", 8, 8));
    ASSERT_TRUE(raster.ConvertAndWrite(1.0, out, 0, false, false, messages_));
    EXPECT_TRUE(std::filesystem::exists(out + ".tfw"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path("v1.tfw")));
}

struct EncodingCase {
    const char* name;
    uint16_t bits, samples, photometric;
    bool uncompressed;
    int32_t tileSize;
    uint16_t compression;
};

const EncodingCase kEncodings[] = {
    {"bitonal", 1, 1, PHOTOMETRIC_MINISWHITE, false, 128, COMPRESSION_CCITTFAX4},
    {"bitonal_strips", 1, 1, PHOTOMETRIC_MINISBLACK, false, 0, COMPRESSION_CCITTFAX4},
    {"bitonal_uncompressed", 1, 1, PHOTOMETRIC_MINISWHITE, true, 128, COMPRESSION_NONE},
    {"grey", 8, 1, PHOTOMETRIC_MINISBLACK, false, 128, COMPRESSION_PACKBITS},
    {"grey_uncompressed", 8, 1, PHOTOMETRIC_MINISBLACK, true, 0, COMPRESSION_NONE},
    {"palette", 8, 1, PHOTOMETRIC_PALETTE, false, 128, COMPRESSION_PACKBITS},
    {"rgb", 8, 3, PHOTOMETRIC_RGB, false, 0, COMPRESSION_PACKBITS},
    {"rgb_uncompressed", 8, 3, PHOTOMETRIC_RGB, true, 128, COMPRESSION_NONE},
};

class EncodingTest : public ImageOutputTest, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(EncodingTest, EncodingAndTilingFollowTheInputAndThePixelsStay) {
    const EncodingCase& c = GetParam();
    TiffSpec spec;
    spec.width = 152; // neither tile side divides the image
    spec.height = 140;
    spec.bitsPerSample = c.bits;
    spec.samplesPerPixel = c.samples;
    spec.photometric = c.photometric;
    spec.orientation = 3;
    const std::string in = writePatternTiff(dir_, "in.tif", spec);
    const std::string out = dir_.path("out.tif");
    CRasterImage raster;
    ASSERT_TRUE(raster.OpenImage(in));
    ASSERT_TRUE(raster.ConvertAndWrite(1.0, out, c.tileSize, false, c.uncompressed, messages_));

    const TiffFacts facts = readBack(out);
    EXPECT_EQ(facts.compression, c.compression);
    EXPECT_EQ(facts.tiled, c.tileSize != 0);
    if (c.tileSize != 0) {
        EXPECT_EQ(facts.tileWidth, 128u);
        EXPECT_EQ(facts.tileLength, 128u);
    }
    EXPECT_EQ(facts.orientation, 3);
    EXPECT_EQ(facts.photometric, c.photometric);
    EXPECT_EQ(facts.samplesPerPixel, c.samples);
    EXPECT_EQ(facts.rows, patternRows(spec, 7));
    // Not georeferenced: no world file.
    EXPECT_FALSE(std::filesystem::exists(dir_.path("out.tfw")));
}

INSTANTIATE_TEST_SUITE_P(Inputs, EncodingTest, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageOutputTest, TransparencyIndexGivesFourBandRgbAtFullSize) {
    PngSpec png;
    png.width = 5;
    png.height = 3;
    png.colorType = PNG_COLOR_TYPE_PALETTE;
    png.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    png.transparency = {255, 0}; // entry 1 is the transparent one
    const std::vector<uint8_t> indexes = {0, 1, 2, 0, 1, 2, 1, 1, 1, 0, 0, 0, 2, 2, 2};
    const std::string in = dir_.path("in.png");
    ASSERT_TRUE(writeTestPng(in, png, indexes));
    const std::string out = dir_.path("out.tif");
    CRasterImage raster;
    ASSERT_TRUE(raster.OpenImage(in));
    ASSERT_TRUE(raster.ConvertAndWrite(1.0, out, 128, false, false, messages_));

    const TiffFacts facts = readBack(out);
    EXPECT_EQ(facts.compression, COMPRESSION_PACKBITS);
    EXPECT_EQ(facts.width, 5u);
    EXPECT_EQ(facts.height, 3u);
    EXPECT_EQ(facts.photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(facts.samplesPerPixel, 4);
    EXPECT_EQ(facts.extraSamples.size(), 1u);
    std::vector<uint8_t> expected;
    for (uint8_t index : indexes) {
        for (int c = 0; c < 3; ++c)
            expected.push_back(png.palette[3 * index + c]);
        expected.push_back(index == 1 ? 0 : 255);
    }
    EXPECT_EQ(facts.rows, expected);
}

TEST_F(ImageOutputTest, OnlyFactorsAboveOneScaleDown) {
    TiffSpec spec;
    spec.width = 40;
    spec.height = 30;
    spec.samplesPerPixel = 3;
    spec.photometric = PHOTOMETRIC_RGB;
    const std::string in = writePatternTiff(dir_, "in.tif", spec);
    const std::vector<uint8_t> source = patternRows(spec, 7);
    CRasterImage raster;
    place(raster, in);
    for (double factor : {0.5, 1.0, 4.0}) {
        const std::string out = dir_.path("out.tif");
        ASSERT_TRUE(raster.ConvertAndWrite(factor, out, 128, false, false, messages_)) << factor;
        const TiffFacts facts = readBack(out);
        if (factor <= 1.0) {
            EXPECT_EQ(facts.width, 40u) << factor;
            EXPECT_EQ(facts.rows, source) << factor;
        } else {
            ASSERT_EQ(facts.width, 10u);
            ASSERT_EQ(facts.height, 8u);
            // Nearest pixel: source (4x + 2, 4y + 2), the last row for
            // the bottom one.
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 10; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(facts.rows[(y * 10 + x) * 3 + c],
                                  source[((std::min(4 * y + 2, 29u)) * 40 + 4 * x + 2) * 3 + c]);
        }
        // The world file gives the pixels the size they were written with.
        const std::string world = readFileBytes(dir_.path("out.tfw"));
        const double pixelSize = factor > 1.0 ? 2 * factor : 2;
        char first[64];
        std::snprintf(first, sizeof first, "%37.14f\n", pixelSize);
        EXPECT_EQ(world.substr(0, 38), first) << factor;
    }
}

TEST_F(ImageOutputTest, RotatedAndScaledOutputsKeepTheFootprint) {
    const double rotation = 30 * kPi / 180;
    CRasterImage raster;
    place(raster, tiff("image.tif", 40, 32), rotation);
    const CCornerQuad expected = placedFootprint(40, 32, rotation);
    for (double factor : {1.0, 4.0}) {
        const std::string out = dir_.path("out" + std::to_string(int(factor)) + ".tif");
        ASSERT_TRUE(raster.ConvertAndWrite(factor, out, 128, false, false, messages_));
        CRasterImage written;
        ASSERT_TRUE(written.OpenImage(out));
        ASSERT_TRUE(written.IsGeoReferenced());
        EXPECT_NEAR(written.GetRotation(), rotation, 1e-12);
        EXPECT_NEAR(written.GetPixelSizeX(), 2 * factor, 1e-12);
        expectSameFootprint(written.GetFootprint(), expected, 1e-9, "read back, " + out);
        if (!haveGdal())
            continue;
        const auto gdal = gdalFootprint(out, written.GetWidth(), written.GetHeight());
        ASSERT_TRUE(gdal) << "gdalinfo read no placement of " << out;
        expectSameFootprint(*gdal, expected, 1e-6, "GDAL, " + out);
    }
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin (gdalinfo) is not installed";
}

TEST_F(ImageOutputTest, NoWorldFileAfterACancelledWrite) {
    const std::string out = dir_.path("out.tif");
    writeFileBytes(out, "old image");
    writeFileBytes(dir_.path("out.tfw"), "old world");
    CRasterImage raster;
    place(raster, tiff("image.tif", 16, 300));
    const bool hadColours = csRep != nullptr;
    csInit();
    const auto previous = csRep->setCallback([] { return 0; });
    EXPECT_FALSE(raster.ConvertAndWrite(1.0, out, 0, false, false, messages_));
    csRep->setCallback(previous);
    if (!hadColours)
        csExit();
    EXPECT_EQ(readFileBytes(out), "old image");
    EXPECT_EQ(readFileBytes(dir_.path("out.tfw")), "old world");
    EXPECT_EQ(dir_.names().size(), 3u) << "a temporary file was left behind";
    EXPECT_TRUE(raster.OutputDescriptor().isNull());
}

// No output file can be made in a missing folder, nor where a folder or a
// FIFO stands (which stays as it is).
TEST_F(ImageOutputTest, OutputThatCannotBeCreatedIsReportedAndWritesNothing) {
    CRasterImage raster;
    place(raster, tiff("image.tif", 8, 8));
    std::filesystem::create_directory(dir_.path("folder.tif"));
    ASSERT_EQ(::mkfifo(dir_.path("fifo.tif").c_str(), 0600), 0);
    const std::vector<std::string> before = dir_.names();
    for (const char* name : {"missing/out.tif", "folder.tif", "fifo.tif"}) {
        const std::string out = dir_.path(name);
        messages_.expect(kCannotCreateOutput);
        EXPECT_FALSE(raster.ConvertAndWrite(1.0, out, 128, false, false, messages_)) << name;
        ASSERT_FALSE(messages_.shown().empty());
        EXPECT_EQ(messages_.shown().back().text, "Unable to create output file: " + out);
        EXPECT_EQ(messages_.shown().back().owner, nullptr);
        EXPECT_EQ(dir_.names(), before) << name;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir_.path("fifo.tif")));
    EXPECT_TRUE(std::filesystem::is_directory(dir_.path("folder.tif")));
}

TEST_F(ImageOutputTest, FailedCreateKeepsThePreviousOutput) {
    CRasterImage raster;
    ASSERT_TRUE(raster.OpenImage(tiff("image.tif", 8, 8)));
    ASSERT_TRUE(raster.CreateTiffOutput(dir_.path("first.tif"), 0, true, messages_));
    messages_.expect(kCannotCreateOutput);
    EXPECT_FALSE(raster.CreateTiffOutput(dir_.path("missing/second.tif"), 0, true, messages_));
    ASSERT_FALSE(raster.OutputDescriptor().isNull());
    EXPECT_STREQ(raster.OutputDescriptor().encodingName(), "UNCOMPRESSED");
    raster.ReleaseOutput();
    // An output dropped unwritten leaves nothing.
    EXPECT_EQ(dir_.names().size(), 1u);
}

TEST_F(ImageOutputTest, InputIsOpenedFromThePathWhenNeeded) {
    CRasterImage raster;
    raster.SetPath(tiff("image.tif", 8, 8));
    EXPECT_TRUE(raster.ConvertAndWrite(1.0, dir_.path("out.tif"), 0, false, false, messages_));
    EXPECT_EQ(readBack(dir_.path("out.tif")).width, 8u);

    CRasterImage missing;
    missing.SetPath(dir_.path("missing.tif"));
    messages_.expect(kCannotReadInput);
    EXPECT_FALSE(missing.ConvertAndWrite(1.0, dir_.path("none.tif"), 0, false, false, messages_));
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.shown().back().text,
              "Unable to read input file: " + dir_.path("missing.tif"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path("none.tif")));
}

// ---- Replacing a user's files ----------------------------------------------

// The image and its world file replace the old ones together: when one of
// them cannot take its place, the call fails and both old files stay.
TEST_F(ImageOutputTest, AnImageAndItsWorldFileAreReplacedTogether) {
    CRasterImage raster;
    place(raster, tiff("image.tif", 16, 16));
    const char* const inTheWay[] = {"out.tfw", "out.tif"};
    for (const char* folder : inTheWay) {
        const std::string where = std::string("a folder where ") + folder + " goes";
        std::filesystem::create_directories(dir_.path("case"));
        const std::string out = dir_.path("case/out.tif");
        writeFileBytes(out, "old image");
        writeFileBytes(dir_.path("case/out.tfw"), "old world");
        std::filesystem::remove(dir_.path(std::string("case/") + folder));
        std::filesystem::create_directory(dir_.path(std::string("case/") + folder));
        // No output file can be made where a folder stands.
        if (folder == std::string("out.tif"))
            messages_.expect(kCannotCreateOutput);
        EXPECT_FALSE(raster.ConvertAndWrite(1.0, out, 0, false, true, messages_)) << where;
        for (const char* name : inTheWay) {
            if (name != folder) {
                EXPECT_EQ(readFileBytes(dir_.path(std::string("case/") + name)),
                          name == std::string("out.tif") ? "old image" : "old world")
                    << where;
            }
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path("case")), {}), 2)
            << where << ": a temporary file stays";
        std::filesystem::remove_all(dir_.path("case"));
    }
}

// A disk with room for the new image only: its world file cannot follow,
// so neither replaces the old ones. The old image is held open (as a viewer
// would), so the room its replacement frees does not come back.
TEST_F(ImageOutputTest, ADiskWithRoomForTheImageOnlyChangesNeitherFile) {
    CRasterImage raster;
    place(raster, tiff("image.tif", 64, 64));
    const std::string measured = dir_.path("measured.tif");
    ASSERT_TRUE(raster.ConvertAndWrite(1.0, measured, 0, false, true, messages_));
    const uint64_t page = 4096;
    const uint64_t imagePages = (std::filesystem::file_size(measured) + page - 1) / page;

    write_faults::SmallDisk disk(dir_.path("disk"), 64 * page);
    if (!disk.mounted())
        GTEST_SKIP() << "no file system of its own: " << disk.why();
    const std::string out = disk.path() + "/out.tif";
    writeFileBytes(out, "old image");
    writeFileBytes(disk.path() + "/out.tfw", "old world");
    const int held = ::open(out.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_GT(disk.freeBytes(), imagePages * page);
    writeFileBytes(disk.path() + "/filler", std::string(disk.freeBytes() - imagePages * page, 'f'));
    ASSERT_EQ(disk.freeBytes(), imagePages * page);

    EXPECT_FALSE(raster.ConvertAndWrite(1.0, out, 0, false, true, messages_));
    ::close(held);
    EXPECT_EQ(readFileBytes(out), "old image");
    EXPECT_EQ(readFileBytes(disk.path() + "/out.tfw"), "old world");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 3);

    // With room again the save goes through, and the disk can be ejected
    // as soon as it has.
    std::filesystem::remove(disk.path() + "/filler");
    EXPECT_TRUE(raster.ConvertAndWrite(1.0, out, 0, false, true, messages_));
    EXPECT_TRUE(disk.unmount()) << "the disk cannot be ejected: " << std::strerror(errno);
}

// An image without georeferencing that replaces a georeferenced one takes
// the old world file (either letter case) with it: left beside the new
// image it would place it where the old one lay. A new output leaves a
// world file of its name alone, as it belongs to no file replaced.
TEST_F(ImageOutputTest, WithoutGeoreferencingTheReplacedImagesWorldFileGoes) {
    const std::string source = tiff("image.tif", 8, 8);
    CRasterImage placed;
    place(placed, source);
    const std::string out = dir_.path("out.tif");
    ASSERT_TRUE(placed.ConvertAndWrite(1.0, out, 0, false, true, messages_));
    writeFileBytes(dir_.path("out.TFW"), "other case");
    const std::string fresh = dir_.path("fresh.tif");
    writeFileBytes(dir_.path("fresh.tfw"), "a world file of no image");

    CRasterImage plain;
    ASSERT_TRUE(plain.OpenImage(source));
    ASSERT_FALSE(plain.IsGeoReferenced());
    ASSERT_TRUE(plain.ConvertAndWrite(1.0, out, 0, false, true, messages_));
    ASSERT_TRUE(plain.ConvertAndWrite(1.0, fresh, 0, false, true, messages_));
    EXPECT_EQ(dir_.names(),
              (std::vector<std::string>{"fresh.tfw", "fresh.tif", "image.tif", "out.tif"}));
    CRasterImage written;
    ASSERT_TRUE(written.OpenImage(out));
    EXPECT_FALSE(written.IsGeoReferenced());
}

// The world files an output has, in whatever letter case and as ".tfw"
// or as its extension followed by "w": a placed output rewrites the one a
// reader takes and the others go; an unplaced one takes them all away.
// Afterwards one world file at most is left, and the georeferencing module
// and GDAL place the new image alike, where it belongs or not at all.
TEST_F(ImageOutputTest, TheWorldFilesAnOutputHasInAnyCaseAreReplacedOrRemoved) {
    const std::string source = tiff("image.tif", 8, 8);
    CRasterImage placed;
    place(placed, source);
    CRasterImage plain;
    ASSERT_TRUE(plain.OpenImage(source));
    const struct {
        const char* output;
        std::vector<const char*> worlds;
        bool placed;
        const char* left; // the world file left, "" for none, "*" for any one
    } cases[] = {
        {"out.tif", {"out.Tfw"}, true, "out.Tfw"},
        {"out.tif", {"OUT.TFW"}, true, "OUT.TFW"},
        {"out.tif", {"out.tifw"}, true, "out.tfw"},
        {"out.tif", {"out.TIFW", "out.TFW"}, true, "out.TFW"},
        {"out.tif", {"out.tFw", "out.Tfw", "out.tfw"}, true, "*"},
        {"out.tiff", {"out.tiffw"}, true, "out.tfw"},
        {"out.tif", {"out.Tfw", "out.tifw"}, false, ""},
        {"out.TIF", {"out.TIFW", "OUT.tfw"}, false, ""},
        {"out.tiff", {"out.TIFFW"}, false, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir_.path("c"));
        std::filesystem::create_directory(dir_.path("c"));
        const std::string out = dir_.path(std::string("c/") + c.output);
        std::string where = std::string(c.placed ? "placed " : "unplaced ") + c.output + " over";
        writeFileBytes(out, "old image");
        for (const char* world : c.worlds) {
            writeFileBytes(dir_.path(std::string("c/") + world),
                           printedWorldFile({1, 0, 0, -1, 111106, 222227}));
            where += std::string(" ") + world;
        }
        ASSERT_TRUE(
            (c.placed ? placed : plain).ConvertAndWrite(1.0, out, 0, false, true, messages_))
            << where;
        std::vector<std::string> worlds = dir_.names("c");
        worlds.erase(std::find(worlds.begin(), worlds.end(), c.output));
        const std::string left = c.left;
        if (left == "*")
            EXPECT_EQ(worlds.size(), 1u) << where;
        else
            EXPECT_EQ(worlds,
                      left.empty() ? std::vector<std::string>{} : std::vector<std::string>{left})
                << where;
        CRasterImage written;
        ASSERT_TRUE(written.OpenImage(out)) << where;
        ASSERT_EQ(written.IsGeoReferenced(), c.placed) << where;
        if (c.placed)
            expectSameFootprint(written.GetFootprint(), placedFootprint(8, 8, 0), 1e-9, where);
        if (!haveGdal())
            continue;
        const auto gdal = gdalFootprint(out, 8, 8);
        ASSERT_EQ(gdal.has_value(), c.placed) << where << ", GDAL";
        if (gdal)
            expectSameFootprint(*gdal, placedFootprint(8, 8, 0), 1e-9, where + ", GDAL");
    }
}

// Two names of one file (letter cases on a file system that ignores case;
// hard links here) are one world file: never a second one to remove, and
// never one to write twice through a link that leads beside it.
TEST_F(ImageOutputTest, NamesOfOneFileAreOneWorldFile) {
    const std::string out = tiff("out.tif", 4, 4);
    writeFileBytes(dir_.path("out.tfw"), "world");
    ASSERT_EQ(::link(dir_.path("out.tfw").c_str(), dir_.path("out.TFW").c_str()), 0);
    const TiffWorldFiles files = TiffWorldFilesOf(out);
    EXPECT_TRUE(files.written == dir_.path("out.tfw") || files.written == dir_.path("out.TFW"))
        << files.written;
    EXPECT_TRUE(files.stale.empty()) << files.stale.front();

    std::filesystem::create_directory(dir_.path("view"));
    const std::string link = dir_.path("view/out.tif");
    std::filesystem::create_symlink(out, link);
    std::filesystem::create_symlink(dir_.path("out.tfw"), dir_.path("view/out.tfw"));
    const TiffWorldFiles linked = TiffWorldFilesOf(link);
    EXPECT_EQ(linked.written, dir_.path("view/out.tfw"));
    EXPECT_TRUE(linked.linked.empty()) << linked.linked.front();
    EXPECT_TRUE(linked.stale.empty()) << linked.stale.front();
}

// A world file is part of its output's name: one the user may not write
// makes the save fail like a read-only image would, the image and every
// world file left as they were, whether the save would rewrite it or
// remove it (as "nobody" where the test runs as root).
TEST_F(ImageOutputTest, AReadOnlyWorldFileMakesTheSaveFailAndNothingChanges) {
    const std::string source = tiff("image.tif", 8, 8);
    CRasterImage placed;
    place(placed, source);
    CRasterImage plain;
    ASSERT_TRUE(plain.OpenImage(source));
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    const struct {
        bool placed;
        const char* readOnly;
        const char* other; // a writable world file beside it, or none
    } cases[] = {
        {false, "out.tfw", nullptr}, {false, "out.TFW", "out.tifw"}, {false, "out.tifw", nullptr},
        {true, "out.tfw", nullptr},  {true, "out.tifw", "out.tfw"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir_.path("c"));
        std::filesystem::create_directory(dir_.path("c"));
        ASSERT_EQ(::chmod(dir_.path("c").c_str(), 0777), 0);
        const std::string where = std::string(c.placed ? "placed, " : "unplaced, ") + c.readOnly;
        const std::string out = dir_.path("c/out.tif");
        writeFileBytes(out, "old image");
        ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
        const std::string readOnly = dir_.path(std::string("c/") + c.readOnly);
        writeFileBytes(readOnly, "old world");
        ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
        if (c.other) {
            writeFileBytes(dir_.path(std::string("c/") + c.other), "other world");
            ASSERT_EQ(::chmod(dir_.path(std::string("c/") + c.other).c_str(), 0666), 0);
        }
        const std::vector<std::string> before = dir_.names("c");
        CRasterImage& image = c.placed ? placed : plain;
        EXPECT_TRUE(write_faults::asUnprivilegedUser([&] {
                        return !image.ConvertAndWrite(1.0, out, 0, false, true, messages_);
                    }).returned(true))
            << where;
        EXPECT_EQ(readFileBytes(out), "old image") << where;
        EXPECT_EQ(readFileBytes(readOnly), "old world") << where;
        EXPECT_EQ(dir_.names("c"), before) << where;
    }
}

// The images that take an output's world file for theirs: TIFF images of
// the same name before the extension in any letter case, by content or by
// name (GDAL goes by the name), beside the output path as given; beside
// the file a link names only where a world file there would be rewritten.
TEST_F(ImageOutputTest, TheImagesThatReadAnOutputsWorldFile) {
    for (const char* name : {"x.tiff", "x.TIF", "x", "x.dat", "X.tiff", "x.a.tif", "xx.tif"})
        tiff(name, 4, 4);
    writeFileBytes(dir_.path("x.TIFF"), "named as a TIFF");
    writeFileBytes(dir_.path("x.png"), "no image");
    std::filesystem::create_directory(dir_.path("x.tif.d"));
    std::filesystem::create_directory(dir_.path("x.folder"));
    const std::vector<std::string> readers = {dir_.path("X.tiff"), dir_.path("x"),
                                              dir_.path("x.TIF"),  dir_.path("x.TIFF"),
                                              dir_.path("x.dat"),  dir_.path("x.tiff")};
    const std::string out = dir_.path("x.tif");
    for (const bool outputExists : {false, true}) {
        if (outputExists)
            tiff("x.tif", 4, 4);
        const SiblingReaders found = TiffWorldFileReaders(out);
        EXPECT_EQ(found.images, readers);
        EXPECT_EQ(found.worldFile, dir_.path("x.tfw")) << "no world file yet";
    }
    writeFileBytes(dir_.path("x.Tfw"), "world");
    EXPECT_EQ(TiffWorldFileReaders(out).worldFile, dir_.path("x.Tfw"));
    EXPECT_TRUE(TiffWorldFileReaders(dir_.path("xx.tif")).images.empty());
    EXPECT_TRUE(TiffWorldFileReaders(dir_.path("y.tif")).images.empty());

    // Through a link, the world file is the one beside the link; the
    // images beside the file linked to read a world file only where one is.
    std::filesystem::create_directory(dir_.path("view"));
    const std::string link = dir_.path("view/x.tif");
    std::filesystem::create_symlink(out, link);
    tiff("view/x.tiff", 4, 4);
    EXPECT_EQ(TiffWorldFileName(link), dir_.path("view/x.tfw"));
    std::filesystem::remove(dir_.path("x.Tfw"));
    EXPECT_EQ(TiffWorldFileReaders(link).images,
              std::vector<std::string>{dir_.path("view/x.tiff")});
    writeFileBytes(dir_.path("x.TFW"), "world");
    std::vector<std::string> both = readers;
    both.push_back(dir_.path("view/x.tiff"));
    std::sort(both.begin(), both.end());
    EXPECT_EQ(TiffWorldFileReaders(link).images, both);
}

// A world file that another image beside the output reads is its
// placement too: an output never removes it, and a replaced output's stale
// world file in the other letter case goes only when no other image reads
// it. The placements are read back by the georeferencing module and GDAL.
TEST_F(ImageOutputTest, AWorldFileAnotherImageReadsIsNeverRemoved) {
    const std::string source = tiff("image.tif", 8, 8);
    CRasterImage placed;
    place(placed, source);
    CRasterImage plain;
    ASSERT_TRUE(plain.OpenImage(source));
    const auto placementOf = [](const std::string& path) {
        CRasterImage image;
        EXPECT_TRUE(image.OpenImage(path)) << path;
        return image.IsGeoReferenced() ? image.GetFootprint().GetBoundingBox() : CBoundingBox();
    };

    // a.tiff reads a.tfw, which an unplaced output replacing a.tif leaves.
    const std::string a = dir_.path("a.tif");
    const std::string other = tiff("a.tiff", 8, 8);
    ASSERT_TRUE(placed.ConvertAndWrite(1.0, a, 0, false, true, messages_));
    const CBoundingBox box = placementOf(other);
    ASSERT_EQ(box.minX, 100);
    ASSERT_TRUE(plain.ConvertAndWrite(1.0, a, 0, false, true, messages_));
    EXPECT_TRUE(std::filesystem::exists(dir_.path("a.tfw")));
    const CBoundingBox kept = placementOf(other);
    EXPECT_EQ(kept.minX, box.minX);
    EXPECT_EQ(kept.maxY, box.maxY);
    if (const auto gdal = gdalFootprint(other, 8, 8))
        expectSameFootprint(*gdal, placedFootprint(8, 8, 0), 1e-9, "GDAL, a.tiff");

    // A stale out.TFW beside a replaced placed output goes; beside one that
    // another image reads, it stays.
    for (const bool otherReader : {false, true}) {
        const std::string where = otherReader ? "with out.tiff" : "alone";
        const std::string out = dir_.path("out.tif");
        ASSERT_TRUE(placed.ConvertAndWrite(1.0, out, 0, false, true, messages_));
        if (otherReader)
            tiff("out.tiff", 8, 8);
        writeFileBytes(dir_.path("out.TFW"), "stale");
        ASSERT_TRUE(placed.ConvertAndWrite(1.0, out, 0, false, true, messages_));
        EXPECT_EQ(std::filesystem::exists(dir_.path("out.TFW")), otherReader) << where;
        EXPECT_EQ(readFileBytes(dir_.path("out.tfw")), readFileBytes(dir_.path("a.tfw"))) << where;
    }
}

// Saved through a symbolic link, the link stays and names the new image,
// and every name that reaches the image places it as its new world file
// does, or not at all: a placed output's world file goes beside the link
// (where GDAL and the georeferencing module look), the one beside the file
// linked to is rewritten with it, and an unplaced output takes both away.
// Dangling links likewise. Placements are read back by the georeferencing
// module and by GDAL on both paths.
TEST_F(ImageOutputTest, ThroughALinkEveryNameOfTheImageKeepsItsPlacement) {
    const std::string source = tiff("image.tif", 8, 8);
    std::filesystem::create_directories(dir_.path("e"));
    std::filesystem::create_directories(dir_.path("a"));
    const std::string real = dir_.path("e/real.tif");
    const std::string link = dir_.path("a/l.tif");
    ASSERT_EQ(::symlink("../e/real.tif", link.c_str()), 0);
    CRasterImage placed;
    place(placed, source);
    CRasterImage plain;
    ASSERT_TRUE(plain.OpenImage(source));
    const CCornerQuad expected = placedFootprint(8, 8, 0);
    const auto expectPlaced = [&](const std::string& path, bool placedThere,
                                  const std::string& where) {
        CRasterImage image;
        ASSERT_TRUE(image.OpenImage(path)) << where;
        ASSERT_EQ(image.IsGeoReferenced(), placedThere) << where << ", " << path;
        if (placedThere)
            expectSameFootprint(image.GetFootprint(), expected, 1e-9, where);
        if (!haveGdal())
            return;
        const auto gdal = gdalFootprint(path, 8, 8);
        ASSERT_EQ(gdal.has_value(), placedThere) << where << ", GDAL, " << path;
        if (gdal)
            expectSameFootprint(*gdal, expected, 1e-9, where + ", GDAL");
    };

    for (const bool dangling : {true, false}) {
        const std::string where = dangling ? "dangling link" : "link";
        std::filesystem::remove(real);
        if (!dangling)
            writeFileBytes(real, "old image");
        writeFileBytes(dir_.path("a/l.tfw"), printedWorldFile({1, 0, 0, -1, 111106, 222227}));
        writeFileBytes(dir_.path("e/real.TFW"), printedWorldFile({1, 0, 0, -1, 7, 8}));
        writeFileBytes(dir_.path("e/real.tifw"), printedWorldFile({1, 0, 0, -1, 9, 9}));
        ASSERT_TRUE(placed.ConvertAndWrite(1.0, link, 0, false, true, messages_)) << where;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << where;
        expectPlaced(link, true, where + ", placed, link path");
        expectPlaced(real, true, where + ", placed, target path");
        EXPECT_EQ(readFileBytes(dir_.path("e/real.TFW")), readFileBytes(dir_.path("a/l.tfw")));
        // The image replaced takes its other world files with it; a new one
        // (through a dangling link) leaves them.
        if (!dangling) {
            EXPECT_EQ(dir_.names("e"), (std::vector<std::string>{"real.TFW", "real.tif"}));
        }

        ASSERT_TRUE(plain.ConvertAndWrite(1.0, link, 0, false, true, messages_)) << where;
        expectPlaced(link, false, where + ", unplaced, link path");
        expectPlaced(real, false, where + ", unplaced, target path");
        EXPECT_EQ(dir_.names("a"), std::vector<std::string>{"l.tif"}) << where;
    }
}

// Killed in the middle of an image, by kill -9 between two bands of rows or
// at a file-size limit, the program leaves the old files and nothing else.
TEST_F(ImageOutputTest, AProcessKilledWhileWritingLeavesNoTemporaryFile) {
    using namespace write_faults;
    CRasterImage raster;
    place(raster, tiff("image.tif", 16, 600));
    const std::string out = dir_.path("out.tif");
    writeFileBytes(out, "old image");
    writeFileBytes(dir_.path("out.tfw"), "old world");
    const struct {
        const char* name;
        std::function<ChildEnd()> run;
        int signal;
    } cases[] = {
        {"kill -9 at the third band",
         [&] {
             return inChild([&] {
                 int bands = 0;
                 return raster.ConvertAndWrite(1.0, out, 0, false, true, messages_, [&] {
                     if (++bands == 3)
                         killSelf();
                     return false;
                 });
             });
         },
         SIGKILL},
        {"file-size limit",
         [&] {
             return withFileSizeLimit(4096, AtLimit::Die, [&] {
                 return raster.ConvertAndWrite(1.0, out, 0, false, true, messages_);
             });
         },
         SIGXFSZ},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.run().killedBy(c.signal)) << c.name;
        EXPECT_EQ(readFileBytes(out), "old image") << c.name;
        EXPECT_EQ(readFileBytes(dir_.path("out.tfw")), "old world") << c.name;
        EXPECT_EQ(dir_.names(), (std::vector<std::string>{"image.tif", "out.tfw", "out.tif"}))
            << c.name;
    }
}

// An input whose pixels cannot be read fails the output like any read
// failure: nothing is written, and the user is told which input could not
// be read (127) rather than that the output could not be created.
TEST_F(ImageOutputTest, AnInputThatCannotBeReadIsNamedAndNothingIsWritten) {
    TiffSpec g4;
    g4.width = 800;
    g4.height = 600;
    g4.bitsPerSample = 1;
    g4.photometric = PHOTOMETRIC_MINISWHITE;
    g4.compression = COMPRESSION_CCITTFAX4;
    TiffSpec lzw;
    lzw.width = lzw.height = 256;
    lzw.compression = COMPRESSION_LZW;
    lzw.tileWidth = lzw.tileLength = 128;
    const struct {
        const char* name;
        TiffSpec spec;
        uint8_t damage;
    } cases[] = {
        {"G4 with 2000 bytes zeroed", g4, 0},
        {"LZW tiles with codes beyond the table", lzw, 0xFF},
    };
    for (const auto& c : cases) {
        const std::string in = writePatternTiff(dir_, "corrupt.tif", c.spec);
        ASSERT_TRUE(damageStripBytes(in, 500, 2000, c.damage)) << c.name;
        CRasterImage raster;
        place(raster, in);
        for (const double factor : {1.0, 2.0}) {
            const std::string out = dir_.path("out.tif");
            writeFileBytes(out, "old image");
            writeFileBytes(dir_.path("out.tfw"), "old world");
            messages_.expect(kCannotReadInput);
            const size_t shown = messages_.shown().size();
            EXPECT_FALSE(raster.ConvertAndWrite(factor, out, 128, false, false, messages_))
                << c.name;
            ASSERT_EQ(messages_.shown().size(), shown + 1) << c.name;
            EXPECT_EQ(messages_.shown().back().text, "Unable to read input file: " + in) << c.name;
            EXPECT_EQ(readFileBytes(out), "old image") << c.name;
            EXPECT_EQ(readFileBytes(dir_.path("out.tfw")), "old world") << c.name;
            EXPECT_EQ(dir_.names(), (std::vector<std::string>{"corrupt.tif", "out.tfw", "out.tif"}))
                << c.name;
        }
    }
}

// On an exFAT stick (no hard links, no swapping of names, letter case
// ignored), conversions over an existing image and its world file end as
// anywhere else: the new image, its world file or none, nothing else, and
// a disk that can be ejected at once. (The FUSE FAT driver refuses a
// rewrite of a TIFF's header once data follows it, a fault of its own; FAT
// saves are tested in removable_disk_test.)
TEST_F(ImageOutputTest, ConversionsOverExistingOutputsOnARemovableDisk) {
    RemovableDisk disk(RemovableDisk::Format::ExFat);
    if (!disk.mounted())
        GTEST_SKIP() << "no removable disk to write to: " << disk.why();
    CRasterImage placed, plain;
    place(placed, tiff("image.tif", 8, 8));
    ASSERT_TRUE(plain.OpenImage(dir_.path("image.tif")));
    const struct {
        const char* name;
        CRasterImage* raster;
        const char* oldImage;
        const char* oldWorld;
        std::vector<std::string> left;
    } cases[] = {
        {"placed", &placed, "out.tif", "out.tfw", {"out.tfw", "out.tif"}},
        // The world file the image has is rewritten under its own name.
        {"placed, old names in capitals", &placed, "OUT.tif", "OUT.TFW", {"OUT.TFW", "out.tif"}},
        {"without georeferencing", &plain, "out.tif", "out.tfw", {"out.tif"}},
    };
    for (const auto& c : cases) {
        writeFileBytes(disk.path(c.oldImage), "old image");
        writeFileBytes(disk.path(c.oldWorld), "old world");
        EXPECT_TRUE(c.raster->ConvertAndWrite(1.0, disk.path("out.tif"), 0, false, true, messages_))
            << c.name;
        EXPECT_EQ(readBack(disk.path("out.tif")).width, 8u) << c.name;
        const std::vector<std::string> names = namesInFolder(disk.path());
        EXPECT_EQ(names, c.left) << c.name;
        for (const std::string& name : names)
            std::filesystem::remove(disk.path(name));
    }
    EXPECT_TRUE(disk.unmount()) << "the disk cannot be ejected: " << std::strerror(errno);
}

} // namespace
