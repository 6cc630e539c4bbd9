/*
 * Tests the plug-in host: where modules are looked up, how loadModule resolves names and counts
 * loads, and how a tile-serving reader from the test modules is driven. That reader recognises its
 * files by content as "PXTT" and records the host's calls in a log read back through an attribute.
 * The tests cover call order, when a fourth sample counts as alpha, scaling that picks a coarser
 * level, failing tiles and the "Correlation" name that passes unknown attribute ids to the reader.
 * They also check that module objects die before unloading and that pxEnter and leave nest.
 */
#include "px80_test_support.h"
#include "px_attributes.h"
#include "tiff_fixture.h"
#include "tile_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

const std::string kTestModules = PW_TEST_PLUGIN_DIR;

// The test executable lives in <build>/tests; its default plug-in folder is
// <build>/tests/plugins, the folder of the test modules.
TEST(PluginHost, DefaultFolderIsBesideTheExecutable) {
    // An empty folder selects the default; /proc/self/exe gives the running executable's path on
    // Linux.
    pxSetModuleFolder("");
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(pxModuleFolder(), (exe.parent_path() / "plugins").string());
}

TEST(PluginHost, LoadModuleMapsDllNamesAndRefusesFolders) {
    PxSession session(kTestModules);
    ASSERT_NE(pxRep, nullptr);
    // This and the loads at 551, 552 and 560 all return the same module, so it is unloaded four
    // times at the end.
    PxModule* codec = pxRep->loadModule("pxtestlzw.dll", 1);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(pxRep->loadModule("PXTESTLZW.DLL", 1), nullptr); // names keep their case
    EXPECT_EQ(pxRep->loadModule("pxtestlzw.so", 1), codec);
    EXPECT_EQ(pxRep->loadModule("pxtestlzw", 1), codec);
    // Names with a folder part are refused, whether relative or absolute.
    EXPECT_EQ(pxRep->loadModule("../plugins/pxtestlzw.dll", 1), nullptr);
    EXPECT_EQ(pxRep->loadModule((kTestModules + "/pxtestlzw.dll").c_str(), 1), nullptr);
    EXPECT_EQ(pxRep->loadModule("nosuchmodule.dll", 1), nullptr);
    EXPECT_EQ(pxRep->loadModule(nullptr, 1), nullptr);
    // The working folder plays no part.
    const auto cwd = std::filesystem::current_path();
    // Moving to "/" shows lookup uses the module folder only; the old folder is restored before
    // unloading.
    std::filesystem::current_path("/");
    EXPECT_EQ(pxRep->loadModule("pxtestlzw.dll", 1), codec);
    std::filesystem::current_path(cwd);
    for (int i = 0; i < 4; ++i)
        pxRep->unloadModule(codec);
}

class TileServiceTest : public ::testing::Test {
protected:
    // failTile -1 gives a file whose tiles all read; any other value names the tile that fails.
    std::string tileFile(const char* name, int32_t w, int32_t h, int32_t samples, int32_t levels,
                         int32_t failTile = -1) {
        const std::string path = dir_.path(name);
        writeFileBytes(path, tileFileBytes({.width = w,
                                            .height = h,
                                            .samples = samples,
                                            .levels = levels,
                                            .failTile = failTile}));
        return path;
    }
    static std::string callLog(const PxFileDesc& file) {
        PxAttributeValue slot{};
        if (!file.getAttribute(kTestCallLog, &slot))
            return {};
        // The string is copied out of the reader's buffer into the returned std::string.
        return static_cast<const char*>(slot.pointer);
    }

    TempFolder dir_;
    PxSession session_{kTestModules};
};

