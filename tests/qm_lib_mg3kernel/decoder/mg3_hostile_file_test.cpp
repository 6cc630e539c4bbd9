// Small files that claim far more than they hold, opened and decoded as the
// reader opens and decodes them: each is refused cleanly, or decodes with
// memory that follows the region and the stored data. Every allocation of
// this program is counted by the replaced operator new.
#include "allocation_counter.h"
#include "decode_fixture.h"
#include "mg3_hostile_files.h"
#include "mg3_plane_store.h"
#include "mg3_status.h"
#include "mg3_throw_status.h"
#include "planeset_writer.h"
#include "scoped_memory_budget.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_fileSpecification.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace Quillmark;
using mg3test::Plane;

constexpr std::int64_t kMegabyte = std::int64_t{1} << 20;

// The text of the exception a status becomes.
std::string textOfStatus(int status) {
    try {
        throwStatus(status);
    } catch (const Exception& e) {
        return e.text() ? e.text() : "";
    }
    return {};
}

struct RegionDecode {
    std::string failure;   // text of what the decode threw
    std::int64_t peak = 0; // most bytes held above the start, the scene's own excluded
    bool allZero = true;
};

// Decodes (x, y, width, height) at level 0 through a navigator into an 8-bit
// scene of 128-row strips, as the reader decodes a row of tiles.
RegionDecode decodeRegion(MG3Image& image, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height) {
    RegionDecode result;
    MrSIDNavigator navigator(image);
    navigator.setLevel(0);
    navigator.resize(width, height, Anchor::topLeft);
    navigator.moveTo(x, y, Anchor::topLeft);
    SceneBuffer scene(mg3test::sceneLayoutOf(image));
    const std::int64_t start = pwtest::liveBytes();
    pwtest::resetPeak();
    try {
        navigator.decode(scene);
    } catch (const Exception& e) {
        result.failure = e.text() ? e.text() : "(no text)";
    }
    const std::int64_t sceneBytes = std::int64_t{width} * height * image.getNumBands();
    result.peak = pwtest::peakBytes() - start - (result.failure.empty() ? sceneBytes : 0);
    if (result.failure.empty())
        result.allZero = std::all_of(scene.buffer(), scene.buffer() + sceneBytes,
                                     [](std::uint8_t v) { return v == 0; });
    return result;
}

class MG3HostileFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerColorTransformers(); }
};

// A 200 x 150 grey image presenting its part (10, 20) to (109, 119); edit
// has the last say over its header packet.
mg3test::Bytes presentingPart(std::function<void(mg3test::ImageDescription&)> edit) {
    mg3test::Mg3ImageFile image;
    image.width = 200;
    image.height = 150;
    image.levels = 2;
    image.rectangle = mg3test::ImageDescription::Rectangle{10, 20, 109, 119, 0};
    image.editHeader = std::move(edit);
    return mg3test::writeImageFile(image);
}

