// Images made by GDAL, added through the editor page: the entries' boxes
// against GDAL's own reading of the same files, and the files the page
// writes.
#include "editor_page_fixture.h"

#include "history_combo_box.h"

#include "file_bytes.h"
#include "path_names.h"
#include "qt_text.h"
#include "shell_command.h"

#include <cmath>
#include <filesystem>
#include <numbers>

namespace raster::testing {
namespace {

using namespace editor;

// Every generated source image is 40 by 30 pixels; the rotated VRT hard-codes the same size, and
// each gdalFootprint call is given these values.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// Fixture that skips every test unless gdal_translate and gdalinfo are installed, then writes one
// gray and one RGB pattern TIFF of kWidth by kHeight into sources_, the folder every translate
// call reads from.
class GdalImages : public EditorPage {
protected:
    void SetUp() override {
        if (!haveTools({"gdal_translate", "gdalinfo"})) {
            GTEST_SKIP() << "gdal_translate and gdalinfo are needed (gdal-bin)";
        }
        // The gray source has one sample per pixel, the only kind the one-band Byte VRT below can
        // point at; the RGB one feeds the JPEG test.
        for (const auto& [name, photometric, samples] :
             {std::tuple{"gray.tif", PHOTOMETRIC_MINISBLACK, 1},
              std::tuple{"rgb.tif", PHOTOMETRIC_RGB, 3}}) {
            TiffSpec spec;
            spec.width = kWidth;
            spec.height = kHeight;
            spec.photometric = photometric;
            spec.samplesPerPixel = static_cast<uint16_t>(samples);
            writePatternTiff(sources_, name, spec);
        }
    }

    // gdal_translate from a source of sources_ to name in dir_.
    std::string translate(const std::string& options, const std::string& source,
                          const std::string& name) {
        // The output lands in dir_ while the inputs stay in sources_; -q and the redirect keep
        // GDAL quiet, and a non-zero exit fails the test but still returns the path, so the later
        // exists check names the file.
        const std::string target = dir_.path(name);
        const std::string command = "gdal_translate -q " + options + " " +
                                    shellQuoted(sources_.path(source)) + " " + shellQuoted(target) +
                                    " >/dev/null 2>&1";
        EXPECT_EQ(runCommand(command), 0) << command;
        return target;
    }
    // GDAL writes ".wld" beside PNG and JPEG files; the formats' own names
    // are ".pgw" and ".jgw".
    void renameWorldFile(const std::string& image, const char* extension) {
        // std::filesystem::rename throws if GDAL wrote no .wld file, which ends the test with an
        // exception.
        std::filesystem::rename(catalogue::WithExtension(image, ".wld"),
                                catalogue::WithExtension(image, extension));
    }
    // A VRT of a source with a placement rotated by the angle (positive
    // counter-clockwise).
    void rotatedVrt(const std::string& name, const std::string& source, double degrees) {
        // s is the pixel size in map units, c and n the cosine and sine. At 30 degrees the
        // transform is 5000, 1.732051, 1.000000, 7000, 1.000000, -1.732051: columns run along
        // (cos, sin), counter-clockwise from east, and rows along (sin, -cos), the downward axis
        // turned by the same angle.
        const double s = 2.0, c = std::cos(degrees * std::numbers::pi / 180),
                     n = std::sin(degrees * std::numbers::pi / 180);
        const std::string transform = std::to_string(5000.0) + ", " + std::to_string(s * c) + ", " +
                                      std::to_string(s * n) + ", " + std::to_string(7000.0) + ", " +
                                      std::to_string(s * n) + ", " + std::to_string(-s * c);
        // The raster size matches kWidth and kHeight, and the single Byte band reads band 1 of the
        // source, found beside the VRT because both live in sources_.
        sources_.write(name, "<VRTDataset rasterXSize=\"40\" rasterYSize=\"30\">\n"
                             "  <GeoTransform>" +
                                 transform +
                                 "</GeoTransform>\n"
                                 "  <VRTRasterBand dataType=\"Byte\" band=\"1\">\n"
                                 "    <SimpleSource>\n"
                                 "      <SourceFilename relativeToVRT=\"1\">" +
                                 source +
                                 "</SourceFilename>\n"
                                 "      <SourceBand>1</SourceBand>\n"
                                 "    </SimpleSource>\n"
                                 "  </VRTRasterBand>\n"
                                 "</VRTDataset>\n");
    }

