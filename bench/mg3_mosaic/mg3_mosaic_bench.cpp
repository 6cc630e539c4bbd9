// Opening and reading MrSID files of many tiles and many metadata records,
// each figure the median of three runs taking turns:
//  (a) composites of 1,000 and 10,000 tiles of 32 x 32 in a square grid:
//      the open (image and region decoder) and a read of the whole mosaic
//      in rows of 128, as the tiled reader reads it, in this process;
//  (b) 3,000 tiles of 32 x 32 over one place, opened and read whole;
//  (c) generation-3 and generation-2 images of 16 x 16 with 10,000 and
//      100,000 metadata records, opened in forked children, with the peak
//      resident size;
//  (d) a generation-3 image whose metadata block is 20 MB (2 M doubles and
//      4 MB of text), opened in a child, with the peak resident size beside
//      that of a child opening an image without metadata.
// The larger of each pair shows the growth: a ratio of 10 is linear. No
// peer tool reads these files.
#include "child_measure.h"
#include "mg2_encoder.h"
#include "mg3_file_writer.h"
#include "sid_file_analyzer.h"
#include "taking_turns.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_imageDecoder.h"
#include "qm_mrsidImage.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Quillmark;

constexpr int kRuns = 3;
constexpr std::uint32_t kTile = 32;

std::string folder() {
    static const std::string path = [] {
        const auto dir = std::filesystem::temp_directory_path() / "pw_mosaic_bench";
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return path;
}

mg3test::Mg3ImageFile tileImage(unsigned seed) {
    mg3test::Mg3ImageFile image;
    image.width = image.height = kTile;
    image.levels = 2;
    image.blockSize = 32;
    mg3test::Plane plane(kTile, kTile);
    for (std::uint32_t y = 0; y < kTile; ++y)
        for (std::uint32_t x = 0; x < kTile; ++x)
            plane.at(x, y) = std::int32_t(1 + (x * 7 + y * 13 + seed * 29) % 250);
    image.pixels = {plane};
    return image;
}

// count tiles, side by side in a square grid or all at one place.
std::string writeComposite(unsigned count, bool onePlace) {
    mg3test::Mg3CompositeFile file;
    const auto across = unsigned(std::ceil(std::sqrt(double(count))));
    const mg3test::Mg3ImageFile tile = tileImage(1);
    for (unsigned i = 0; i < count; ++i)
        file.tiles.push_back({tile, onePlace ? 0 : std::int64_t(i % across) * kTile,
                              onePlace ? 0 : std::int64_t(i / across) * kTile});
    const std::string path =
        folder() + "/composite_" + std::to_string(count) + (onePlace ? "_stacked" : "") + ".sid";
    mg3test::writeCompositeFile(file, path);
    return path;
}

std::vector<mg3test::MetadataEntry> records(unsigned count) {
    std::vector<mg3test::MetadataEntry> entries;
    for (unsigned i = 0; i < count; ++i)
        entries.push_back({"IMAGE::RECORD_" + std::to_string(i), std::vector<double>{double(i)}});
    return entries;
}

mg3test::Mg3ImageFile smallImage() {
    mg3test::Mg3ImageFile image;
    image.width = image.height = 16;
    image.levels = 1;
    image.blockSize = 16;
    return image;
}

std::string writeMetadataImage(const std::string& name,
                               std::vector<mg3test::MetadataEntry> entries) {
    mg3test::Mg3ImageFile image = smallImage();
    image.metadata = mg3test::MetadataBlock{};
    image.metadata->entries = std::move(entries);
    const std::string path = folder() + "/" + name + ".sid";
    mg3test::writeImageFile(image, path);
    return path;
}

std::string writeGeneration2Image(unsigned count) {
    mg2test::Mg2EncodeOptions options;
    options.levels = 1;
    options.metadata = records(count);
    const std::vector<std::uint8_t> pixels(16 * 16, 100);
    const mg2test::Mg2Encoded encoded = mg2test::encodeImage(pixels, 16, 16, 1, options);
    const std::string path = folder() + "/generation2_" + std::to_string(count) + ".sid";
    mg3test::writeBytesToFile(path, encoded.written.bytes);
    return path;
}

// Reads the whole image at level 0 in rows of 128, as the tiled reader does.
bool readWhole(MrSIDImage& image) {
    MrSIDNavigator navigator(image);
    navigator.setLevel(0);
    const std::int32_t width = image.getWidth(), height = image.getHeight();
    PixelLayout layout(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::grayscale),
                       SampleType::uint8);
    for (std::int32_t y = 0; y < height; y += 128) {
        navigator.resize(width, std::min(128, height - y), Anchor::topLeft);
        navigator.moveTo(0, y, Anchor::topLeft);
        SceneBuffer scene(layout);
        navigator.decode(scene);
    }
    return true;
}

