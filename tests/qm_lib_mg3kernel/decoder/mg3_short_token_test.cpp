// Files whose coded planes end early (a token cut short, as a truncated
// copy or a careless writer leaves it): each such plane decodes on over the
// coder's fill, and the band's later planes still decode, equal at every
// level to the test-side reference decoder of the same tokens.
#include "decode_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using mg3test::BandPlanes;
using mg3test::Mg3ImageFile;
using mg3test::Plane;

enum class Which { Middle, Last };

struct Case {
    const char* name;
    unsigned bands;
    unsigned subband, band; // the cut token's sub-block 0 of this subband, band
    Which plane;            // a plane with three after it, or the last one
    std::size_t cut;        // bytes taken off; 0: half of the token
};

Mg3ImageFile noisyImage(unsigned bands) {
    std::mt19937 random(43);
    Mg3ImageFile image;
    image.width = image.height = 160;
    image.bands = bands;
    image.levels = 2;
    image.blockSize = 64;
    image.transformType = bands == 3 ? 10 : 1;
    image.pixels.assign(bands, Plane(image.width, image.height));
    for (unsigned b = 0; b < bands; ++b)
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x)
                image.pixels[b].at(x, y) =
                    std::int32_t((x * 3 + y * 5 + b * 40) % 200 + random() % 56);
    return image;
}

TEST(MG3ShortToken, PlanesCutShortDecodeOnAndTheLaterPlanesAreKept) {
    const Case cases[] = {
        {"a plane cut to half", 1, 0, 0, Which::Middle, 0},
        {"the last plane cut to half", 1, 0, 0, Which::Last, 0},
        {"2 bytes off", 1, 0, 0, Which::Middle, 2},
        {"8 bytes off", 1, 4, 0, Which::Middle, 8},
        {"40 bytes off", 1, 2, 0, Which::Middle, 40},
        {"100 bytes off", 1, 0, 0, Which::Middle, 100},
        {"colour, the second band cut to half", 3, 0, 1, Which::Middle, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mg3ImageFile image = noisyImage(c.bands);
        const mg3test::CoefficientPyramid pyramid = mg3test::imagePyramid(image);
        const BandPlanes whole = mg3test::subblockTokens(pyramid, c.subband, c.band, 0);
        ASSERT_GE(whole.size(), 5u);
        const std::size_t plane = c.plane == Which::Last ? whole.size() - 1 : whole.size() - 4;
        ASSERT_TRUE(whole[plane]);
        const std::size_t length = whole[plane]->data.size();
        ASSERT_GT(length, 2 * c.cut + 8) << "plane " << plane;
        const std::size_t kept = c.cut == 0 ? length / 2 : length - c.cut;
        image.coding.editPlanes = [&](unsigned s, unsigned b, std::uint32_t index,
                                      BandPlanes& planes) {
            if (s == c.subband && b == c.band && index == 0)
                planes[plane]->data.resize(kept);
        };
        const std::vector<std::vector<Plane>> decoded =
            mg3test::referenceSubbands(pyramid, image.coding);
        mg3test::OpenedTool tool(mg3test::writeImageFile(image));
        ASSERT_EQ(tool.status, 0);
        for (unsigned level = 0; level <= image.levels; ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            const std::vector<Plane> expected = mg3test::referenceDecode(pyramid, decoded, level);
            const std::int32_t side = std::int32_t(mg3test::sizeAt(image.width, level));
            const mg3test::DecodedStrips strips = mg3test::decodeStrips(
                *tool.tool, std::int32_t(level), {0, 0, side - 1, side - 1}, 16);
            ASSERT_EQ(strips.status, 0);
            for (unsigned b = 0; b < c.bands; ++b)
                ASSERT_EQ(strips.planes[b].samples, expected[b].samples) << "band " << b;
            if (level == 0 && c.cut != 2) {
                // The cut is seen: the pixels are not those of the whole token
                // (two bytes off may take only what the coder's end added).
                const std::vector<Plane> intact = mg3test::expectedLevel(pyramid, 0);
                bool differs = false;
                for (unsigned b = 0; b < c.bands; ++b)
                    differs = differs || intact[b].samples != expected[b].samples;
                EXPECT_TRUE(differs);
            }
        }
    }
}

} // namespace