    TempFolder sources_;
};

TEST_F(GdalImages, EntryBoxesAreTheCornersGdalReports) {
    // Upper-left 1000, 2300 and lower-right 1400, 2000 give 400 by 300 units over 40 by 30 pixels,
    // so 10 units a pixel each way.
    const std::string ullr = "-a_ullr 1000 2300 1400 2000";
    std::vector<std::string> images;
    // PROFILE=BASELINE leaves the GeoTIFF tags out, so the placement comes only from the .tfw
    // world file that TFW=YES writes.
    images.push_back(
        translate("-of GTiff -co PROFILE=BASELINE -co TFW=YES " + ullr, "gray.tif", "world.tif"));
    // Counter-clockwise and clockwise.
    rotatedVrt("turned.vrt", "gray.tif", 30);
    images.push_back(
        translate("-of GTiff -co PROFILE=BASELINE -co TFW=YES", "turned.vrt", "turned.tif"));
    rotatedVrt("clockwise.vrt", "gray.tif", -30);
    images.push_back(
        translate("-of GTiff -co PROFILE=BASELINE -co TFW=YES", "clockwise.vrt", "clockwise.tif"));
    // This one keeps its placement in GeoTIFF tags: 80 by 300 units, so 2 units a pixel across and
    // 10 down.
    images.push_back(translate("-of GTiff -a_srs EPSG:32632 -a_ullr 300000 5000300 300080 5000000",
                               "gray.tif", "geotiff.tif"));
    // The PNG spans 40 by 15 units: 1 unit a pixel across, 0.5 down.
    const std::string png =
        translate("-of PNG -co WORLDFILE=YES -a_ullr 10.5 20.25 50.5 5.25", "gray.tif", "grey.png");
    renameWorldFile(png, ".pgw");
    images.push_back(png);
    // Each GDAL run must have produced its file before the page is asked to add it.
    for (const std::string& image : images) {
        ASSERT_TRUE(std::filesystem::exists(image)) << image;
    }

    show();
    click(kNew);
    // Panel choice 0 keeps the full path in each entry, so the rows equal the image paths in the
    // order they were added.
    addThroughPage(images, false, 0);
    ASSERT_EQ(rows(), images);
    // Row i is image i, so each entry's box is set against the bounding box of the footprint
    // worked out from the same file, to within 1e-6.
    for (int i = 0; i < documents_.Current()->GetCount(); ++i) {
        const auto quad = gdalFootprint(images[static_cast<size_t>(i)], kWidth, kHeight);
        ASSERT_TRUE(quad) << images[static_cast<size_t>(i)];
        const CBoundingBox expected = quad->GetBoundingBox();
        const CBoundingBox& box = documents_.Current()->GetAt(i)->GetBox();
        for (const auto& [ours, gdals] :
             {std::pair{box.minX, expected.minX}, std::pair{box.minY, expected.minY},
              std::pair{box.maxX, expected.maxX}, std::pair{box.maxY, expected.maxY}}) {
            EXPECT_NEAR(ours, gdals, 1e-6) << images[static_cast<size_t>(i)];
        }
    }
    // The rotated ones are wider than their unrotated 80 x 60 units.
    for (int i : {1, 2}) {
        const CBoundingBox& turned = documents_.Current()->GetAt(i)->GetBox();
        EXPECT_GT(turned.maxX - turned.minX, 80.0) << images[static_cast<size_t>(i)];
    }
}

TEST_F(GdalImages, AJpegWithItsWorldFileIsPlacedToo) {
    const std::string jpeg =
        translate("-of JPEG -co WORLDFILE=YES -a_ullr -20 40 60 -20", "rgb.tif", "photo.jpg");
    renameWorldFile(jpeg, ".jgw");
    show();
    click(kNew);
    addThroughPage({jpeg});
    // With the default panel choice the row shows only the file name, not its folder.
    ASSERT_EQ(rows(), std::vector<std::string>{"photo.jpg"});
    const CBoundingBox& box = documents_.Current()->GetAt(0)->GetBox();
    const auto quad = gdalFootprint(jpeg, kWidth, kHeight);
    ASSERT_TRUE(quad);
    const CBoundingBox expected = quad->GetBoundingBox();
    EXPECT_NEAR(box.minX, expected.minX, 1e-6);
    EXPECT_NEAR(box.minY, expected.minY, 1e-6);
    EXPECT_NEAR(box.maxX, expected.maxX, 1e-6);
    EXPECT_NEAR(box.maxY, expected.maxY, 1e-6);
}

// The first image fixes the kind: the RGB and palette images are each refused with their own
// message (190, then 203), each followed by 191 answered Ok, and only the gray row stays.
TEST_F(EditorPage, ImagesOfAnotherKindThanTheFirstAreRefused) {
    using editor_test::Pixels;
    const std::string gray = editor_test::placedTiff(dir_, "gray.tif", 0, 0, 1, Pixels::Gray);
    const std::string rgb = editor_test::placedTiff(dir_, "rgb.tif", 40, 0, 1, Pixels::Rgb);
    const std::string palette =
        editor_test::placedTiff(dir_, "palette.tif", 80, 0, 1, Pixels::Palette);
    show();
    click(kNew);
    messages_.expect(190).expect(191, pw::ui::Answer::Ok);
    messages_.expect(203).expect(191, pw::ui::Answer::Ok);
    addThroughPage({gray, rgb, palette});
    EXPECT_EQ(rows(), std::vector<std::string>{"gray.tif"});
}

// Fractional places make the written numbers carry decimals; saving, reopening and saving under
// another name must give byte-identical files.
TEST_F(EditorPage, SavingAReopenedCatalogueWritesTheSameBytes) {
    std::vector<std::string> images;
    for (int i = 0; i < 3; ++i) {
        images.push_back(editor_test::placedTiff(dir_, "tile" + std::to_string(i) + ".tif",
                                                 1000.125 * i, 0.25, 0.5 + i));
    }
    show();
    click(kNew);
    addThroughPage(images);
    const std::string first = dir_.path("first.ric");
    files_.answer(chose({first}));
    click(kSaveRic);
    ASSERT_FALSE(documents_.Current()->IsModified());

    // The tiles sit beside the saved catalogue, so the check made on reopening finds every one and
    // the page stays online.
    page().OpenAndShow(first);
    EXPECT_EQ(rows(), (std::vector<std::string>{"tile0.tif", "tile1.tif", "tile2.tif"}));
    EXPECT_TRUE(page().isOnline());
    const std::string second = dir_.path("second.ric");
    files_.answer(chose({second}));
    click(kSaveRic);
    EXPECT_EQ(readFileBytes(second), readFileBytes(first));
    // The history holds the two saved files and no placeholder line.
    EXPECT_EQ(page().history().getCount(), 2);
    EXPECT_EQ(page().history().currentText(), pw::ui::toQString(second));
}

TEST_F(EditorPage, SdlOfAddedImagesHasItsGoldenBytes) {
    show();
    click(kNew);
    // Panel choice 1 with a catalogue not yet saved; a is placed at x 100, y 200 and b at x -50.5,
    // y 0.25, each 40 by 30.
    addThroughPage({image("sub/a.tif", 100, 200), image("b.tif", -50.5, 0.25)}, false, 1);
    const std::string sdl = dir_.path("out.sdl");
    files_.answer(chose({sdl}));
    messages_.expect(143);
    click(kCreateSdl);
    // Each entry is a P line with the file name twice and the count 4, then its corners as y,x
    // pairs in six decimals with CRLF ends: for a, minY 200 with minX 100 then maxX 140, then maxY
    // 230 back to minX. The sub/ folder is not part of the name.
    EXPECT_EQ(readFileBytes(sdl), "P,\"a.tif\",\"a.tif\",4\r\n"
                                  "200.000000,100.000000\r\n"
                                  "200.000000,140.000000\r\n"
                                  "230.000000,140.000000\r\n"
                                  "230.000000,100.000000\r\n"
                                  "P,\"b.tif\",\"b.tif\",4\r\n"
                                  "0.250000,-50.500000\r\n"
                                  "0.250000,-10.500000\r\n"
                                  "30.250000,-10.500000\r\n"
                                  "30.250000,-50.500000\r\n");
}

} // namespace
} // namespace raster::testing
