// Georeference queries over 2000 images with world files: the source list
// and the record of each image through the plug-in, against GDAL's own open
// and geotransform read of the same files in the same process, passes over
// all images taking turns, medians.

#include "correlation_protocol.h"
#include "file_bytes.h"
#include "file_px_stream.h"
#include "loaded_module.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "taking_turns.h"
#include "temp_folder.h"
#include "text_fixtures.h"
#include "time_ratio.h"

#include <tiffio.h>

#ifdef PW_HAVE_GDAL
#include <cpl_conv.h>
#include <gdal.h>
#endif

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kImages = 2000;
constexpr int kPasses = 5;

bool writeSmallTiff(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint8_t> pixels(256, 128);
    const bool ok = TIFFWriteEncodedStrip(tiff, 0, pixels.data(), pixels.size()) >= 0;
    TIFFClose(tiff);
    return ok;
}

// One image the way the program asks: sources, then the first source's record.
bool query(PxFileAnalyzer& analyzer, const std::string& image, CorrelationRecord& record) {
    FilePxStream stream(image);
    std::unique_ptr<PxFileReader> reader(analyzer.createReader(&stream));
    if (!reader || reader->open(0) != 1)
        return false;
    PxAttributeValue slot = correlationSlot("TIFF");
    reader->getAttribute(CorrelationImageFormat, &slot);
    slot = correlationSlot(&image);
    reader->setAttribute(CorrelationImagePath, &slot);
    PxAttributeValue list{};
    if (reader->getAttribute(CorrelationSourceList, &list) != 1)
        return false;
    const auto& sources = *static_cast<const CorrelationNameList*>(list.pointer);
    if (sources.empty())
        return false;
    record.sourceName = sources.front();
    record.entryName = image;
    record.width = 16;
    record.height = 16;
    slot = correlationSlot(&record);
    const bool read = reader->getAttribute(CorrelationRecordData, &slot) == 1;
    reader->close();
    return read;
}

// One pass over every image; failures counts the failed queries.
template <class Query>
std::function<void()> passOver(const std::vector<std::string>& images, Query query, int& failures) {
    return [&images, query, &failures] {
        for (const auto& image : images)
            failures += !query(image);
    };
}

#ifdef PW_HAVE_GDAL
// What a GDAL program does for the same answer: open the image (which finds
// its world file) and read the geotransform.
bool gdalQuery(const std::string& image) {
    GDALDatasetH dataset = GDALOpen(image.c_str(), GA_ReadOnly);
    if (!dataset)
        return false;
    double transform[6];
    const bool read = GDALGetGeoTransform(dataset, transform) == CE_None;
    GDALClose(dataset);
    return read;
}
#endif

} // namespace

int main() {
    LoadedModule module(productModulePath("qvcorrw"));
    if (!module.loaded()) {
        std::fprintf(stderr, "correlation_bench: %s\n", module.error().c_str());
        return 1;
    }
    std::unique_ptr<PxFileAnalyzer> analyzer(
        module.function<PxNewFileAnalyzerFn>("newPxFileAnalyzer")());

    const TempFolder folder("corr_bench");
    const std::string templateImage = folder.path("template.tif");
    if (!writeSmallTiff(templateImage)) {
        std::fprintf(stderr, "correlation_bench: cannot write %s\n", templateImage.c_str());
        return 1;
    }
    std::vector<std::string> images;
    for (int i = 0; i < kImages; ++i) {
        const std::string base = folder.path("sheet" + std::to_string(i));
        fs::copy_file(templateImage, base + ".tif");
        writeFileBytes(base + ".tfw", correlation_test::worldFileText(
                                          0.5, 0, 0, -0.5, 450000.25 + 8 * i, 5410000.75));
        images.push_back(base + ".tif");
    }

    CorrelationRecord record;
    int failures = 0, gdalFailures = 0;
    std::vector<std::function<void()>> passes = {passOver(
        images, [&](const std::string& image) { return query(*analyzer, image, record); },
        failures)};
#ifdef PW_HAVE_GDAL
    GDALAllRegister();
    CPLSetConfigOption("CPL_LOG", "/dev/null");
    // By default GDAL lists the image's folder on every open (up to 1000
    // names) to find companions; the plug-in looks for each by name, as
    // GDAL does with the listing turned off (TRUE), the like-for-like
    // setting. EMPTY_DIR would find no world file at all: less work, left
    // out.
    const char* const listings[] = {"FALSE", "TRUE"};
    for (const char* listing : listings) {
        const auto gdalPass = passOver(images, gdalQuery, gdalFailures);
        passes.push_back([listing, gdalPass] {
            CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", listing);
            gdalPass();
        });
    }
#endif
    // A first round warms the file cache; then the passes take turns.
    for (const auto& pass : passes)
        pass();
    const std::vector<double> seconds = pwbench::medianSecondsTakingTurns(passes, kPasses);
    const auto perImage = [&](double s) { return s * 1e6 / double(images.size()); };
    const double ours = perImage(seconds[0]);
    std::printf("%d images, median of %d passes taking turns\n", kImages, kPasses);
    std::printf("qvcorrw source list + record: %6.1f us per image (target < 500 us)%s\n", ours,
                failures ? " -- QUERIES FAILED" : "");
#ifdef PW_HAVE_GDAL
    CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", nullptr);
    for (size_t i = 0; i < 2; ++i)
        std::printf("GDAL %s GDALOpen + GDALGetGeoTransform, same images: %6.1f us per image "
                    "(folder listing %s)%s\n",
                    GDALVersionInfo("RELEASE_NAME"), perImage(seconds[1 + i]),
                    i == 1 ? "off" : "on, the default", gdalFailures ? " -- GDAL FAILED" : "");
    std::printf("%s\n", pwbench::kRatioDirection);
    pwbench::printTimeRatio("GDAL", ours, perImage(seconds[2]),
                            "GDAL's listing off, companions looked up by name");
#else
    std::printf("GDAL's development files were absent when this was built: no peer figure\n");
#endif
    return failures ? 1 : 0;
}
