/*
 * Tests the colour transformer registry. The fixture re-registers the built-in factories before
 * and after each test so that replacements made by one test do not affect the next. Three tables
 * list pairs with their own factory, pairs still served by lookup without one, and pairs with no
 * transformer. The tests check lookup by source sample type, null results for unsupported pairs
 * and types, the key format, who owns replaced factories, lookups running during registration, and
 * convertTo's error text and window handling.
 */
#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_pixelValueConversion.h"

#include "transform_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quillmark {
namespace {

using test::layoutOf;
using CS = ColorSpace;

// Registering in both SetUp and TearDown restores the built-in factories around each test.
class ColorTransformerRegistry : public testing::Test {
protected:
    void SetUp() override { registerColorTransformers(); }
    void TearDown() override { registerColorTransformers(); }
};

struct Pair {
    int32_t destination, source;
};

// Pairs with a factory under their own key.
constexpr Pair keyedPairs[] = {{CS::rgb, CS::cmyk},      {CS::rgbk, CS::cmyk}, {CS::cmyk, CS::rgb},
                               {CS::grayscale, CS::rgb}, {CS::rgb, CS::yiq},   {CS::yiq, CS::rgb},
                               {CS::yiqk, CS::cmyk},     {CS::cmyk, CS::yiqk}, {CS::rgb, CS::yiqk},
                               {CS::rgb, CS::grayscale}};

// Same-space pairs and YIQ or YIQK to grey, which are not in keyedPairs but must still be found.
constexpr Pair defaultPairs[] = {
    {CS::rgb, CS::rgb},       {CS::cmyk, CS::cmyk},      {CS::grayscale, CS::grayscale},
    {CS::grayscale, CS::yiq}, {CS::grayscale, CS::yiqk}, {CS::multispectral, CS::multispectral}};

// Pairs for which lookup must return null.
constexpr Pair missingPairs[] = {
    {CS::rgbk, CS::rgb}, {CS::grayscale, CS::cmyk}, {CS::yiqk, CS::yiq}, {CS::cmyk, CS::grayscale}};

// Each pair must be found for uint8, uint16 and float32 sources, and a uint16 destination must
// give null every time.
TEST_F(ColorTransformerRegistry, EveryConversionHasAMemberPerSourceSampleType) {
    std::vector<Pair> pairs(std::begin(keyedPairs), std::end(keyedPairs));
    pairs.insert(pairs.end(), std::begin(defaultPairs), std::end(defaultPairs));
    for (const Pair& p : pairs)
        for (int32_t type : {SampleType::uint8, SampleType::uint16, SampleType::float32}) {
            SCOPED_TRACE(testing::Message()
                         << p.source << " to " << p.destination << " type " << type);
            EXPECT_TRUE(findColorTransformer(layoutOf(p.destination), layoutOf(p.source, type)));
            EXPECT_FALSE(findColorTransformer(layoutOf(p.destination, SampleType::uint16),
                                              layoutOf(p.source, type)));
        }
}

// int32 and float64 sources give null even for pairs that have a factory.
TEST_F(ColorTransformerRegistry, NullForUnsupportedPairsAndSampleTypes) {
    for (const Pair& p : missingPairs)
        EXPECT_FALSE(findColorTransformer(layoutOf(p.destination), layoutOf(p.source)))
            << p.source << " to " << p.destination;
    for (const Pair& p : keyedPairs)
        for (int32_t type : {SampleType::int32, SampleType::float64})
            EXPECT_FALSE(findColorTransformer(layoutOf(p.destination), layoutOf(p.source, type)))
                << p.source << " to " << p.destination << " type " << type;
}

// Keys are source code, then ".to.", then destination code, written as plain decimal, so negative
// and user-defined codes also work.
TEST_F(ColorTransformerRegistry, KeysAreSourceThenDestination) {
    EXPECT_EQ(colorTransformerKey(CS::cmyk, CS::rgb), "2.to.0");
    EXPECT_EQ(colorTransformerKey(-1, 50001), "-1.to.50001");
}

// A factory that counts how often it is made, freed and asked.
class CountingFactory final : public ColorTransformerFactory {
public:
    // createForSampleType always returns null, and the destructor counts frees in an atomic held
    // by reference.
    CountingFactory(int32_t destination, int32_t source, std::atomic<int>& freed)
        : destination_(destination), source_(source), freed_(freed) {}
    ~CountingFactory() override { ++freed_; }
    int32_t destinationColorSpace() const override { return destination_; }
    int32_t sourceColorSpace() const override { return source_; }
    std::unique_ptr<ColorTransformer> createForSampleType(const PixelLayout&,
                                                          const PixelLayout&) const override {
        return nullptr;
    }

private:
    int32_t destination_, source_;
    std::atomic<int>& freed_;
};

// Registering again replaces factories by key, so the count stays at 11.
TEST_F(ColorTransformerRegistry, RegisteringAgainKeepsElevenFactories) {
    EXPECT_EQ(registeredColorTransformerFactories(), 11u);
    registerColorTransformers();
    EXPECT_EQ(registeredColorTransformerFactories(), 11u);
}

// User-defined codes keep these factories out of the other tests' way.
constexpr int32_t userA = 50001, userB = 50002;

// Replacing a factory under the same key frees the earlier one, which makes freed 1. Passing the
// stored pointer again must neither free it nor add an entry.
TEST_F(ColorTransformerRegistry, ReplacingFreesTheEarlierFactoryOnly) {
    const size_t before = registeredColorTransformerFactories();

    std::atomic<int> freed{0};
    registerColorTransformerFactory(std::make_unique<CountingFactory>(userB, userA, freed));
    auto second = std::make_unique<CountingFactory>(userB, userA, freed);
    CountingFactory* kept = second.get();
    registerColorTransformerFactory(std::move(second));
    EXPECT_EQ(freed, 1);
    // Registering the stored factory again keeps it.
    registerColorTransformerFactory(std::unique_ptr<ColorTransformerFactory>(kept));
    EXPECT_EQ(freed, 1);
    EXPECT_LE(registeredColorTransformerFactories(), before + 1);
    // A keyed factory answering null hides the default.
    PixelLayout user = layoutOf(CS::rgb);
    user.setColorSpace(userA);
    // A same-space lookup for userA succeeds before any userA factory exists; once a keyed factory
    // answers null, the lookup fails. registerColorTransformers afterwards frees no user factory.
    EXPECT_TRUE(findColorTransformer(user, user));
    registerColorTransformerFactory(std::make_unique<CountingFactory>(userA, userA, freed));
    EXPECT_FALSE(findColorTransformer(user, user));
    registerColorTransformers();
    EXPECT_EQ(freed, 1);
}

// Three reader threads repeat two lookups while the main thread re-registers 200 times; any null
// result counts as a failure.
TEST_F(ColorTransformerRegistry, LookupsRunWhileModulesRegister) {
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                if (!findColorTransformer(layoutOf(CS::rgb), layoutOf(CS::yiq)) ||
                    !findColorTransformer(layoutOf(CS::rgb), layoutOf(CS::rgb)))
                    ++failures;
            }
        });
    for (int i = 0; i < 200; ++i)
        registerColorTransformers();
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(failures, 0);
}

