// The pixel-type check of a catalogue between TIFFs and a colour MrSID
// image, opened through the real MrSID reader and georeferencing modules:
// the imaging layer presents the MrSID image's colour pixels as RGB.
#include "add_references.h"
#include "catalogue_documents.h"
#include "editor_test_support.h"
#include "recent_catalogues.h"
#include "sid_test_files.h"

#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"

#include <gtest/gtest.h>

namespace raster {
namespace {

using editor_test::Pixels;
using editor_test::placedTiff;

constexpr int kPixelTypeDiffers = 190;

// A 40 x 30 RGB MrSID image placed by its metadata beside first.tif.
std::string placedRgbSid(const TempFolder& dir) {
    mg3test::Mg3ImageFile file = sidtest::patternImage(40, 30, 3, 1);
    file.metadata = mg3test::MetadataBlock{};
    file.metadata->entries.push_back({"IMAGE::XY_ORIGIN", std::vector<double>{40.5, 29.5}});
    file.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{1}});
    file.metadata->entries.push_back({"IMAGE::Y_RESOLUTION", std::vector<double>{1}});
    return sidtest::writeImage(dir, "scene.sid", file);
}

TEST(CatalogueSidTest, AColourMrSidImageStandsBesideRgbTiffs) {
    const struct {
        const char* name;
        Pixels tiff;
        bool sidFirst;
        int message; // 0: accepted
    } cases[] = {
        {"added to RGB TIFFs", Pixels::Rgb, false, 0},
        {"first, an RGB TIFF added", Pixels::Rgb, true, 0},
        {"added to grey TIFFs", Pixels::Gray, false, kPixelTypeDiffers},
    };
    TempFolder dir("pwsidcatalogue");
    ModuleSession modules({productModule("qvcorrw"), productModule("pxsidrd80")});
    const std::string sid = placedRgbSid(dir);
    for (const auto& c : cases) {
        const std::string tiff = placedTiff(dir, "first.tif", 0, 0, 1, c.tiff);
        RecentCatalogues recent;
        pw::ui::testing::ScriptedMessageBoxes messages;
        pw::ui::testing::ScriptedFileDialogs files;
        CatalogueDocuments documents{recent, messages, files};
        documents.NewCatalogue();
        ASSERT_EQ(AddReferences(documents, {c.sidFirst ? sid : tiff}, FullPathStyle, -1, nullptr),
                  1)
            << c.name;
        if (c.message != 0)
            messages.expect(c.message);
        EXPECT_EQ(documents.VerifyImage(c.sidFirst ? tiff : sid, -1), c.message == 0) << c.name;
    }
}

} // namespace
} // namespace raster
