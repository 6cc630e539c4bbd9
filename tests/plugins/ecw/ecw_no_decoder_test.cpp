// Without a usable decoder library: the binding answers every call with a
// failure, ECW images do not open and no image has an ECW header. No test
// here may configure a working decoder: once loaded it stays loaded.

#include "correlation_session.h"
#include "ecw_address.h"
#include "ecw_test_support.h"
#include "elf_files.h"
#include "file_bytes.h"
#include "ncs_binding.h"
#include "ncs_ecw.h"
#include "tiff_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(EcwAddressTest, TakesOnlyAFirstLineThatStartsWithTheScheme) {
    const std::string longest = "ecwp://host/" + std::string(ecw::kMaxAddressLine - 12, 'a');
    const struct {
        const char* name;
        std::string head;
        std::string address;
    } cases[] = {
        {"plain", "ecwp://host/image.ecw\n", "ecwp://host/image.ecw"},
        {"CR LF and blanks", " \tecwp://host/a b.ecw \r\nsecond\n", "ecwp://host/a b.ecw"},
        {"no line feed", "ecwp://host/x", "ecwp://host/x"},
        {"longest line", longest + "\nmore", longest},
        {"line too long", longest + "b\n", ""},
        {"no line feed within the limit", longest + "b", ""},
        {"mentioned after other text", "see ecwp://host/x\n", ""},
        {"on the second line", "title\necwp://host/x\n", ""},
        {"other scheme", "http://host/x\n", ""},
        {"scheme alone in capitals", "ECWP://host/x\n", ""},
        {"control byte", std::string("ecwp://host/\0x", 14), ""},
        {"empty", "", ""},
        {"blank", " \r\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ecw::addressIn(c.head), c.address) << c.name;
}

class NoDecoderTest : public ::testing::Test {
protected:
    // The "no settings file" case sets this variable for the whole process, so it is cleared to
    // keep it from reaching later tests.
    void TearDown() override { ::unsetenv("PW_SETTINGS_FILE"); }

    std::string container() {
        NcsTestImage image;
        image.width = 200;
        image.height = 100;
        return writeContainer(dir_, "scan.ecw", image);
    }

    // Each test gets a fresh folder, which also holds the FIFO and the folder made below.
    TempFolder dir_{"pwnoecw"};
};

// Every setting is cycled through: a missing file is still reported as configured, while a
// relative path or an empty value reports an empty name. None of them gives a working decoder.
TEST_F(NoDecoderTest, EveryCallFailsForEverySettingThatGivesNoDecoder) {
    const std::string notADecoder = productModulePath("pxecwrd80");
    const std::string image = container();
    // A damaged decoder library crashes the loader, a FIFO stops it for
    // good: neither may reach it.
    const std::string library = readFileBytes(FakeEcwSdk::libraryPath());
    // The library must be longer than 3000 bytes, so the 3000-byte prefix really is a cut-off
    // copy.
    ASSERT_GT(library.size(), 3000u);
    const std::string cut = dir_.write("cut.so", library.substr(0, 3000));
    const std::string otherClass = dir_.write("i386.so", elftest::thirtyTwoBitHeader());
    const std::string fifo = dir_.path("decoder.fifo");
    // Opening a FIFO for reading blocks until a writer appears, so a loader that opened it would
    // hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir_.path("folder.so");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const struct {
        const char* name;
        std::optional<std::string> library; // nothing: no settings file at all
        std::string configured;
    } cases[] = {
        {"no settings file", std::nullopt, ""},
        {"empty value", "", ""},
        {"missing file", dir_.path("missing.so"), dir_.path("missing.so")},
        {"relative path", "lib/decoder.so", ""},
        {"library without the calls", notADecoder, notADecoder},
        {"not a library", image, image},
        {"first 3000 bytes of a library", cut, cut},
        {"library of another class", otherClass, otherClass},
        {"FIFO", fifo, fifo},
        {"folder", folder, folder},
    };
    for (const auto& c : cases) {
        std::optional<EcwSettings> settings;
        if (c.library)
            settings.emplace(*c.library);
        else
            ::setenv("PW_SETTINGS_FILE", dir_.path("absent.ini").c_str(), 1);
        EXPECT_EQ(ncsecw::configuredLibrary(), c.configured) << c.name;
        EXPECT_FALSE(ncsecw::decoderAvailable()) << c.name;
        NcsFileView* view = reinterpret_cast<NcsFileView*>(this);
        EXPECT_EQ(NCScbmOpenFileView(image.c_str(), &view, nullptr), NcsErrorNoDecoder) << c.name;
        EXPECT_EQ(view, nullptr) << c.name;
        NcsFileInfo* info = nullptr;
        uint32_t band = 0;
        uint8_t line[4];
        uint8_t* lines[] = {line};
        // Every view call on the null view returns NcsErrorNoDecoder, not a bad-argument code.
        EXPECT_EQ(NCScbmGetViewFileInfo(view, &info), NcsErrorNoDecoder);
        EXPECT_EQ(NCScbmSetFileView(view, 1, &band, 0, 0, 0, 0, 1, 1), NcsErrorNoDecoder);
        EXPECT_EQ(NCScbmReadViewLineBIL(view, lines), NcsErrorNoDecoder);
        EXPECT_EQ(NCScbmReadViewLineRGB(view, line), NcsErrorNoDecoder);
        EXPECT_EQ(NCScbmCloseFileViewEx(view, 1), NcsErrorNoDecoder);
        // A null file name gives NcsErrorBadArgument even without a decoder, so the open call
        // checks its arguments before checking for a decoder.
        EXPECT_EQ(NCScbmOpenFileView(nullptr, &view, nullptr), NcsErrorBadArgument);
    }
}

TEST_F(NoDecoderTest, EcwImagesDoNotOpenAndHaveNoHeaderQuietly) {
    EcwSettings settings(dir_.path("missing.so"));
    const std::string image = container();
    TiffSpec spec;
    spec.width = 20;
    spec.height = 10;
    const std::string tiff = dir_.path("plain.tif");
    ASSERT_TRUE(writeTestTiff(tiff, spec, patternRows(spec, 1)));
    // The world file next to the TIFF makes "World File" a source for it below.
    writeFileBytes(dir_.path("plain.tfw"), "1\n0\n0\n-1\n100\n200\n");

    ::testing::internal::CaptureStderr();
    {
        // With the ECW module loaded, the container opens neither by name nor by detection, while
        // the plain TIFF still opens, so only ECW is affected.
        ProductModules modules({"pxecwrd80"});
        EXPECT_FALSE(PxFileDesc(image.c_str(), "ECW", 0).isValid());
        EXPECT_FALSE(PxFileDesc(image.c_str(), nullptr, 0).isValid());
        EXPECT_TRUE(PxFileDesc(tiff.c_str(), nullptr, 0).isValid());
    }
    CorrelationModule correlation;
    ASSERT_TRUE(correlation.ready()) << correlation.error();
    for (const auto& [path, format, listed] :
         {std::tuple{image, "ECW", CorrelationNameList{}},
          std::tuple{tiff, "TIFF", CorrelationNameList{"World File"}}}) {
        auto session = preparedSession(correlation.analyzer(), path, format);
        EXPECT_EQ(session->sources(), listed) << path;
        // Asking for "ECW Format" reads nothing from either image, and the captured stderr must
        // stay empty throughout.
        CorrelationRecord record = recordRequest("ECW Format", 200, 100);
        EXPECT_EQ(session->read(record), 0) << path;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
