// The memory budget of the decoder: a quarter of the machine's physical
// memory, or the host's budget when that is less; a valid file whose coded
// sub-block fits it decodes, one that does not fails with the memory
// message.
#include "decode_fixture.h"
#include "mg3_decode_base.h"
#include "mg3_memory_budget.h"
#include "mg3_subblock_geometry.h"
#include "scoped_memory_budget.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_mrsidNavigator.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>

namespace {

using namespace Quillmark;
using mg3test::Mg3ImageFile;
using mg3test::Plane;

TEST(MG3MemoryBudget, AQuarterOfThePhysicalMemoryOrTheHostsBudgetWhenLess) {
    const std::uint64_t physical =
        std::uint64_t(sysconf(_SC_PHYS_PAGES)) * std::uint64_t(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(MG3MemoryBudget::physicalShare(), physical / 4);
    // With no host budget in force, which the test expects at its start, the budget is the quarter
    // share alone.
    EXPECT_EQ(MG3MemoryBudget::bytes(), physical / 4);
    {
        const mg3test::ScopedMemoryBudget lowered(std::uint64_t{3} << 20);
        EXPECT_EQ(MG3MemoryBudget::bytes(), std::uint64_t{3} << 20);
        // The inner scope replaces the lowered host budget rather than narrowing it further: with
        // the host allowing all physical memory, the lesser of the two is the quarter share again.
        const mg3test::ScopedMemoryBudget raised(physical);
        EXPECT_EQ(MG3MemoryBudget::bytes(), physical / 4);
    }
    // Leaving both scopes restores a host limit of 0, which bytes() treats as no host limit.
    EXPECT_EQ(MG3MemoryBudget::hostLimit(), 0u);
    EXPECT_EQ(MG3MemoryBudget::bytes(), physical / 4);
}

// A lossless RGB image held by one sub-block of 4096 samples.
Mg3ImageFile oneBlockImage() {
    // A fixed seed gives the same noisy samples, and so the same coded file and expected output,
    // on every run.
    std::mt19937 random(5);
    Mg3ImageFile image;
    image.width = 300;
    image.height = 260;
    image.bands = 3;
    // A 4096-sample block is larger than both 300 and 260, so the whole image sits in the one
    // sub-block at (0, 0).
    image.blockSize = 4096;
    image.transformType = 10;
    image.pixels.assign(3, Plane(image.width, image.height));
    for (Plane& band : image.pixels)
        for (auto& v : band.samples)
            v = std::int32_t(random() % 256);
    return image;
}

TEST(MG3MemoryBudget, ACodedSubBlockDecodesWhenItFitsTheBudgetAndFailsWithTheMemoryMessageWhenNot) {
    registerColorTransformers();
    const Mg3ImageFile image = oneBlockImage();
    const mg3test::Bytes bytes = mg3test::writeImageFile(image);
    mg3test::OpenedTool tool(bytes);
    ASSERT_EQ(tool.status, 0);
    const MG3SubblockGeometry g = makeSubblockGeometry(tool.source->imageInfo(), 0, 0);
    // The working size the decode base needs for that sub-block's 3 bands is the boundary: a
    // budget one byte short must fail and a budget of exactly that size must decode.
    const std::uint64_t working = DecodeBase::workingBytes(g, 3);
    for (const std::uint64_t budget : {working - 1, working}) {
        SCOPED_TRACE(budget);
        const mg3test::ScopedMemoryBudget lowered(budget);
        // The file is reopened inside each budget's scope so that opening and decoding both run
        // under that budget.
        mg3test::OpenedFile opened(bytes);
        ASSERT_TRUE(opened.image);
        MrSIDNavigator navigator(*opened.image);
        // Rows 223 to 259 are the image's last 37 rows, and rows 0 to 36 its first; both regions
        // come from the same sub-block.
        for (const std::int32_t y : {223, 0}) {
            const mg3test::Decoded decoded = mg3test::decodeRegion(navigator, 0, 0, y, 300, 37, 16);
            if (budget < working) {
                EXPECT_EQ(decoded.failure, "[4][2095]Memory allocation error.");
                continue;
            }
            ASSERT_EQ(decoded.failure, "");
            // The expected scene is the source rows cut to the region and laid out as the image's
            // scene with the sample range 0 to 255.
            const auto expected = mg3test::asScene(mg3test::cutPlanes(image.pixels, 0, y, 300, 37),
                                                   *opened.image, 0, 255);
            for (unsigned b = 0; b < 3; ++b)
                EXPECT_EQ(decoded.planes[b].samples, expected[b].samples) << "band " << b;
        }
    }
}

} // namespace