TEST_F(TileServiceTest, FoundByContentAndServedFromTiles) {
    const std::string path = tileFile("image.dat", 300, 200, 3, 0);
    PxFileDesc file(path.c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    EXPECT_STREQ(file.formatName(), "PXTT");
    EXPECT_STREQ(file.encodingName(), "UNCOMPRESSED");
    EXPECT_EQ(file.size(), (PxSize{300, 200}));
    EXPECT_EQ(file.pixelType().code(), 3);
    EXPECT_EQ(file.colorSpace().id(), 4);
    const auto rows = readAllRows(file.getFilter(pxSizeFull));
    ASSERT_EQ(rows.size(), 300u * 200 * 3);
    bool same = true;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            for (int c = 0; c < 3; ++c)
                same = same && rows[(size_t(y) * 300 + x) * 3 + c] == tilePixel(x, y, c);
    EXPECT_TRUE(same);

    // Width is set before any size query; tiles come row by row, each row
    // of tiles inside beginAccess/endAccess.
    const std::string log = callLog(file);
    // rfind at position 0 returning 0 means the log starts with these calls.
    EXPECT_EQ(log.rfind("open;set-1;get256;", 0), 0u) << log;
    // Each row of tiles must sit between one begin and one end, in tile order.
    EXPECT_NE(log.find("begin;tile0;tile1;tile2;end;begin;tile3;tile4;tile5;end;"),
              std::string::npos)
        << log;
}

// A tile pixel of three colours and a fourth byte is presented as RGB
// unless the reader answers ExtraSamples with alpha; the TIFF written from
// it has the samples presented, equal to the tiles' first ones.
TEST_F(TileServiceTest, AFourthSampleIsAlphaOnlyWhenTheReaderSaysSo) {
    const struct {
        const char* name;
        int32_t samples, extraSamples;
        int pixelType;
        std::vector<uint16_t> tiffExtraSamples;
    } cases[] = {
        {"grey", 1, -1, 1, {}},
        {"colours", 3, -1, 3, {}},
        {"colours and a padding byte", 4, 1, 3, {}},
        {"colours and a byte unexplained", 4, -1, 3, {}},
        {"colours and alpha", 4, EXTRASAMPLE_UNASSALPHA, 4, {EXTRASAMPLE_UNASSALPHA}},
    };
    for (const auto& c : cases) {
        const std::string path = dir_.path("image.dat");
        writeFileBytes(path, tileFileBytes({.width = 300,
                                            .height = 200,
                                            .samples = c.samples,
                                            .extraSamples = c.extraSamples}));
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid()) << c.name;
        // A four-sample pixel without alpha is presented with three samples; only the alpha case
        // keeps four.
        const int samples = c.pixelType == 1 ? 1 : c.pixelType;
        EXPECT_EQ(file.pixelType().code(), c.pixelType == 1 ? 2 : c.pixelType) << c.name;
        EXPECT_EQ(file.colorSpace().id(), c.samples == 1 ? 3 : 4) << c.name;
        PxAttributeValue slot{};
        ASSERT_TRUE(file.getAttribute(SamplesPerPixel, &slot)) << c.name;
        EXPECT_EQ(slot.integer, samples) << c.name;
        // ExtraSamples is answered only when four samples are presented.
        EXPECT_EQ(file.getAttribute(ExtraSamples, &slot), samples == 4 ? 1 : 0) << c.name;

        const std::string out = dir_.path("out.tif");
        {
            // The output descriptor is destroyed before libtiff reads the file.
            PxFileDesc output(out.c_str(), "TIFF", 1);
            ASSERT_EQ(output.write(file.getFilter(pxSizeFull), 0), 1) << c.name;
        }
        TiffFacts facts;
        ASSERT_TRUE(readTestTiff(out, facts)) << c.name;
        EXPECT_EQ(facts.samplesPerPixel, samples) << c.name;
        EXPECT_EQ(facts.extraSamples, c.tiffExtraSamples) << c.name;
        ASSERT_EQ(facts.rows.size(), size_t(300) * 200 * samples) << c.name;
        bool same = true;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                for (int s = 0; s < samples; ++s)
                    same = same &&
                           facts.rows[(size_t(y) * 300 + x) * samples + s] == tilePixel(x, y, s);
        EXPECT_TRUE(same) << c.name;
    }
}

