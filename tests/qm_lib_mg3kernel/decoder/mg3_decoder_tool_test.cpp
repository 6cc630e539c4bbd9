// The decoder tool over files of the test-side writer: strips and their byte
// counts, the statuses of every refused scene and image, interrupts and
// progress, the image's description and its pixel arrays.
#include "decode_fixture.h"

#include "mg3_region_decoder.h"
#include "mg3_state_base.h"
#include "mg3_status.h"
#include "qm_bufferedFileStream.h"
#include "qm_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Quillmark;
using mg3test::Mg3ImageFile;

// Builds a single-band 8-bit grey image in blocks of 16. Its samples follow (i * 37) % 251, a
// pattern that repeats only every 251 samples, so a misplaced row or column shows up as a sample
// mismatch.
Mg3ImageFile greyImage(std::uint32_t width, std::uint32_t height, unsigned levels) {
    Mg3ImageFile image;
    image.width = width;
    image.height = height;
    image.levels = levels;
    image.blockSize = 16;
    image.pixels.assign(1, mg3test::Plane(width, height));
    // Sample i gets (i * 37) % 251. For example, i = 7 gives 259 % 251 = 8.
    for (std::size_t i = 0; i < image.pixels[0].samples.size(); ++i)
        image.pixels[0].samples[i] = static_cast<std::int32_t>((i * 37) % 251);
    return image;
}

TEST(MG3DecoderTool, StripsCoverTheSceneAndTheLastIsShorter) {
    // Three identical bands of 37 x 23, so each strip's byte count is width times rows times 3, at
    // one byte per sample.
    Mg3ImageFile image = greyImage(37, 23, 2);
    image.bands = 3;
    image.pixels.assign(3, image.pixels[0]);
    mg3test::OpenedTool opened(mg3test::writeImageFile(image));
    ASSERT_EQ(opened.status, 0);
    MG3DecoderTool& tool = *opened.tool;
    // Before any setStripHeight call, the tool uses 16 rows per strip.
    EXPECT_EQ(tool.stripHeight(), 16);
    // Scenes are inclusive corners (x0, y0, x1, y1), so {0, 0, 36, 22} is the whole 37 x 23 image.
    // 16-row strips split it into 16 rows and 7 rows.
    const auto decoded = mg3test::decodeStrips(tool, 0, {0, 0, 36, 22}, 16);
    ASSERT_EQ(decoded.status, 0);
    ASSERT_EQ(decoded.strips.size(), 2u);
    // 37 * 16 * 3 = 1776 bytes, then 37 * 7 * 3 = 777 for the shorter last strip.
    EXPECT_EQ(decoded.byteCounts[0], 37u * 16 * 3);
    EXPECT_EQ(decoded.byteCounts[1], 37u * 7 * 3);
    EXPECT_EQ(decoded.strips[1].y0, 16);
    EXPECT_EQ(decoded.strips[1].y1, 22);
    // A scene partly outside gives strips clipped to the image.
    const auto partly = mg3test::decodeStrips(tool, 1, {10, -5, 40, 6}, 4);
    ASSERT_EQ(partly.status, 0);
    ASSERT_FALSE(partly.strips.empty());
    // Level 1 is ceil(37 / 2) = 19 wide and ceil(23 / 2) = 12 high. The scene x 10..40, y -5..6 is
    // clipped to x 10..18 and y 0..6, which 4-row strips split into rows 0..3 and 4..6.
    for (const MG3Rectangle& s : partly.strips) {
        EXPECT_EQ(s.x0, 10);
        EXPECT_EQ(s.x1, 18); // level 1 is 19 wide
        EXPECT_GE(s.y0, 0);
        EXPECT_LE(s.y1, 6);
    }
    // The clipped scene's row 6 still ends the last strip, which holds 3 rows instead of 4.
    EXPECT_EQ(partly.strips.back().y1, 6);
}

TEST(MG3DecoderTool, StripHeightsBelowOneAreRefused) {
    mg3test::OpenedTool opened(mg3test::writeImageFile(greyImage(20, 20, 1)));
    ASSERT_EQ(opened.status, 0);
    // Each refused value leaves the earlier height in place rather than changing it.
    for (const std::int32_t rows : {0, -1, -16}) {
        EXPECT_FALSE(opened.tool->setStripHeight(rows)) << rows;
        EXPECT_EQ(opened.tool->stripHeight(), 16) << rows;
    }
    // A positive height is accepted even when it is unrelated to the 16-row block size.
    EXPECT_TRUE(opened.tool->setStripHeight(5));
    EXPECT_EQ(opened.tool->stripHeight(), 5);
}

