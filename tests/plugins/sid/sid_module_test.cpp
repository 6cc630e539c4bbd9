// The MrSID reader module loaded from the plug-in folder, directly and
// through the imaging layer.

#include "analyzer_module.h"
#include "file_px_stream.h"
#include "mg2_encoder.h"
#include "mg2_file_writer.h"
#include "module_symbols.h"
#include "mrsid_file_image.h"
#include "px80.h"
#include "px80_test_support.h"
#include "px_attributes.h"
#include "qm_exception.h"
#include "reader_session.h"
#include "sid_file_analyzer.h"
#include "sid_test_files.h"
#include "tiff_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Checks the SID reader module, which is loaded by name, in six ways: its exported symbols and
// identify strings, its analyzer's attributes and magic-byte identification, opening through the
// imaging layer, tiles at chosen widths, composites and generation-2 files, the memory budget, and
// damaged input. SidModule binds AnalyzerModule to the module name, and the fixture's SetUp stops
// every test whose module failed to load. Most tile tests open a ReaderSession, set a width, and
// read back the width and length actually served. They then find the level of sid::openTiledImage
// whose width matches and compare each 128 x 128 tile with the same area cut from
// sidtest::directRegion of that level.
class SidModule : public AnalyzerModule {
public:
    SidModule() : AnalyzerModule("pxsidrd80") {}
};

class SidModuleTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body, so no test runs against a module that did
    // not load, and the module's own error text is shown.
    void SetUp() override { ASSERT_TRUE(module_.ready()) << module_.error(); }

    // Writes the image into the fixture's temporary folder and returns the file's path, which the
    // tests hand to streams, sessions and descriptors.
    std::string write(const std::string& name, const mg3test::Mg3ImageFile& image) {
        return sidtest::writeImage(dir_, name, image);
    }

    SidModule module_;
    TempFolder dir_{"pwsidmodule"};
};

TEST_F(SidModuleTest, ExportsOnlyItsTwoEntryPoints) {
    // The comparison is of whole sets, so any symbol the module exports beyond these two fails it.
    EXPECT_EQ(definedDynamicSymbols(productModulePath("pxsidrd80")),
              (std::set<std::string>{"moduleIdentify", "newPxFileAnalyzer"}));
    // Indexes 0 and 1 name the services, while 2 and -1 give null, so only those two indexes
    // answer.
    const auto identify = module_.identify();
    EXPECT_STREQ(identify(0), "PX Image File Service");
    EXPECT_STREQ(identify(1), "PX Image File Reader");
    EXPECT_EQ(identify(2), nullptr);
    EXPECT_EQ(identify(-1), nullptr);

    PxFileAnalyzer& analyzer = module_.analyzer();
    EXPECT_STREQ(analyzer.formatName(), "SID");
    EXPECT_STREQ(analyzer.description(), "Mr. SID Reader");
    EXPECT_STREQ(analyzer.extensions()[0], "sid");
    EXPECT_EQ(analyzer.extensions()[1], nullptr);
    ASSERT_NE(analyzer.legalNotice(), nullptr);
    EXPECT_GT(std::strlen(analyzer.legalNotice()), 0u);
    EXPECT_EQ(analyzer.vendorName(), nullptr);
    // The slot is preset to 77 so that the ImageWidth query, which answers 0, can be shown to
    // leave it untouched.
    PxAttributeValue slot{};
    slot.integer = 77;
    EXPECT_EQ(analyzer.getAttribute(FormatFlag16893, &slot), 1);
    EXPECT_EQ(analyzer.getAttribute(FormatFlag16903, &slot), 1);
    EXPECT_EQ(analyzer.getAttribute(ImageWidth, &slot), 0);
    EXPECT_EQ(slot.integer, 77);
    // A genuine SID stream is offered to createWriter, so the null result shows the analyzer
    // writes nothing even for its own format.
    FilePxStream stream(write("image.sid", sidtest::patternImage(64, 64, 1, 1, false)));
    EXPECT_EQ(analyzer.createWriter(&stream), nullptr);
}

