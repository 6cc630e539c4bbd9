// The background pixel of an image and its decoded samples reach an 8-bit
// scene through the same window and bits: a default data value of v shows
// as a decoded sample of v does, whatever the image's sample type.
#include "fake_image.h"
#include "image_metadata_builder.h"
#include "qm_colorTransformerRegistry.h"
#include "qm_imageMetadata.h"
#include "qm_sceneBuffer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace Quillmark::test {
namespace {

TEST(ImageSampleBits, OneRuleForTheImageItsDecodersAndItsBackground) {
    const std::optional<int32_t> none;
    const std::optional<double> noWindow;
    const struct {
        const char* name;
        int32_t sampleType;
        std::optional<int32_t> declared;
        std::optional<double> window;
        int32_t bits;
    } cases[] = {
        // Generation 2: "IMAGE::BITS_PER_SAMPLE" and the dynamic range.
        {"8-bit", SampleType::uint8, none, noWindow, 8},
        {"16-bit without bits or window", SampleType::uint16, none, noWindow, 8},
        {"float without bits or window", SampleType::float32, none, noWindow, 8},
        {"16-bit declaring 12", SampleType::uint16, 12, noWindow, 12},
        {"declaring 0 means 8", SampleType::uint8, 0, noWindow, 8},
        {"declaring 1 means 8, also with a window", SampleType::uint16, 1, 1000.0, 8},
        {"declaring 2", SampleType::uint8, 2, noWindow, 2},
        {"declared bits win over the window", SampleType::uint16, 12, 1000.0, 12},
        {"16-bit window 1000", SampleType::uint16, none, 1000.0, 10},
        {"float ignores declared bits", SampleType::float32, 12, noWindow, 8},
        {"float window 1000", SampleType::float32, 12, 1000.0, 10},
        // Generation 3: the storage bits, with a window always set.
        {"gen-3 8-bit", SampleType::uint8, 8, 256.0, 8},
        {"gen-3 16-bit, 12 bits used", SampleType::uint16, 16, 4096.0, 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imageSampleBits(c.sampleType, c.declared, c.window), c.bits) << c.name;
}

// An image whose properties are set as the generation-3 image sets them:
// layout from the header with the storage bits, window and level from the
// sample range, a background pixel from the georeference record.
class HeaderImage : public FakeImage {
public:
    HeaderImage(int32_t sampleType, double sampleMin, double sampleMax, uint16_t background)
        : FakeImage(ImageShape{16, 16, 1, 0}) {
        pixelLayout_ = PixelLayout(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::grayscale),
                                   sampleType);
        const double window = sampleMax - sampleMin + 1;
        pixelLayout_.setBitsPerSample(
            imageSampleBits(sampleType, 8 * bytesPerSampleOf(sampleType), window));
        dynamicRangeWindow_ = window;
        dynamicRangeLevel_ = (sampleMin + sampleMax) / 2;
        defaultPixelSamples_.resize(size_t(bytesPerSampleOf(sampleType)));
        if (sampleType == SampleType::uint8)
            defaultPixelSamples_[0] = uint8_t(background);
        else
            std::memcpy(defaultPixelSamples_.data(), &background, sizeof background);
    }
};

// A one-band decoded sample of value v in the decoder's layout.
struct DecodedSample {
    PixelLayout layout;
    std::vector<uint8_t> bytes;
};

// As the generation-2 decoder hands its strips over: band-separated float
// planes in the image's bits.
DecodedSample generation2Sample(const MrSIDImage& image, float value) {
    PixelLayout layout(PixelLayout::bandSeparated, ColorSpace(ColorSpace::grayscale),
                       SampleType::float32);
    layout.setBitsPerSample(image.pixelLayout().bitsPerSample());
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return {layout, bytes};
}

// As the generation-3 decoder hands its rows over: interleaved samples of
// the image's own type and bits.
DecodedSample generation3Sample(const MrSIDImage& image, uint16_t value) {
    const PixelLayout& layout = image.pixelLayout();
    std::vector<uint8_t> bytes(size_t(layout.bytesPerSample()));
    if (layout.sampleType() == SampleType::uint8)
        bytes[0] = uint8_t(value);
    else
        std::memcpy(bytes.data(), &value, sizeof value);
    return {layout, bytes};
}

// Scene pixel 0 holds the background, pixel 1 the decoded sample, both
// converted into 8-bit grey with the source window and level the decoders
// give a scene whose caller set none: the image's own.
std::pair<int, int> backgroundAndDecoded(const MrSIDImage& image, const DecodedSample& decoded) {
    SceneBuffer scene(PixelLayout(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::grayscale),
                                  SampleType::uint8));
    scene.setRegionSize(Dimensions(2, 1));
    const PixelValue props = image.getPixelProps();
    scene.setBackgroundPixel(props);
    scene.setSourceWindow(props.window());
    scene.setSourceLevel(props.level());
    scene.beginDecode();
    scene.importSamples(decoded.bytes.data(), Dimensions(1, 1), int64_t(decoded.bytes.size()),
                        decoded.layout, SupportPoint(1, 0, 0));
    scene.endDecode();
    return {scene.buffer()[0], scene.buffer()[1]};
}

