// LZW files written by gdal_translate and tiffcp, from a varied set of
// pictures, opened through the imaging layer with each of the product's LZW
// modules loaded: every file opens and gives libtiff's pixels.
#include "other_writers_suite.h"
#include "px80_test_support.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <optional>

using namespace lzwtest;

namespace {

// libtiff's rows in the layout the library gives: palette samples of fewer
// than 8 bits one byte each, the unused bits of a bitonal row 0.
std::vector<uint8_t> inLibraryLayout(const DecodedImage& image) {
    const size_t stride = (size_t{image.width} * image.bitsPerSample * image.samples + 7) / 8;
    std::vector<uint8_t> rows;
    if (image.photometric == PHOTOMETRIC_PALETTE && image.bitsPerSample < 8) {
        const unsigned bits = image.bitsPerSample, mask = (1u << bits) - 1;
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) {
                const size_t bit = size_t{x} * bits;
                rows.push_back(
                    uint8_t(image.rows[y * stride + bit / 8] >> (8 - bits - bit % 8) & mask));
            }
        return rows;
    }
    rows = image.rows;
    if (image.bitsPerSample == 1 && image.width % 8)
        for (uint32_t y = 0; y < image.height; ++y)
            rows[y * stride + stride - 1] &= uint8_t(0xFF00 >> (image.width % 8));
    return rows;
}

class OtherWritersThroughLibrary : public OtherWritersSuite<::testing::TestWithParam<const char*>> {
};

TEST_P(OtherWritersThroughLibrary, EveryFileOpensWithLibtiffsPixels) {
    ASSERT_GE(files_.size(), 75u);
    PxSession session(PW_PLUGIN_DIR);
    const std::string module = std::string(GetParam()) + ".dll";
    PxModule* codec = pxRep->loadModule(module.c_str(), 1);
    ASSERT_NE(codec, nullptr) << module;
    int failures = 0;
    for (const WrittenFile& file : files_) {
        const std::vector<uint8_t> expected = inLibraryLayout(libtiffImage(file.path));
        PxFileDesc desc(file.path.c_str(), nullptr, 0);
        std::string problem;
        if (!desc.isValid()) {
            problem = "does not open";
        } else {
            const std::vector<uint8_t> rows = readAllRows(desc.getFilter(pxSizeFull));
            if (rows.empty())
                problem = "its rows cannot be read";
            else if (rows != expected)
                problem = "its pixels differ from libtiff's";
        }
        if (!problem.empty() && ++failures <= 20)
            ADD_FAILURE() << module << ": " << file.what << ": " << problem;
    }
    EXPECT_EQ(failures, 0) << module << ": of " << files_.size() << " files";
    pxRep->unloadModule(codec);
}

INSTANTIATE_TEST_SUITE_P(Modules, OtherWritersThroughLibrary,
                         ::testing::Values("pxlzwcod80", "pxlzwdec80"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