TEST_F(SidModuleTest, IdentifiesByTheFirstFourBytes) {
    // The four-byte magic, which is case-sensitive, as the "MSID" case shows.
    const std::string header = "msid";
    const struct {
        const char* name;
        std::string bytes;
        const char* format;
        int expected;
    } cases[] = {
        {"version 1", header + "\1rest", nullptr, 2},
        {"version 2", header + "\2rest", nullptr, 2},
        {"version 3", header + "\3rest", nullptr, 2},
        {"version 4", header + "\4rest", nullptr, 2},
        {"version 0x80", header + "\x80rest", nullptr, 2},
        {"magic alone", header, nullptr, 2},
        {"by name", header + "\3", "SID", 2},
        {"lower-case name", header + "\3", "sid", 0},
        {"other name", header + "\3", "ECW", 0},
        {"three bytes", "msi", nullptr, 0},
        {"empty", "", nullptr, 0},
        {"other magic", "MSID\3", nullptr, 0},
        {"by name, other magic", "TIFF", "SID", 0},
    };
    // Each case is written to its own file named after it, so a failure message names the case.
    for (const auto& c : cases) {
        FilePxStream stream(dir_.write(std::string(c.name) + ".sid", c.bytes));
        ASSERT_TRUE(stream.open(0)) << c.name;
        // Any bytes after "msid", or none, give 2. A format name gives 2 only if it is exactly
        // "SID" and the magic is present, so "sid", "ECW" or a TIFF header under "SID" give 0.
        EXPECT_EQ(module_.analyzer().identify(&stream, c.format), c.expected) << c.name;
        // When the given name is not "SID", the next read must still yield the file's first byte,
        // showing the stream's position was left at the start.
        if (c.format && std::strcmp(c.format, "SID") != 0) {
            char first = 0;
            // An empty file reads 0 bytes and leaves first at 0; every non-SID name case here has
            // bytes, but the guard keeps the check exact.
            EXPECT_EQ(stream.read(&first, 1), c.bytes.empty() ? 0 : 1) << c.name;
            EXPECT_EQ(first, c.bytes.empty() ? 0 : c.bytes[0]) << c.name << ": stream was read";
        }
    }
    // The stream is never opened and its file never written, yet identify answers 0.
    FilePxStream missing(dir_.path("missing.sid"));
    EXPECT_EQ(module_.analyzer().identify(&missing, nullptr), 0);
    EXPECT_EQ(module_.analyzer().identify(nullptr, nullptr), 0);
}

// Grey images are grey; the reader's colour pixels of three samples and
// a padding byte are RGB, and a TIFF written from them has three samples,
// the image's own.
TEST_F(SidModuleTest, OpensThroughTheImagingLayer) {
    const struct {
        const char* name;
        unsigned bands;
        PxPixTyp pixelType;
    } cases[] = {{"grey", 1, pxPixTypByte}, {"rgb", 3, pxPixTypRgb}};
    // Kept alive for the whole test, since every PxFileDesc below is opened while it exists.
    ProductModules modules({"pxsidrd80"});
    for (const auto& c : cases) {
        const std::string path =
            write(std::string(c.name) + ".sid", sidtest::patternImage(300, 200, c.bands, 2));
        // Detection without a format name and with "SID" must give the same description.
        for (const char* format : {static_cast<const char*>(nullptr), "SID"}) {
            PxFileDesc file(path.c_str(), format, 0);
            ASSERT_TRUE(file.isValid()) << c.name;
            EXPECT_STREQ(file.formatName(), "SID") << c.name;
            EXPECT_EQ(file.size(), (PxSize{300, 200})) << c.name;
            EXPECT_EQ(file.pixelType(), c.pixelType) << c.name;
        }
        const std::string out = dir_.path(std::string(c.name) + ".tif");
        {
            PxFileDesc file(path.c_str(), nullptr, 0);
            PxFileDesc output(out.c_str(), "TIFF", 1);
            // Writing the full-size filter of the SID file into the TIFF descriptor returns 1 on
            // success.
            ASSERT_EQ(output.write(file.getFilter(pxSizeFull), 0), 1) << c.name;
        }
        TiffFacts facts;
        ASSERT_TRUE(readTestTiff(out, facts)) << c.name;
        EXPECT_EQ(facts.samplesPerPixel, c.bands) << c.name;
        EXPECT_TRUE(facts.extraSamples.empty()) << c.name;
        // Rows hold bands samples per pixel, so RGB is 300 x 200 x 3 = 180000 bytes and grey
        // 60000.
        ASSERT_EQ(facts.rows.size(), size_t(300) * 200 * c.bands) << c.name;
        // Every sample must equal the pattern, so the full-size picture comes back exactly.
        bool same = true;
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t x = 0; x < 300; ++x)
                for (uint32_t b = 0; b < c.bands; ++b)
                    same = same && facts.rows[(size_t(y) * 300 + x) * c.bands + b] ==
                                       sidtest::patternSample(x, y, b);
        EXPECT_TRUE(same) << c.name;
    }
    // The magic alone passes identification, but a file with nothing after it must not open as
    // valid.
    PxFileDesc foreign(dir_.write("foreign.sid", "msid\4rest of it").c_str(), nullptr, 0);
    EXPECT_FALSE(foreign.isValid());
}

