// The MrSID file image: the version byte picks the generation, and a world
// file beside the image overrides the stored georeference.

#include "file_bytes.h"
#include "mg2_file_writer.h"
#include "mrsid_file_image.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "sid_test_files.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

namespace {

using namespace Quillmark;

// Opens a file image, catching only the library's Exception: on failure image stays null and
// failure holds the exception's text, or "(no text)" when it has none.
struct Opened {
    explicit Opened(const std::string& path) {
        try {
            image = std::make_unique<MrSIDFileImage>(FileSpecification(path.c_str()), 0);
        } catch (const Exception& e) {
            failure = e.text() ? e.text() : "(no text)";
        }
    }
    std::unique_ptr<MrSIDFileImage> image;
    std::string failure;
};

// A 40 x 30 single-band image with two levels whose stored georeference puts it at (5000, 9000)
// with 2.5 units a pixel, the values the no-world-file case below expects.
mg3test::Bytes georeferencedImage() {
    mg3test::Mg3ImageFile image = sidtest::patternImage(40, 30, 1, 2, false);
    image.geoRecord = mg3test::GeoRecordDescription{};
    image.geoRecord->transform = mg3test::placedTransform(5000, 9000, 2.5, 2.5, 40, 30);
    return mg3test::writeImageFile(image);
}

class SidFileImageTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const mg3test::Bytes& bytes) {
        return dir_.write(name, std::string(bytes.begin(), bytes.end()));
    }
    TempFolder dir_{"pwsidimage"};
};

// Generation3 opens; Generation2Way is refused by the generation-2 path with some message other
// than the not-MrSID one; NotMrSID is refused with exactly that message.
enum Outcome { Generation3, Generation2Way, NotMrSID };

// Versions 3, 0 to 2 and 0x80 and above select a generation; 4 to 127 and any file without a
// lower-case "msid" at offset 0 followed by a version byte are not MrSID.
TEST_F(SidFileImageTest, VersionByteChoosesTheGeneration) {
    const mg3test::Bytes mg3 = georeferencedImage();
    const std::string notMrSID = lookupMessage(Message::notMrSIDImage);
    const struct {
        const char* name;
        int version; // -1: bytes as given
        std::string bytes;
        Outcome outcome;
    } cases[] = {
        {"version 3", 3, {}, Generation3},
        {"version 0", 0, {}, Generation2Way},
        {"version 1", 1, {}, Generation2Way},
        {"version 2", 2, {}, Generation2Way},
        {"version 0x80", 0x80, {}, Generation2Way},
        {"version 0xFF", 0xFF, {}, Generation2Way},
        {"version 4", 4, {}, NotMrSID},
        {"version 5", 5, {}, NotMrSID},
        {"version 127", 127, {}, NotMrSID},
        {"empty", -1, "", NotMrSID},
        {"three bytes", -1, "msi", NotMrSID},
        {"magic alone", -1, "msid", NotMrSID},
        {"magic one byte late", -1, std::string("xmsid\3") + std::string(40, '\0'), NotMrSID},
        {"upper-case magic", -1, std::string("MSID\3") + std::string(40, '\0'), NotMrSID},
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        if (c.version >= 0) {
            bytes.assign(mg3.begin(), mg3.end());
            // Byte 4, just after the four magic bytes, is the version; the rest stays generation-3
            // data, which is why the generation-2 cases are refused after dispatch.
            bytes[4] = char(c.version);
        }
        const Opened opened(dir_.write(std::string(c.name) + ".sid", bytes));
        switch (c.outcome) {
        case Generation3:
            ASSERT_TRUE(opened.image) << c.name << ": " << opened.failure;
            EXPECT_TRUE(opened.image->isMG3()) << c.name;
            EXPECT_EQ(opened.image->getWidth(), 40) << c.name;
            break;
        case Generation2Way:
            // Not generation-2 data: refused there, not as a foreign file.
            EXPECT_FALSE(opened.image) << c.name;
            EXPECT_NE(opened.failure, notMrSID) << c.name;
            EXPECT_FALSE(opened.failure.empty()) << c.name;
            break;
        case NotMrSID:
            EXPECT_FALSE(opened.image) << c.name;
            EXPECT_EQ(opened.failure, notMrSID) << c.name;
            break;
        }
    }
}