class BackgroundAndDecodedSamples : public ::testing::Test {
protected:
    void SetUp() override { registerColorTransformers(); }
};

TEST_F(BackgroundAndDecodedSamples, MeetInTheSceneForGeneration2Images) {
    using Setup = std::function<void(ImageMetadataBuilder&)>;
    const auto keys = [](double dataType, double value, std::optional<uint16_t> bits,
                         std::optional<double> window) -> Setup {
        return [=](ImageMetadataBuilder& m) {
            m.number("IMAGE::DATA_TYPE", dataType);
            m.numbers("IMAGE::DEFAULT_DATA_VALUE", {value});
            if (bits)
                m.add<uint16_t>("IMAGE::BITS_PER_SAMPLE", MetadataType::uint16, {}, {*bits});
            if (window) {
                m.number("IMAGE::DYNAMIC_RANGE_WINDOW", *window);
                m.number("IMAGE::DYNAMIC_RANGE_LEVEL", *window / 2);
            }
        };
    };
    const struct {
        const char* name;
        Setup setup;
        float value;
        int shown;
    } cases[] = {
        {"8-bit", keys(0, 200, {}, {}), 200, 200},
        {"16-bit without bits or window", keys(2, 200, {}, {}), 200, 200},
        {"float without bits or window", keys(1, 200, {}, {}), 200, 200},
        {"16-bit declaring 12 bits", keys(2, 2048, 12, {}), 2048, 128},
        {"16-bit window 1000", keys(2, 500, {}, 1000.0), 500, 128},
        {"float window 1000", keys(1, 500, 12, 1000.0), 500, 128},
    };
    for (const auto& c : cases) {
        ImageMetadataBuilder metadata;
        c.setup(metadata);
        FakeImage image(ImageShape{16, 16, 1, 0}, metadata.handle());
        image.initFromMetadata();
        const auto [background, decoded] =
            backgroundAndDecoded(image, generation2Sample(image, c.value));
        EXPECT_EQ(background, c.shown) << c.name;
        EXPECT_EQ(decoded, c.shown) << c.name;
    }
}

TEST_F(BackgroundAndDecodedSamples, MeetInTheSceneForGeneration3Images) {
    const struct {
        const char* name;
        int32_t sampleType;
        double sampleMin, sampleMax;
        uint16_t value;
        int shown;
    } cases[] = {
        {"8-bit full range", SampleType::uint8, 0, 255, 200, 200},
        {"16-bit full range", SampleType::uint16, 0, 65535, 51200, 200},
        {"16-bit, 12 bits used", SampleType::uint16, 0, 4095, 2048, 128},
    };
    for (const auto& c : cases) {
        const HeaderImage image(c.sampleType, c.sampleMin, c.sampleMax, c.value);
        const auto [background, decoded] =
            backgroundAndDecoded(image, generation3Sample(image, c.value));
        EXPECT_EQ(background, c.shown) << c.name;
        EXPECT_EQ(decoded, c.shown) << c.name;
    }
}

} // namespace
} // namespace Quillmark::test