TEST_F(MG3HostileFile, SizesTheStoredPlanesCannotBackAreRefusedAtOpen) {
    struct Case {
        const char* name;
        mg3test::Bytes bytes;
        std::int32_t width; // 0: refused
    };
    const Case cases[] = {
        {"coded, as written", mg3test::damagedWidthFile(0x00, true), 200},
        {"nothing coded, as written", mg3test::damagedWidthFile(0x00, false), 200},
        {"coded, width 13,697,224", mg3test::damagedWidthFile(0xD1, true), 0},
        {"nothing coded, width 13,697,224", mg3test::damagedWidthFile(0xD1, false), 0},
        {"nothing coded, width 65,736", mg3test::damagedWidthFile(0x01, false), 0},
        {"a part inside the image", presentingPart({}), 100},
        {"a part reaching past the image",
         presentingPart([](mg3test::ImageDescription& d) { d.rectangle->x1 = 13697224; }), 0},
        {"a part before the image",
         presentingPart([](mg3test::ImageDescription& d) { d.rectangle->y0 = -5; }), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mg3test::TempFile file(c.bytes);
        FileStream stream(FileSpecification(file.path().c_str()), "rb");
        ASSERT_TRUE(stream.isOpen());
        std::unique_ptr<MG3Image> image;
        std::string failure;
        try {
            image = std::make_unique<MG3Image>(stream);
        } catch (const Exception& e) {
            failure = e.text() ? e.text() : "(no text)";
        }
        if (c.width != 0) {
            ASSERT_EQ(failure, "");
            EXPECT_EQ(image->getWidth(), c.width);
        } else {
            EXPECT_EQ(failure, textOfStatus(MG3Status::unsupportedStream));
        }
    }
}

// A grey side x side image of 64-sample blocks and five levels, nothing
// coded: as large as images get, with the usual blocks.
mg3test::Bytes usualBlocksEmptyFile(std::uint32_t side) {
    mg3test::Mg3ImageFile image;
    image.width = image.height = side;
    image.levels = 5;
    return mg3test::writeImageFile(image);
}

TEST_F(MG3HostileFile, HugeBlocksWithNothingCodedHoldOnlyWhatTheStripsNeed) {
    struct Case {
        const char* name;
        mg3test::Bytes bytes;
        std::int32_t x, y, width, height;
    };
    const Case cases[] = {
        {"20000, 4096 x 128 in the middle", mg3test::hugeBlocksEmptyFile(20000), 8000, 10000, 4096,
         128},
        {"40000, 8192 x 128 in the middle", mg3test::hugeBlocksEmptyFile(40000), 16000, 20000, 8192,
         128},
        {"40000, 28000 x 16", mg3test::hugeBlocksEmptyFile(40000), 6000, 39984, 28000, 16},
        {"40000, a full row of tiles", mg3test::hugeBlocksEmptyFile(40000), 0, 20000, 40000, 128},
        {"65536, usual blocks, 4096 x 128", usualBlocksEmptyFile(65536), 30000, 30000, 4096, 128},
        {"65536, usual blocks, a full row of tiles", usualBlocksEmptyFile(65536), 0, 30000, 65536,
         128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 200u);
        mg3test::OpenedFile opened(c.bytes);
        ASSERT_TRUE(opened.image);
        const RegionDecode decoded = decodeRegion(*opened.image, c.x, c.y, c.width, c.height);
        ASSERT_EQ(decoded.failure, "");
        EXPECT_TRUE(decoded.allZero);
        // A few rows of the region's width per subband, not a block row.
        EXPECT_LT(decoded.peak, std::int64_t{c.width} * 1200 + 4 * kMegabyte) << decoded.peak;
    }
}

TEST_F(MG3HostileFile, CodedSubBlocksBeyondTheMemoryBudgetAreRefusedBeforeDecoding) {
    // Under a budget of 8 MB; the planes of each coded sub-block end in its
    // first rows and decode on over the fill, every coefficient of it. The
    // sub-blocks of the five subbands are held at once.
    constexpr std::int64_t kBudget = 8 * kMegabyte;
    const mg3test::ScopedMemoryBudget budget(kBudget);
    struct Case {
        const char* name;
        std::uint32_t side;
        std::int64_t peakLimit; // 0: refused at once; negative: refused, -peak
    };
    const Case cases[] = {
        {"1000 claimed: 500 x 500 sub-blocks, within the budget", 1000, kBudget + 4 * kMegabyte},
        {"1500 claimed: 750 x 750 sub-blocks, each within the budget, not all five", 1500,
         -(kBudget + 4 * kMegabyte)},
        {"10000 claimed: 5000 x 5000 sub-blocks", 10000, 0},
        {"16000 claimed: 8000 x 8000 sub-blocks", 16000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mg3test::Bytes bytes = mg3test::hugeBlocksCodedFile(c.side);
        EXPECT_LT(bytes.size(), 4096u);
        mg3test::OpenedFile opened(bytes);
        ASSERT_TRUE(opened.image);
        const std::int32_t middle = std::int32_t(c.side / 2);
        for (int repeat = 0; repeat < 2; ++repeat) {
            const RegionDecode decoded = decodeRegion(*opened.image, middle, middle, 40, 30);
            if (c.peakLimit > 0) {
                EXPECT_EQ(decoded.failure, "");
                EXPECT_LT(decoded.peak, c.peakLimit);
            } else {
                EXPECT_EQ(decoded.failure, textOfStatus(MG3Status::noMemory));
                EXPECT_LT(decoded.peak, c.peakLimit < 0 ? -c.peakLimit : 4 * kMegabyte);
            }
        }
    }
}

TEST_F(MG3HostileFile, AnImageOfManyBandsHoldsFewRowsOfEach) {
    // 4000 bands in about 80 bytes, nothing coded: a region holds rows of
    // every band, but not a whole window of rows of each.
    mg3test::Mg3ImageFile image;
    image.width = image.height = 1000;
    image.levels = 1;
    image.bands = 4000;
    image.colourType = mg3test::kColourMultispectral;
    image.coding.planeCount = 8;
    image.coding.lastPlane = 7;
    const mg3test::Bytes bytes = mg3test::writeImageFile(image);
    EXPECT_LT(bytes.size(), 100u);
    mg3test::OpenedTool tool(bytes);
    ASSERT_EQ(tool.status, 0);
    MG3Decoder& decoder = *tool.tool;
    const std::int64_t start = pwtest::liveBytes();
    pwtest::resetPeak();
    ASSERT_TRUE(decoder.setStripHeight(16));
    ASSERT_EQ(decoder.setScene({500, 500, 539, 529}, 0), 0);
    ASSERT_EQ(decoder.beginDecode(), 0);
    bool zeros = true;
    while (decoder.hasMoreStrips()) {
        MG3Rectangle strip{};
        const std::uint8_t* samples = nullptr;
        std::size_t count = 0;
        ASSERT_EQ(decoder.decodeNextStrip(strip, samples, count), 0);
        zeros =
            zeros && std::all_of(samples, samples + count, [](std::uint8_t v) { return v == 0; });
    }
    EXPECT_EQ(decoder.endDecode(), 0);
    EXPECT_TRUE(zeros);
    // The region's 1200 pixels of 4000 bands are 4.8 M samples.
    EXPECT_LT(pwtest::peakBytes() - start, 32 * kMegabyte);
}

TEST_F(MG3HostileFile, ASubBlockReadHoldsOnlyTheTokensItStores) {
    // 65535 bands of 255 planes each, one token stored: reading the
    // sub-block that holds it takes the room of that token, not of every
    // band and plane the header claims.
    mg3test::ImageDescription d;
    d.width = d.height = 8;
    d.bands = 65535;
    d.planeCount = 255;
    d.colourType = mg3test::kColourMultispectral;
    const std::uint64_t position = std::uint64_t{255} * 40000 + 7;
    const mg3test::Bytes bytes = mg3test::planesetStream(
        d, {}, {{position, mg3test::PlaneTokenSpec{false, {0x12, 0x34, 0x56}}}},
        std::uint64_t{255} * 65535);
    mg3test::OpenedTool tool(bytes);
    ASSERT_EQ(tool.status, 0);
    const std::unique_ptr<MG3PlaneStore> store = tool.source->makePlaneStore();
    ASSERT_TRUE(store);
    const std::int64_t start = pwtest::liveBytes();
    pwtest::resetPeak();
    for (const std::uint8_t plane : {std::uint8_t{6}, std::uint8_t{7}, std::uint8_t{8}}) {
        MG3PlaneToken token;
        ASSERT_EQ(store->fetchToken({0, 40000, 0, plane}, token), 0);
        EXPECT_EQ(token.present(), plane == 7);
        if (plane == 7) {
            EXPECT_EQ(std::vector<std::uint8_t>(token.data, token.data + token.length),
                      (std::vector<std::uint8_t>{0x12, 0x34, 0x56}));
        }
    }
    EXPECT_LT(pwtest::peakBytes() - start, kMegabyte);
}

TEST_F(MG3HostileFile, ANegativeSampleMinimumLimitsSamplesToTheTypesPartOfTheRange) {
    Plane pixels(24, 20);
    for (std::uint32_t y = 0; y < pixels.height; ++y)
        for (std::uint32_t x = 0; x < pixels.width; ++x)
            pixels.at(x, y) = std::int32_t((x * 11 + y * 7) % 256);
    const mg3test::Mg3ImageFile image = mg3test::signedRangeImage(pixels);
    const mg3test::Bytes bytes = mg3test::writeImageFile(image);
    Plane expected = pixels;
    for (auto& v : expected.samples)
        v = std::min(v, 127);

    mg3test::OpenedTool tool(bytes);
    ASSERT_EQ(tool.status, 0);
    const mg3test::DecodedStrips strips = mg3test::decodeStrips(*tool.tool, 0, {0, 0, 23, 19}, 16);
    ASSERT_EQ(strips.status, 0);
    EXPECT_EQ(strips.planes[0].samples, expected.samples);

    mg3test::OpenedFile opened(bytes);
    ASSERT_TRUE(opened.image);
    MrSIDNavigator navigator(*opened.image);
    const mg3test::Decoded scene = mg3test::decodeRegion(navigator, 0, 0, 0, 24, 20, 16);
    ASSERT_EQ(scene.failure, "");
    EXPECT_EQ(scene.planes[0].samples, expected.samples);
}

} // namespace