// Versions 1.0 and 0.9 open as generation 2 with the written size, levels and bands; 2.0 and 0x80
// are refused with a message other than not-MrSID.
TEST_F(SidFileImageTest, GenerationTwoFilesOpenAsGenerationTwo) {
    const struct {
        const char* name;
        std::array<std::uint8_t, 3> version;
        unsigned bands;
        bool opens;
    } cases[] = {
        {"1.0 grey", {1, 0, 0}, 1, true}, {"1.0 rgb", {1, 0, 0}, 3, true},
        {"0.9", {0, 9, 0}, 1, true},      {"2.0, newer than read", {2, 0, 0}, 1, false},
        {"0x80", {0x80, 0, 0}, 1, false},
    };
    for (const auto& c : cases) {
        mg2test::Mg2File file = mg2test::gridFile(300, 200, c.bands, 2, 64, 64, 32, 32);
        file.version = c.version;
        const std::string path = dir_.path(std::string(c.name) + ".sid");
        mg2test::saveFile(mg2test::writeFile(file), path);
        const Opened opened(path);
        ASSERT_EQ(opened.image != nullptr, c.opens) << c.name << ": " << opened.failure;
        if (!c.opens) {
            EXPECT_NE(opened.failure, lookupMessage(Message::notMrSIDImage)) << c.name;
            continue;
        }
        EXPECT_FALSE(opened.image->isMG3()) << c.name;
        EXPECT_EQ(opened.image->getWidth(), 300) << c.name;
        EXPECT_EQ(opened.image->getHeight(), 200) << c.name;
        EXPECT_EQ(opened.image->getNumLevels(), 2) << c.name;
        EXPECT_EQ(opened.image->getNumBands(), int(c.bands)) << c.name;
        EXPECT_NE(opened.image->getMG2Levels(), nullptr) << c.name;
        // getVersion returns the three version bytes as written.
        EXPECT_EQ(opened.image->getVersion(), c.version) << c.name;
    }
}

TEST_F(SidFileImageTest, MissingFileCannotBeOpened) {
    const Opened opened(dir_.path("none.sid"));
    EXPECT_FALSE(opened.image);
    EXPECT_EQ(opened.failure, lookupMessage(Message::cannotOpenImageFile));
}

struct Georeference {
    bool has;
    double xRes, yRes, xOrigin, yOrigin, xRotation, yRotation;
};

// Reads each value through its out-parameter; g starts zeroed, so a getter that leaves its
// argument untouched reports 0.
Georeference georeferenceOf(const MrSIDImage& image) {
    Georeference g{};
    g.has = image.hasGeoreference();
    image.xResolution(g.xRes);
    image.yResolution(g.yRes);
    image.xOrigin(g.xOrigin);
    image.yOrigin(g.yOrigin);
    image.xRotation(g.xRotation);
    image.yRotation(g.yRotation);
    return g;
}