TEST(MG3DecoderTool, RefusedScenesAndImages) {
    // Each case gives the status expected from setScene and from beginDecode. A bad level is
    // refused by both, while a scene that selects no pixels passes setScene and is refused only
    // when decoding begins.
    struct Case {
        const char* name;
        std::function<void(Mg3ImageFile&)> edit;
        std::int32_t level;
        MG3Rectangle scene;
        int setSceneStatus;
        int beginStatus;
    };
    // greyImage(30, 20, 2) gives levels 0 to 2. {5, 5, 4, 4} has x1 < x0, so it is empty. In the
    // last case, level 4 of 30 x 20 halves through 15 x 10, 8 x 5 and 4 x 3 down to 2 x 2.
    const Case cases[] = {
        {"level beyond the image's", {}, 3, {0, 0, 3, 3}, MG3Status::notFound, MG3Status::notFound},
        {"negative level", {}, -1, {0, 0, 3, 3}, MG3Status::notFound, MG3Status::notFound},
        {"scene wholly outside", {}, 0, {40, 0, 50, 10}, 0, MG3Status::notFound},
        {"scene wholly above", {}, 1, {0, -20, 10, -1}, 0, MG3Status::notFound},
        {"empty scene", {}, 0, {5, 5, 4, 4}, 0, MG3Status::notFound},
        {"wrapping image",
         [](Mg3ImageFile& f) { f.wrapFlag = 1; },
         0,
         {0, 0, 9, 9},
         0,
         MG3Status::unsupportedValue},
        {"wrap flag 2",
         [](Mg3ImageFile& f) { f.wrapFlag = 2; },
         0,
         {0, 0, 9, 9},
         MG3Status::wrongState,
         MG3Status::wrongState},
        // The reconstruction serves levels of more than 2 pixels a side.
        {"level of 2 pixels",
         [](Mg3ImageFile& f) { f.levels = 4; },
         4,
         {0, 0, 1, 1},
         0,
         MG3Status::notFound},
    };
    // Every case writes a file of its own, since the edits change the header.
    for (const Case& c : cases) {
        Mg3ImageFile image = greyImage(30, 20, 2);
        if (c.edit)
            c.edit(image);
        mg3test::OpenedTool opened(mg3test::writeImageFile(image));
        ASSERT_EQ(opened.status, 0) << c.name;
        EXPECT_EQ(opened.tool->setScene(c.scene, c.level), c.setSceneStatus) << c.name;
        EXPECT_EQ(opened.tool->beginDecode(), c.beginStatus) << c.name;
        // Whatever was refused, no strips are left to read and endDecode still returns 0, so a
        // decode that never began can still be ended.
        EXPECT_FALSE(opened.tool->hasMoreStrips()) << c.name;
        EXPECT_EQ(opened.tool->endDecode(), 0) << c.name;
    }
}

TEST(MG3DecoderTool, SetUpStatuses) {
    {
        // OpenedTool has already set the tool up, so a further initialize is refused with
        // wrongState.
        SCOPED_TRACE("initialized twice");
        mg3test::OpenedTool opened(mg3test::writeImageFile(greyImage(8, 8, 0)));
        ASSERT_EQ(opened.status, 0);
        EXPECT_EQ(opened.tool->initialize(), MG3Status::wrongState);
    }
    {
        SCOPED_TRACE("no plane-set packet");
        Mg3ImageFile image = greyImage(8, 8, 0);
        // Without the plane-set packet, set-up fails with wrongState and OpenedTool keeps no tool.
        // The image's own createRegionDecoder answers the same file with a null pointer.
        image.writePlaneset = false;
        mg3test::OpenedTool opened(mg3test::writeImageFile(image));
        EXPECT_EQ(opened.status, MG3Status::wrongState);
        EXPECT_FALSE(opened.tool);
        mg3test::OpenedFile file(mg3test::writeImageFile(image));
        EXPECT_EQ(file.image->createRegionDecoder(), nullptr);
    }
    {
        SCOPED_TRACE("a stream that cannot be duplicated");
        const mg3test::Bytes bytes = mg3test::writeImageFile(greyImage(8, 8, 0));
        // A BufferedFileStream opened with a null name and mode w+b, filled with the file's bytes
        // and rewound. The container and the reader accept it; the plane source is the first step
        // to refuse it.
        BufferedFileStream stream;
        ASSERT_TRUE(stream.open(nullptr, "w+b", nullptr));
        ASSERT_TRUE(stream.write(bytes.data(), bytes.size()));
        ASSERT_TRUE(stream.seek(0, seekFromBeginning));
        StreamAdapter adapter(&stream, false);
        MG3StreamContainer container(adapter);
        ASSERT_EQ(container.open(), 0);
        MG3DatabaseImageReader reader(container, 0, false);
        ASSERT_EQ(reader.open(), 0);
        MG3ImagePlaneSource source(reader);
        // The first open fails with badPosition and a second open is refused with wrongState, so a
        // failed open leaves the source unusable.
        EXPECT_EQ(source.open(), MG3Status::badPosition);
        EXPECT_EQ(source.open(), MG3Status::wrongState);
    }
}