TEST_F(SidModuleTest, EveryTileIsTheRegionTheNavigatorDecodes) {
    const struct {
        const char* name;
        uint32_t width, height;
        unsigned bands, levels;
        std::vector<int32_t> requests;
    } cases[] = {
        // Full size, half, a third, an eighth, 1 and just past full size.
        {"grey", 300, 200, 1, 2, {-1, 300, 150, 100, 76, 37, 1, 301}},
        {"rgb", 300, 200, 3, 2, {-1, 300, 150, 100, 37, 1, 301}},
        {"rgb one tile wide", 100, 300, 3, 1, {-1}},
        // The coarsest levels, 2 x 8 and 3 x 16, are too narrow to be
        // synthesized: the next finer level that decodes serves.
        {"thin", 129, 1000, 1, 7, {1, 2, 3, 4, 16, -1}},
    };
    for (const auto& c : cases) {
        const std::string path = write(std::string(c.name) + ".sid",
                                       sidtest::patternImage(c.width, c.height, c.bands, c.levels));
        // The image opened directly gives the reference decode, independent of the module's
        // reader.
        const auto image = sid::openTiledImage(path.c_str());
        ASSERT_TRUE(image) << c.name;
        // Grey tiles hold one byte per pixel; colour tiles hold three samples and a padding byte.
        const int pixelBytes = c.bands == 1 ? 1 : 4;
        for (int32_t request : c.requests) {
            // A fresh session for each request, so no cached strip of an earlier width takes part.
            ReaderSession session(module_.analyzer(), path);
            ASSERT_TRUE(session.opened()) << c.name;
            ASSERT_EQ(session.setWidth(request), 1) << c.name << " at " << request;
            // The served width can differ from the one asked for. With two levels of 300 (300,
            // 150, 75), a request of 76 is served at 150 and 301 at 600.
            const int32_t width = *session.integer(ImageWidth);
            const int32_t height = *session.integer(ImageLength);
            // Reading tile 0 before the reference decode shows the session serves a tile at this
            // width at all.
            ASSERT_FALSE(session.tile(0, pixelBytes).empty()) << c.name << " at " << request;
            // The search starts at the coarsest level and goes down, past 0 into negative,
            // magnified levels when the width exceeds full size, until a level's width equals the
            // served width.
            int32_t level = int32_t(c.levels);
            while (image->dimensionsAtLevel(level).width() != width)
                --level;
            const auto region = sidtest::directRegion(*image, level, 0, 0, width, height);
            // Only the bottom-right pixel's colour samples are checked against the pattern, which
            // confirms the reference itself at full size.
            if (level == 0) {
                // Lossless: the level is the written picture.
                for (uint32_t b = 0; b < (c.bands == 1 ? 1u : 3u); ++b)
                    EXPECT_EQ(region[(size_t(height - 1) * width + width - 1) * pixelBytes + b],
                              sidtest::patternSample(width - 1, height - 1, b))
                        << c.name;
            }
            // Tiles are 128 on a side, so the grid is ceil(width/128) x ceil(height/128); 300 x
            // 200 gives 3 x 2 = 6 tiles.
            const int tiles = ((width + 127) / 128) * ((height + 127) / 128);
            for (int index = 0; index < tiles; ++index)
                ASSERT_EQ(session.tile(index, pixelBytes),
                          sidtest::expectedTile(region, width, height, index, pixelBytes))
                    << c.name << " at " << request << ", tile " << index;
        }
    }
}