TEST_F(TileServiceTest, ScalingPushesTheWantedWidthDown) {
    const std::string path = tileFile("levels.dat", 1000, 800, 1, 3);
    PxFileDesc file(path.c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    const double f = 6.0;
    // A factor of 1/6 takes 1000 x 800 down to 167 x 133.
    const Pxf scaled = newPxfScale(file.getFilter(pxSizeFull), 1 / f, 1 / f, Pxf::QualityNearest);
    ASSERT_FALSE(scaled.isNull());
    EXPECT_EQ(scaled.format().size, (PxSize{167, 133}));
    const auto rows = readAllRows(scaled);
    const std::string log = callLog(file);
    EXPECT_NE(log.find("set167;"), std::string::npos) << log; // ceil(1000 / 6)
    // Level 2 (250 x 200) is the coarsest that covers 167 pixels; pixels
    // come from it, sampled at the matching centres.
    const double fx = f * 250 / 1000, fy = f * 200 / 800;
    bool same = true;
    for (int y = 0; y < 133; ++y)
        for (int x = 0; x < 167; ++x) {
            const int64_t sx = int64_t(std::floor((x + 0.5) * fx)),
                          sy = int64_t(std::floor((y + 0.5) * fy));
            same = same && rows[size_t(y) * 167 + x] == tilePixel(sx << 2, sy << 2, 0);
        }
    EXPECT_TRUE(same);
    // The descriptor itself still answers its full size.
    PxAttributeValue slot{};
    // Scaling is inside the filter, so the descriptor's width stays 1000.
    ASSERT_TRUE(file.getAttribute(ImageWidth, &slot));
    EXPECT_EQ(slot.integer, 1000);
}

TEST_F(TileServiceTest, AFailingTileFailsTheWrite) {
    const std::string path = tileFile("broken.dat", 400, 300, 1, 0, 5);
    PxFileDesc file(path.c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    PxFileDesc out(dir_.path("out.tif").c_str(), "TIFF", 1);
    // Tile 5 fails, so write returns 0 and must leave no output file behind.
    EXPECT_EQ(out.write(file.getFilter(pxSizeFull), 0), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_.path("out.tif")));
}

TEST_F(TileServiceTest, UnknownIdsPassToTheReaderUnchanged) {
    const std::string path = dir_.path("image.tif");
    writeFileBytes(path, "not an image of any kind");
    // Naming "Correlation" opens the file without checking its content.
    PxFileDesc geo(path.c_str(), "Correlation", 0);
    ASSERT_TRUE(geo.isValid()); // no pixels, still valid
    EXPECT_TRUE(geo.getFilter(pxSizeFull).isNull());
    EXPECT_STREQ(geo.formatName(), "PXTT");
    const void* slot = nullptr;
    // The reader stores the slot's own address, which shows the pointer reached it unchanged.
    ASSERT_EQ(geo.getAttribute(kTestSlotAddress, &slot), 1);
    EXPECT_EQ(slot, &slot);
    EXPECT_FALSE(PxFileDesc(path.c_str(), nullptr, 0).isValid()); // never claimed by content
}

TEST_F(TileServiceTest, CorrelationOpenedForWritingKeepsTheFile) {
    const std::string path = dir_.path("image.tif");
    writeFileBytes(path, "original bytes");
    {
        // Mode 1 opens for writing without truncating; the append attribute adds to the existing
        // bytes.
        PxFileDesc geo(path.c_str(), "Correlation", 1);
        ASSERT_TRUE(geo.isValid());
        PxAttributeValue slot{};
        slot.pointer = "+trailer";
        EXPECT_EQ(geo.setAttribute(kTestAppend, &slot), 1);
    }
    EXPECT_EQ(readFileBytes(path), "original bytes+trailer");
    // Opening a missing file for writing under this name fails instead of creating it.
    EXPECT_FALSE(PxFileDesc(dir_.path("missing.tif").c_str(), "Correlation", 1).isValid());
}

TEST_F(TileServiceTest, UnknownFormatNameOpensNothing) {
    const std::string path = tileFile("image.dat", 10, 10, 1, 0);
    EXPECT_TRUE(PxFileDesc(path.c_str(), "PXTT", 0).isValid());
    // A name no module provides opens nothing, even for a file that PXTT could read.
    EXPECT_FALSE(PxFileDesc(path.c_str(), "ECW", 0).isValid());
}

// Every analyzer and reader a module made is gone before it is unloaded,
// even when a reader outlives pxRep.
TEST(PluginHostLifetime, ObjectsAreDestroyedBeforeTheModuleIsUnloaded) {
    TempFolder dir;
    const std::string report = dir.path("report.txt");
    const std::string path = dir.path("image.dat");
    // The filename points the test module at where to write its unload report.
    writeFileBytes(path, tileFileBytes({.width = 64, .height = 64}));
    {
        auto session = std::make_unique<PxSession>(kTestModules);
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid());
        PxAttributeValue slot{};
        slot.pointer = report.c_str();
        ASSERT_EQ(file.setAttribute(kTestUnloadReport, &slot), 1);
        const Pxf filter = file.getFilter(pxSizeFull);
        // The session ends while the filter still holds a reader; no report exists yet, and the
        // rows still read in full.
        session.reset(); // leave while the reader still lives
        EXPECT_FALSE(std::filesystem::exists(report));
        EXPECT_EQ(readAllRows(filter).size(), 64u * 64);
    }
    // The report appears only after the filter is gone and the module is unloaded.
    EXPECT_EQ(readFileBytes(report), "0");
}

TEST(PluginHostLifetime, EnterAndLeaveNest) {
    pxSetModuleFolder(kTestModules);
    // Two enters need two leaves: pxRep stays set after the first leave and becomes null after the
    // second.
    pxEnter(0x800000, 0, 1);
    pxEnter(0x800000, 0, 1);
    ASSERT_NE(pxRep, nullptr);
    pxRep->leave();
    ASSERT_NE(pxRep, nullptr);
    EXPECT_FALSE(pxRep->fileServices().empty());
    pxRep->leave();
    EXPECT_EQ(pxRep, nullptr);
    // Restores the default folder so other tests are unaffected.
    pxSetModuleFolder("");
}

} // namespace
