/*
 * Registers the built-in colour conversions. Each conversion is a factory that knows its
 * destination and source colour-space codes and builds a ColorTransformerMember for the source's
 * sample type. Families wrapped in EightBitScale run their 0..255 formulas directly on uint8
 * sources, and through EightBitScalePair on 16-bit and float sources. AnyRange families use the
 * same pair for every sample type. The default factory uses DefaultPair and is installed in its
 * own slot.
 */
#include "qm_colorConversions.h"
#include "qm_colorTransformerMember.h"
#include "qm_colorTransformerRegistry.h"
#include "qm_eightBitScalePair.h"

namespace Quillmark {

namespace {

// The three members of a conversion whose formulas work on any sample range.
template <template <typename> class Pair> struct AnyRange {
    template <typename Sample> using Member = Pair<Sample>;
};

// The three members of a conversion whose formulas assume 0..255 samples.
template <template <typename> class Pair> struct EightBitScale {
    // The scaling wrapper is skipped for uint8 because those samples already lie in 0..255. For
    // example, Member<uint16_t> of CmykToRgbPair is EightBitScalePair<uint16_t, CmykToRgbPair>.
    template <typename Sample>
    using Member = std::conditional_t<std::is_same_v<Sample, uint8_t>, Pair<uint8_t>,
                                      EightBitScalePair<Sample, Pair>>;
};

template <typename Members, int32_t destinationCode, int32_t sourceCode>
class ConversionFactory final : public ColorTransformerFactory {
public:
    int32_t destinationColorSpace() const override { return destinationCode; }
    int32_t sourceColorSpace() const override { return sourceCode; }

    std::unique_ptr<ColorTransformer>
    createForSampleType(const PixelLayout& destination, const PixelLayout& source) const override {
        // Every member writes 8-bit samples, so any other destination sample type gets null.
        if (destination.sampleType() != SampleType::uint8)
            return nullptr;
        switch (source.sampleType()) {
        case SampleType::uint8:
            return member<uint8_t>();
        case SampleType::uint16:
            return member<uint16_t>();
        case SampleType::float32:
            return member<float>();
        // Other source sample types, such as int32, have no member and also get null.
        default:
            return nullptr;
        }
    }

private:
    template <typename Sample> static std::unique_ptr<ColorTransformer> member() {
        using Pair = typename Members::template Member<Sample>;
        // Each call makes a new, unconfigured transformer that the caller owns.
        return std::make_unique<ColorTransformerMember<Pair>>();
    }
};

template <typename Members, int32_t destinationCode, int32_t sourceCode> void registerConversion() {
    registerColorTransformerFactory(
        std::make_unique<ConversionFactory<Members, destinationCode, sourceCode>>());
}

} // namespace

// Every call creates fresh factories, so a second call replaces the stored ones under the same
// keys.
void registerColorTransformers() {
    using CS = ColorSpace;
    registerConversion<EightBitScale<CmykToRgbPair>, CS::rgb, CS::cmyk>();
    registerConversion<EightBitScale<CmykToRgbkPair>, CS::rgbk, CS::cmyk>();
    registerConversion<EightBitScale<RgbToCmykPair>, CS::cmyk, CS::rgb>();
    registerConversion<AnyRange<RgbToGrayscalePair>, CS::grayscale, CS::rgb>();
    registerConversion<AnyRange<YiqToRgbPair>, CS::rgb, CS::yiq>();
    registerConversion<AnyRange<RgbToYiqPair>, CS::yiq, CS::rgb>();
    registerConversion<EightBitScale<CmykToYiqkPair>, CS::yiqk, CS::cmyk>();
    registerConversion<EightBitScale<YiqkToCmykPair>, CS::cmyk, CS::yiqk>();
    registerConversion<EightBitScale<YiqkToRgbPair>, CS::rgb, CS::yiqk>();
    registerConversion<AnyRange<GrayscaleToRgbPair>, CS::rgb, CS::grayscale>();
    // The -1 codes are never used as a key, because the default has a slot of its own.
    setDefaultColorTransformerFactory(
        std::make_unique<ConversionFactory<AnyRange<DefaultPair>, -1, -1>>());
}

} // namespace Quillmark