// Tiles of composites and of generation-2 files are those that the image's
// own region decoder gives at every width, or none when it does not decode.
// The mosaic's gaps hold its background, beyond it 0xFF.
TEST_F(SidModuleTest, CompositesAndGenerationTwoServeTheirDecodersRegions) {
    mg3test::Mg3CompositeFile mosaic;
    mosaic.originX = 0;
    // The mosaic's origin is set explicitly, with its Y at 199.
    mosaic.originY = 199;
    // Two RGB tiles, 150 x 100 at (0, 0) and 120 x 100 at (150, 60), which leaves uncovered gaps
    // inside the mosaic's bounds.
    mosaic.tiles.push_back({sidtest::patternImage(150, 100, 3, 1), 0, 0});
    mosaic.tiles.push_back({sidtest::patternImage(120, 100, 3, 1), 150, 60});
    const std::string composite = dir_.path("mosaic.sid");
    mg3test::writeCompositeFile(mosaic, composite);
    mg2test::Mg2File grid = mg2test::gridFile(200, 130, 1, 2, 64, 64, 32, 32);
    const std::string generation2 = dir_.path("generation2.sid");
    mg2test::saveFile(mg2test::writeFile(grid), generation2);
    for (const std::string& path : {composite, generation2}) {
        const auto image = sid::openTiledImage(path.c_str());
        ASSERT_TRUE(image) << path;
        // Colour space decides the tile layout: one byte for grey, four for anything else.
        const int pixelBytes = image->colorSpace().is(Quillmark::ColorSpace::grayscale) ? 1 : 4;
        const int32_t full = image->getWidth();
        // The requests are derived from each file's own full width: full, half, a third, an
        // eighth, 1, and one past full.
        for (int32_t request : {-1, full, full / 2, full / 3, full / 8, 1, full + 1}) {
            ReaderSession session(module_.analyzer(), path);
            ASSERT_TRUE(session.opened()) << path;
            ASSERT_EQ(session.setWidth(request), 1) << path << " at " << request;
            const int32_t width = *session.integer(ImageWidth);
            const int32_t height = *session.integer(ImageLength);
            // The search starts at the file's coarsest level and goes down until a level's width
            // equals the served width.
            int32_t level = image->getNumLevels();
            while (image->dimensionsAtLevel(level).width() != width)
                --level;
            std::vector<uint8_t> region;
            try {
                region = sidtest::directRegion(*image, level, 0, 0, width, height);
            } catch (const Quillmark::Exception&) {
                // Only the generation-2 file may fail to decode, and then
                // gives no tiles either.
                EXPECT_EQ(path, generation2);
                // When the reference decode throws, the session must not invent a tile either.
                EXPECT_TRUE(session.tile(0, pixelBytes).empty()) << path;
                // Nothing to compare against, so the tile grid is skipped for this width.
                continue;
            }
            const int tiles = ((width + 127) / 128) * ((height + 127) / 128);
            for (int index = 0; index < tiles; ++index)
                EXPECT_EQ(session.tile(index, pixelBytes),
                          sidtest::expectedTile(region, width, height, index, pixelBytes))
                    << path << " at " << request << ", tile " << index;
        }
    }
}