// Under a locale with a decimal comma, world files are still read with a point, as "2,5" giving 2
// shows. The world file's lines map in order to x resolution, x rotation, y rotation, y
// resolution, x origin, y origin, and the y resolution comes back as its magnitude, so -2.0 reads
// as 2.0.
TEST_F(SidFileImageTest, WorldFileOverridesTheStoredGeoreference) {
    const std::string original = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    const mg3test::Bytes stored = georeferencedImage();
    mg3test::Mg3ImageFile plain = sidtest::patternImage(40, 30, 1, 2, false);
    const mg3test::Bytes bare = mg3test::writeImageFile(plain);
    const struct {
        const char* name;
        const mg3test::Bytes* bytes;
        const char* worldName; // null: none
        std::string world;
        Georeference expected;
    } cases[] = {
        {"no world file", &stored, nullptr, "", {true, 2.5, 2.5, 5000, 9000, 0, 0}},
        {"six lines",
         &bare,
         "SDW",
         sidtest::lines({"2.0", "0", "0", "-2.0", "1000.5", "2000.5"}),
         {true, 2.0, 2.0, 1000.5, 2000.5, 0, 0}},
        {"six lines, lower-case name",
         &bare,
         "sdw",
         sidtest::lines({"0.25", "0.125", "-0.5", "0.75", "+7.5", "-8.25e1"}),
         {true, 0.25, 0.75, 7.5, -82.5, 0.125, -0.5}},
        {"four lines over a stored georeference",
         &stored,
         "SDW",
         sidtest::lines({"3.5", "0.25", "0.5", "-4.5"}),
         {true, 3.5, 4.5, 5000, 9000, 0.25, 0.5}},
        // The origin stays the image's own: its upper-left pixel at (0, 29).
        {"four lines without one",
         &bare,
         "SDW",
         sidtest::lines({"3.5", "0.25", "0.5", "-4.5"}),
         {false, 3.5, 4.5, 0, 29, 0.25, 0.5}},
        {"text and blanks give 0",
         &bare,
         "SDW",
         sidtest::lines({"  1.5 metres", "x", "", "2,5", "10", "20"}),
         {true, 1.5, 2, 10, 20, 0, 0}},
        {"long first line counts twice",
         &bare,
         "SDW",
         std::string(79, '1') + "4\n" + sidtest::lines({"0", "0", "-1", "3", "4"}),
         {true, 1.1111111111111111e78, 0, -1, 3, 4, 0}},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case keeps one case's world file from reaching the next, as
        // every case uses the same name "image.sid".
        TempFolder folder("pwsidworld");
        const std::string path =
            folder.write("image.sid", std::string(c.bytes->begin(), c.bytes->end()));
        if (c.worldName)
            folder.write(std::string("image.") + c.worldName, c.world);
        const Opened opened(path);
        ASSERT_TRUE(opened.image) << c.name << ": " << opened.failure;
        const Georeference g = georeferenceOf(*opened.image);
        EXPECT_EQ(g.has, c.expected.has) << c.name;
        EXPECT_DOUBLE_EQ(g.xRes, c.expected.xRes) << c.name;
        EXPECT_DOUBLE_EQ(g.yRes, c.expected.yRes) << c.name;
        EXPECT_DOUBLE_EQ(g.xOrigin, c.expected.xOrigin) << c.name;
        EXPECT_DOUBLE_EQ(g.yOrigin, c.expected.yOrigin) << c.name;
        EXPECT_DOUBLE_EQ(g.xRotation, c.expected.xRotation) << c.name;
        EXPECT_DOUBLE_EQ(g.yRotation, c.expected.yRotation) << c.name;
    }
    std::setlocale(LC_ALL, original.c_str());
}

// The file image reports the inner image's georeference flag, dither, colour space, window and
// version, and keeps the path it was opened with.
TEST_F(SidFileImageTest, KeepsWhatTheInnerImageReported) {
    const Opened opened(write("image.sid", georeferencedImage()));
    ASSERT_TRUE(opened.image) << opened.failure;
    const MrSIDFileImage& image = *opened.image;
    const MrSIDImage& inner = *image.innerImage();
    EXPECT_EQ(image.hasGeoreference(), inner.hasGeoreference());
    EXPECT_EQ(image.dither(), inner.dither());
    EXPECT_EQ(image.colorSpace().code(), inner.colorSpace().code());
    EXPECT_EQ(image.getNumLevels(), 2);
    EXPECT_EQ(image.getHeight(), 30);
    EXPECT_EQ(image.getNumBands(), 1);
    EXPECT_EQ(image.getPixelProps().window(), inner.getPixelProps().window());
    EXPECT_EQ(image.getVersion(), inner.getVersion());
    EXPECT_STREQ(image.getFileSpecification().path(), dir_.path("image.sid").c_str());
}

} // namespace
