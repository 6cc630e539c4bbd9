// Georeference queries over 2000 images with world files: the source list
// and the record of each image through the plug-in, against `gdalinfo -json`
// on the same files (a sample of them: it starts one process a file).

#include "correlation_protocol.h"
#include "file_bytes.h"
#include "file_px_stream.h"
#include "gdal_tools.h"
#include "loaded_module.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "temp_folder.h"
#include "text_fixtures.h"

#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kImages = 2000;
constexpr int kGdalSample = 50;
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
    int failures = 0;
    for (const auto& image : images) // warm the file cache
        failures += !query(*analyzer, image, record);
    double best = 1e300;
    for (int pass = 0; pass < kPasses; ++pass) {
        const auto start = Clock::now();
        for (const auto& image : images)
            failures += !query(*analyzer, image, record);
        best =
            std::min(best, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::printf("qvcorrw source list + record, %d images, best of %d: %.1f us per image "
                "(target < 500 us)%s\n",
                kImages, kPasses, best / kImages, failures ? " -- QUERIES FAILED" : "");

    if (haveTools({"gdalinfo"})) {
        const auto start = Clock::now();
        int gdalFailures = 0;
        for (int i = 0; i < kGdalSample; ++i)
            gdalFailures += !correlation_test::gdalGeoInfo(images[static_cast<size_t>(i)]);
        const double perImage =
            std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kGdalSample;
        std::printf("gdalinfo -json, %d of the same images:        %.1f us per image%s\n",
                    kGdalSample, perImage, gdalFailures ? " -- GDAL FAILED" : "");
    } else {
        std::printf("gdalinfo not installed: no peer figure\n");
    }
    return failures ? 1 : 0;
}