// YIQ to CMYK has no transformer, so convertTo throws with text naming both colour spaces.
TEST_F(ColorTransformerRegistry, ConvertToNamesBothColourSpacesWhenNoTransformerExists) {
    const uint8_t yiq[] = {10, 20, 30};
    const PixelValue source(yiq, layoutOf(CS::yiq), FLT_MAX, 0);
    PixelValue destination(layoutOf(CS::cmyk));
    try {
        convertTo(source, destination);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.text(), "[4][2211]Cannot find transformer for YIQ to CMYK.");
    }
}

// The window of 100 on the grey pixel maps 177 to 253, as in the ColorPairHelper window test. A
// destination window of 128 lifts black to that window's minimum of 64 in each band that is
// checked.
TEST_F(ColorTransformerRegistry, ConvertToUsesBothPixelsDynamicRange) {
    const uint8_t grey[] = {177};
    const PixelValue windowed(grey, layoutOf(CS::grayscale), 100, 0);
    PixelValue rgb(layoutOf(CS::rgb));
    EXPECT_EQ(convertTo(windowed, rgb).samples()[0], 253);
    PixelValue narrow(layoutOf(CS::rgb));
    narrow.setWindow(128);
    const PixelValue black(std::vector<uint8_t>{0}.data(), layoutOf(CS::grayscale), FLT_MAX, 0);
    convertTo(black, narrow);
    EXPECT_EQ(narrow.samples()[0], 64);
    EXPECT_EQ(narrow.samples()[2], 64);
}

} // namespace
} // namespace Quillmark