// A mosaic of 4 x 4 tiles of 64 x 64 serves every width a single image of
// 256 x 256 serves, down to 4 x 4, where its tiles are a pixel each.
TEST_F(SidModuleTest, ACompositeServesEveryWidthOfASingleImageOfItsSize) {
    mg3test::Mg3CompositeFile mosaic;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            mosaic.tiles.push_back({sidtest::patternImage(64, 64, 1, 6), 64 * column, 64 * row});
    const std::string path = dir_.path("sixteen.sid");
    mg3test::writeCompositeFile(mosaic, path);
    // A single image of the mosaic's size and level count, as the reference for which widths are
    // served.
    const std::string single = write("single.sid", sidtest::patternImage(256, 256, 1, 6));
    const auto image = sid::openTiledImage(path.c_str());
    ASSERT_TRUE(image);
    // Six levels of 256 give 256, 128, 64, 32, 16, 8 and 4, so a request of 1 is served at 4.
    for (const int32_t request : {256, 128, 32, 16, 8, 4, 1}) {
        ReaderSession session(module_.analyzer(), path), alone(module_.analyzer(), single);
        ASSERT_TRUE(session.opened() && alone.opened());
        ASSERT_EQ(session.setWidth(request), 1) << request;
        ASSERT_EQ(alone.setWidth(request), 1) << request;
        const int32_t width = *session.integer(ImageWidth);
        // The composite must choose the same width as the single image for every request.
        ASSERT_EQ(width, *alone.integer(ImageWidth)) << request;
        int32_t level = image->getNumLevels();
        while (image->dimensionsAtLevel(level).width() != width)
            --level;
        // The region is square, width x width, because the mosaic is 256 x 256.
        const std::vector<uint8_t> region =
            sidtest::directRegion(*image, level, 0, 0, width, width);
        // Only tile 0 is compared; at widths of 128 or less it holds the whole image, and at 256
        // its top-left quarter.
        EXPECT_EQ(session.tile(0, 1), sidtest::expectedTile(region, width, width, 0, 1)) << request;
    }
}

TEST_F(SidModuleTest, GenerationTwoTilesAreTheNavigatorsRegions) {
    for (uint32_t bands : {1u, 3u}) {
        // Pixels are interleaved, bands samples each, in rows of 300.
        std::vector<uint8_t> pixels(size_t(300) * 140 * bands);
        for (uint32_t y = 0; y < 140; ++y)
            for (uint32_t x = 0; x < 300; ++x)
                for (uint32_t b = 0; b < bands; ++b)
                    pixels[(size_t(y) * 300 + x) * bands + b] = sidtest::patternSample(x, y, b);
        mg2test::Mg2EncodeOptions options;
        options.levels = 2;
        const std::string path = dir_.path("mg2_" + std::to_string(bands) + ".sid");
        // Only the encoder's written bytes are saved as the file.
        mg2test::saveFile(mg2test::encodeImage(pixels, 300, 140, bands, options).written, path);
        const auto image = sid::openTiledImage(path.c_str());
        ASSERT_TRUE(image) << bands;
        const int pixelBytes = bands == 1 ? 1 : 4;
        // Among the requests, 301 and 600 both lie past full size and are served magnified.
        for (int32_t request : {-1, 300, 150, 100, 75, 37, 1, 301, 600}) {
            ReaderSession session(module_.analyzer(), path);
            ASSERT_TRUE(session.opened()) << bands;
            ASSERT_EQ(session.setWidth(request), 1);
            const int32_t width = *session.integer(ImageWidth);
            const int32_t height = *session.integer(ImageLength);
            // The file has two levels, so the search starts at level 2.
            int32_t level = 2;
            while (image->dimensionsAtLevel(level).width() != width)
                --level;
            const auto region = sidtest::directRegion(*image, level, 0, 0, width, height);
            if (level == 0) {
                // Nearly lossless at step 1: the picture, not zeros.
                int far = 0;
                for (uint32_t y = 0; y < 140; ++y)
                    for (uint32_t x = 0; x < 300; ++x)
                        for (uint32_t b = 0; b < bands; ++b)
                            far += std::abs(int(region[(size_t(y) * 300 + x) * pixelBytes + b]) -
                                            int(sidtest::patternSample(x, y, b))) > 8;
                // Fewer than 1% may be that far off, for example under 420 of the 42000 grey
                // samples.
                EXPECT_LT(far, 300 * 140 * int(bands) / 100) << bands;
            }
            const int tiles = ((width + 127) / 128) * ((height + 127) / 128);
            for (int index = 0; index < tiles; ++index)
                ASSERT_EQ(session.tile(index, pixelBytes),
                          sidtest::expectedTile(region, width, height, index, pixelBytes))
                    << bands << " bands at " << request << ", tile " << index;
        }
    }
}

