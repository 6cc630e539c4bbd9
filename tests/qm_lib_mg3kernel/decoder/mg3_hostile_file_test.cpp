// Small files that claim far more than they hold, opened and decoded as the
// reader opens and decodes them: each is refused cleanly, or decodes with
// memory that follows the region and the stored data. Every allocation of
// this program is counted by the replaced operator new.
#include "decode_fixture.h"
#include "mg3_hostile_files.h"
#include "mg3_status.h"
#include "mg3_throw_status.h"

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

// The text of the exception a status becomes.
std::string textOfStatus(int status) {
    try {
        throwStatus(status);
    } catch (const Exception& e) {
        return e.text() ? e.text() : "";
    }
    return {};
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