TEST(MG3DecoderTool, OtherCodingModesAreRefusedBeforeThePlanesAreRead) {
    // Each coding mode is paired with a string that the exception text must contain beside
    // mg3_decoderTool.
    const std::pair<std::uint8_t, const char*> modes[] = {{3, "181"}, {4, "186"}, {7, "190"}};
    for (const auto& [mode, line] : modes) {
        Mg3ImageFile image = greyImage(8, 8, 0);
        image.codingMode = mode;
        image.writePlaneset = false; // a scan would fail with 2010
        mg3test::OpenedFile opened(mg3test::writeImageFile(image));
        ASSERT_TRUE(opened.image);
        // If no exception is thrown, the test reports it through ADD_FAILURE. Any exception other
        // than UnimplementedException escapes the loop and fails the test.
        try {
            opened.image->createRegionDecoder();
            ADD_FAILURE() << "mode " << int(mode) << " accepted";
        } catch (const UnimplementedException& e) {
            // text() is guarded against null and read as an empty string in that case.
            const std::string text = e.text() ? e.text() : "";
            EXPECT_NE(text.find("mg3_decoderTool"), std::string::npos) << text;
            EXPECT_NE(text.find(line), std::string::npos) << text;
        }
    }
}

// Counts progress reports and answers 2007 from the given check on.
struct Adapters : MG3ProgressAdapter, MG3InterruptAdapter {
    // Records every fraction so the test can check the first one, the last one and their order.
    int progress(float fraction) override {
        fractions.push_back(fraction);
        return 0;
    }
    // checks counts calls from 1. With interruptAt 3, the first two calls return 0, and the third
    // and every later call return interrupted. The default 1 << 30 is out of reach in these
    // decodes.
    int check() override { return ++checks >= interruptAt ? MG3Status::interrupted : 0; }

    std::vector<float> fractions;
    int checks = 0;
    int interruptAt = 1 << 30;
};

TEST(MG3DecoderTool, InterruptsEndTheDecodeAndLeaveTheToolReusable) {
    Mg3ImageFile image = greyImage(64, 64, 2);
    mg3test::OpenedTool opened(mg3test::writeImageFile(image));
    ASSERT_EQ(opened.status, 0);
    MG3DecoderTool& tool = *opened.tool;
    Adapters adapters;
    tool.setProgressAdapter(&adapters);
    tool.setInterruptAdapter(&adapters);
    // 8-row strips split the 64-row scene into 8 strips.
    ASSERT_TRUE(tool.setStripHeight(8));
    ASSERT_EQ(tool.setScene({0, 0, 63, 63}, 0), 0);
    // Interrupted at the third sub-block: in the first strips of the decode.
    adapters.interruptAt = 3;
    int status = tool.beginDecode();
    // The loop stops at the first non-zero status, which must be the interrupt rather than a
    // normal end of strips.
    while (status == 0 && tool.hasMoreStrips()) {
        MG3Rectangle strip;
        const std::uint8_t* samples = nullptr;
        std::size_t bytes = 0;
        status = tool.decodeNextStrip(strip, samples, bytes);
    }
    EXPECT_EQ(status, MG3Status::interrupted);
    // After an interrupt, endDecode still returns 0.
    EXPECT_EQ(tool.endDecode(), 0);
    // Afterwards the same scene decodes whole, reporting from 0 to 1.
    adapters.interruptAt = 1 << 30;
    adapters.fractions.clear();
    // decodeStrips sets the strip height and scene again. Level 0 must then give the written
    // samples exactly.
    const auto decoded = mg3test::decodeStrips(tool, 0, {0, 0, 63, 63}, 8);
    ASSERT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.planes[0].samples, image.pixels[0].samples);
    ASSERT_GE(adapters.fractions.size(), 3u);
    EXPECT_EQ(adapters.fractions.front(), 0.0f);
    EXPECT_EQ(adapters.fractions.back(), 1.0f);
    // Progress fractions must never decrease between reports.
    EXPECT_TRUE(std::is_sorted(adapters.fractions.begin(), adapters.fractions.end()));
}