TEST_F(SidModuleTest, ImagingLayerReadsTheDecodedRows) {
    // Kept for the whole loop so each PxFileDesc is opened while the module is listed.
    ProductModules modules({"pxsidrd80"});
    for (unsigned bands : {1u, 3u}) {
        const std::string path = write("rows" + std::to_string(bands) + ".sid",
                                       sidtest::patternImage(260, 140, bands, 2));
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid());
        // Colour rows are RGB: the tiles' padding byte does not reach them.
        const auto rows = readAllRows(file.getFilter(pxSizeFull));
        // The row data carries bands samples per pixel, so a colour pixel is 3 bytes, not the
        // tile's 4.
        ASSERT_EQ(rows.size(), size_t(260) * 140 * bands);
        // Every sample must match exactly.
        int mismatches = 0;
        for (uint32_t y = 0; y < 140; ++y)
            for (uint32_t x = 0; x < 260; ++x)
                for (unsigned b = 0; b < bands; ++b)
                    mismatches +=
                        rows[(size_t(y) * 260 + x) * bands + b] != sidtest::patternSample(x, y, b);
        EXPECT_EQ(mismatches, 0) << bands << " bands";
    }
}

TEST_F(SidModuleTest, CodedSubBlocksFollowTheImagingLayersMemoryBudget) {
    // A 300 x 260 RGB image in one sub-block of 4096 samples: its decode
    // takes about 1.1 MB, within a budget of 2 MB and beyond one of 1 MB.
    mg3test::Mg3ImageFile image = sidtest::patternImage(300, 260, 3, 0);
    image.blockSize = 4096;
    const std::string path = write("oneblock.sid", image);
    for (const int kilobytes : {1024, 2048}) {
        SCOPED_TRACE(kilobytes);
        // The second argument is the imaging layer's memory budget in kilobytes.
        ProductModules modules({"pxsidrd80"}, kilobytes);
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid());
        const auto rows = readAllRows(file.getFilter(pxSizeFull));
        // Under 1 MB the file still opens as valid, yet reading yields no rows.
        if (kilobytes == 1024) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        // Under 2 MB the whole picture comes back, 300 x 260 x 3 samples, every one exact.
        ASSERT_EQ(rows.size(), size_t(300) * 260 * 3);
        int mismatches = 0;
        for (uint32_t y = 0; y < 260; ++y)
            for (uint32_t x = 0; x < 300; ++x)
                for (unsigned b = 0; b < 3; ++b)
                    mismatches +=
                        rows[(size_t(y) * 300 + x) * 3 + b] != sidtest::patternSample(x, y, b);
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(SidModuleTest, DamagedFilesNeverCrash) {
    const mg3test::Bytes whole = mg3test::writeImageFile(sidtest::patternImage(150, 60, 3, 1));
    const std::string bytes(whole.begin(), whole.end());
    // Cut short at 40 lengths, and one byte flipped at 40 places.
    std::vector<std::string> damaged;
    for (size_t i = 0; i < 40; ++i) {
        // Lengths run from 0 (an empty file) to 39/40 of the whole in 40 equal steps.
        damaged.push_back(bytes.substr(0, bytes.size() * i / 40));
        std::string flipped = bytes;
        // Flips start at byte 4, past the "msid" magic, so each flipped file still identifies as
        // SID and reaches the reader.
        const size_t at = 4 + (bytes.size() - 4) * i / 40;
        // Every bit of the chosen byte is inverted.
        flipped[at] = char(~flipped[at]);
        damaged.push_back(flipped);
    }
    int opened = 0;
    for (size_t i = 0; i < damaged.size(); ++i) {
        ReaderSession session(module_.analyzer(),
                              dir_.write("damaged" + std::to_string(i) + ".sid", damaged[i]));
        // Files the reader refuses are counted out; the test only requires no crash.
        if (!session.opened())
            continue;
        ++opened;
        // Any file that opens must accept the full width.
        ASSERT_EQ(session.setWidth(-1), 1);
        // Tiles 0 and 1, then 0 again, reach both a fresh decode and one after the reader has seen
        // damaged data. The results are ignored.
        for (int index : {0, 1, 0})
            (void)session.tile(index, 4);
    }
    // Passes whatever the count, which is reported only.
    SUCCEED() << opened << " damaged files opened";
}

} // namespace
