// Damaged files from the test-side writer decoded through the navigator:
// each decode either gives pixels or throws one of the library's
// exceptions, and never allocates far beyond what the file holds.
#include "decode_fixture.h"
#include "largest_allocation.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace Quillmark;
using mg3test::ImageDescription;
using mg3test::Mg3ImageFile;

constexpr std::size_t kAllocationLimit = std::size_t{64} << 20;

struct Region {
    std::int32_t level, x, y, width, height;
};

struct Case {
    const char* name;
    std::function<void(ImageDescription&)> edit;
    Region region;
};

// All zeros: the plane set codes no sub-block.
Mg3ImageFile smallGrey() {
    Mg3ImageFile image;
    image.width = 24;
    image.height = 20;
    image.levels = 2;
    image.blockSize = 16;
    return image;
}

class MG3DamagedDecode : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { registerColorTransformers(); }
};

TEST_P(MG3DamagedDecode, DecodesOrThrowsWithinBoundedMemory) {
    const Case& c = GetParam();
    Mg3ImageFile image = smallGrey();
    image.editHeader = c.edit;
    const mg3test::Bytes bytes = mg3test::writeImageFile(image);
    std::unique_ptr<mg3test::OpenedFile> opened;
    try {
        opened = std::make_unique<mg3test::OpenedFile>(bytes);
    } catch (const Exception&) {
        return; // refused at open
    }
    MrSIDNavigator navigator(*opened->image);
    test::resetLargestAllocation();
    const mg3test::Decoded decoded = mg3test::decodeRegion(
        navigator, c.region.level, c.region.x, c.region.y, c.region.width, c.region.height, 10);
    EXPECT_LE(test::largestAllocation(), kAllocationLimit) << decoded.failure;
}

INSTANTIATE_TEST_SUITE_P(Files, MG3DamagedDecode,
                         ::testing::Values(
                             // Sub-blocks as large as the format allows, over a claimed size of
                             // a billion pixels: a small region decodes only what it covers.
                             Case{"HugeBlocks",
                                  [](ImageDescription& d) {
                                      d.width = d.height = 40000;
                                      d.blockSize = 65535;
                                  },
                                  {0, 20000, 20000, 40, 30}}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