// Median seconds of opening (image and region decoder) and of opening and
// reading each file, in this process, the files taking turns.
struct OpenAndRead {
    double open = 0, read = 0;
};

std::vector<OpenAndRead> measureComposites(const std::vector<std::string>& paths) {
    std::vector<std::function<void()>> sides;
    for (const std::string& path : paths) {
        sides.push_back([path] {
            auto image = sid::openTiledImage(path.c_str());
            if (!image || !image->createRegionDecoder())
                std::printf("  %s: not opened\n", path.c_str());
        });
        sides.push_back([path] {
            auto image = sid::openTiledImage(path.c_str());
            if (image)
                readWhole(*image);
        });
    }
    const std::vector<double> seconds = pwbench::medianSecondsTakingTurns(sides, kRuns);
    std::vector<OpenAndRead> result;
    for (std::size_t i = 0; i + 1 < seconds.size(); i += 2)
        result.push_back({seconds[i], seconds[i + 1]});
    return result;
}

void printSeconds(const char* what, double seconds) {
    std::printf("  %-44s %8.3f s\n", what, seconds);
}

std::vector<pwbench::ChildMeasure> measureOpens(const std::vector<std::string>& paths) {
    std::vector<std::function<pwbench::ChildMeasure()>> sides;
    for (const std::string& path : paths)
        sides.push_back([path] {
            return pwbench::measureInChild(
                [&] { return sid::openTiledImage(path.c_str()) != nullptr; });
        });
    return pwbench::medianMeasuresTakingTurns(sides, kRuns);
}

void printRatio(const char* what, double small, double large) {
    std::printf("  %-44s x%.1f\n", what, small > 0 ? large / small : 0.0);
}

void composites() {
    std::printf("(a) composites of 32 x 32 tiles in a grid (medians in this process)\n");
    const auto m = measureComposites({writeComposite(1000, false), writeComposite(10000, false)});
    printSeconds("1,000 tiles: open", m[0].open);
    printSeconds("1,000 tiles: open and read", m[0].read);
    printSeconds("10,000 tiles: open", m[1].open);
    printSeconds("10,000 tiles: open and read", m[1].read);
    printRatio("open, 10,000 against 1,000", m[0].open, m[1].open);
    printRatio("open and read, 10,000 against 1,000", m[0].read, m[1].read);

    std::printf("(b) 3,000 tiles of 32 x 32 over one place\n");
    const auto stacked = measureComposites({writeComposite(3000, true)});
    printSeconds("open", stacked[0].open);
    printSeconds("open and read", stacked[0].read);
}

void metadata() {
    std::printf("(c) 16 x 16 images with many metadata records: open\n");
    const auto m = measureOpens({writeMetadataImage("records_10000", records(10000)),
                                 writeMetadataImage("records_100000", records(100000)),
                                 writeGeneration2Image(10000), writeGeneration2Image(100000)});
    pwbench::printMeasure("generation 3, 10,000 records", m[0]);
    pwbench::printMeasure("generation 3, 100,000 records", m[1]);
    pwbench::printMeasure("generation 2, 10,000 records", m[2]);
    pwbench::printMeasure("generation 2, 100,000 records", m[3]);
    printRatio("generation 3, 100,000 against 10,000", m[0].seconds, m[1].seconds);
    printRatio("generation 2, 100,000 against 10,000", m[2].seconds, m[3].seconds);

    std::printf("(d) a 20 MB metadata block (2 M doubles, 4 MB of text): open\n");
    std::vector<mg3test::MetadataEntry> block;
    block.push_back({"IMAGE::DOUBLES", std::vector<double>(2000000, 0.5)});
    block.push_back({"IMAGE::TEXT", std::vector<std::string>{std::string(4000000, 't')}});
    const auto large = measureOpens(
        {writeMetadataImage("block_20mb", std::move(block)), writeMetadataImage("block_none", {})});
    pwbench::printMeasure("20 MB block", large[0]);
    pwbench::printMeasure("no metadata (the process alone)", large[1]);
}

} // namespace

int main() {
    registerColorTransformers();
    composites();
    metadata();
    std::filesystem::remove_all(folder());
    return 0;
}