TEST(MG3DecoderTool, DecodingLeavesTheSharedStreamWhereItWas) {
    mg3test::OpenedTool opened(mg3test::writeImageFile(greyImage(40, 40, 1)));
    ASSERT_EQ(opened.status, 0);
    // The tool reads the file through the same adapter the test holds. Its position must be the
    // same before and after a whole decode.
    const std::int64_t before = opened.adapter.tell();
    ASSERT_EQ(mg3test::decodeStrips(*opened.tool, 0, {0, 0, 39, 39}, 16).status, 0);
    EXPECT_EQ(opened.adapter.tell(), before);
}

// Copies the 16-bit values with memcpy, so the bytes are in the host's order: 0x1234 becomes 34 12
// on a little-endian machine and 12 34 on a big-endian one.
std::vector<std::uint8_t> nativeWords(const std::vector<std::uint16_t>& words) {
    std::vector<std::uint8_t> bytes(words.size() * 2);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

TEST(MG3DecoderTool, DescriptionAndPixelArrays) {
    // Each case sets the geo record's no-data and background pixels, plus the bytes the tool must
    // return for them. An empty vector means the tool reports no such pixel.
    struct Case {
        const char* name;
        unsigned bits;
        std::optional<mg3test::GeoPixel> noData, background;
        std::vector<std::uint8_t> noDataBytes, backgroundBytes;
    };
    const Case cases[] = {
        {"16-bit arrays in native order", 16, mg3test::pixelOf({0x1234, 0xabcd, 0x0102}, 16),
         mg3test::pixelOf({0xff00, 0x00ff, 0x8001}, 16), nativeWords({0x1234, 0xabcd, 0x0102}),
         nativeWords({0xff00, 0x00ff, 0x8001})},
        {"8-bit arrays",
         8,
         mg3test::pixelOf({1, 2, 3}, 8),
         mg3test::pixelOf({250, 0, 7}, 8),
         {1, 2, 3},
         {250, 0, 7}},
        {"arrays shorter than the bands",
         16,
         mg3test::pixelOf({1, 2}, 16),
         mg3test::pixelOf({5}, 16),
         {},
         {}},
        {"no arrays", 8, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        Mg3ImageFile image;
        image.width = 12;
        image.height = 10;
        image.bands = 3;
        image.bitsPerSample = c.bits;
        image.levels = 1;
        image.geoRecord = mg3test::GeoRecordDescription{};
        // Origin (5000, 9000), with 2.5 by 3.5 units per pixel over 12 x 10 pixels.
        image.geoRecord->transform = mg3test::placedTransform(5000, 9000, 2.5, 3.5, 12, 10);
        image.geoRecord->noData = c.noData;
        image.geoRecord->background = c.background;
        mg3test::OpenedTool opened(mg3test::writeImageFile(image));
        ASSERT_EQ(opened.status, 0) << c.name;
        const MG3DecoderTool& tool = *opened.tool;
        EXPECT_EQ(tool.getWidth(), 12) << c.name;
        EXPECT_EQ(tool.getHeight(), 10) << c.name;
        EXPECT_EQ(tool.getNumLevels(), 1) << c.name;
        EXPECT_EQ(tool.getNumBands(), 3) << c.name;
        EXPECT_EQ(tool.getBytesPerSample(), c.bits / 8) << c.name;
        EXPECT_TRUE(tool.hasGeoreference()) << c.name;
        EXPECT_EQ(tool.getXOrigin(), 5000) << c.name;
        EXPECT_EQ(tool.getYOrigin(), 9000) << c.name;
        EXPECT_EQ(tool.getXResolution(), 2.5) << c.name;
        // The ends are the positions of the last column and row: 5000 + 11 * 2.5 = 5027.5 across,
        // and 9000 - 9 * 3.5 = 8968.5 down, since y falls as rows go down.
        EXPECT_EQ(tool.getXEnd(), 5000 + 11 * 2.5) << c.name;
        EXPECT_EQ(tool.getYEnd(), 9000 - 9 * 3.5) << c.name;
        // The case with two values and the case with one value, for three bands, both give no
        // array: arrays that do not cover every band are not reported.
        EXPECT_EQ(tool.hasNoDataPixel(), !c.noDataBytes.empty()) << c.name;
        EXPECT_EQ(tool.getNoDataPixel(), c.noDataBytes) << c.name;
        EXPECT_EQ(tool.hasBackgroundPixel(), !c.backgroundBytes.empty()) << c.name;
        EXPECT_EQ(tool.getBackgroundPixel(), c.backgroundBytes) << c.name;
    }
    // A file without a geo record reports no georeference.
    mg3test::OpenedTool plain(mg3test::writeImageFile(greyImage(8, 8, 0)));
    ASSERT_EQ(plain.status, 0);
    EXPECT_FALSE(plain.tool->hasGeoreference());
}

} // namespace
