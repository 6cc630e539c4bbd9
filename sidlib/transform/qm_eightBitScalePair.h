#pragma once

#include "qm_colorPairHelper.h"

#include <type_traits>

namespace Quillmark {

// Runs a conversion whose formulas assume 0..255 samples on a source of
// another range: each sample the conversion reads is first mapped from this
// pair's source range (after source window and level) onto 0..255 (16-bit
// sources, truncated) or 0..256 (float sources, kept as floats), and the
// conversion's 8-bit (or 8-bit float) routine runs on the result. The
// destination window and level act on that routine. A float source whose
// layout says 8 bits is handed on unchanged, window and level included, so
// its results are those of the plain float routine.
template <typename Sample, template <typename> class Conversion>
class EightBitScalePair : public ColorPairHelper<Sample> {
    static constexpr bool floatSource = std::is_floating_point_v<Sample>;
    using ScaledSample = std::conditional_t<floatSource, float, uint8_t>;
    using Inner = Conversion<ScaledSample>;

public:
    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        this->baseSetUp(destination, source);
        mapsRange_ = !floatSource || source.bitsPerSample() != 8;
        PixelLayout scaled = source;
        scaled.setOrganisation(PixelLayout::pixelInterleaved);
        scaled.setSampleType(floatSource ? SampleType::float32 : SampleType::uint8);
        scaled.setBitsPerSample(8);
        scaled.setBandCount(std::max(0, source.colorSpace().bandCount()));
        scaled.setBandMap(nullptr);
        inner_.setUp(destination, scaled);
        bands_ = size_t(scaled.bandCount());
        source_ = captureBands(source, bands_);
        updateFactor();
    }

    void applyWindowAndLevel(const WindowAndLevel& settings) {
        if (!mapsRange_) {
            inner_.applyWindowAndLevel(settings);
            return;
        }
        if (Inner::usesSourceWindow) {
            WindowAndLevel sourcePart;
            sourcePart.sourceWindow = settings.sourceWindow;
            sourcePart.sourceLevel = settings.sourceLevel;
            ColorPairHelper<Sample>::applyWindowAndLevel(sourcePart);
            updateFactor();
        }
        WindowAndLevel destinationPart;
        destinationPart.destinationWindow = settings.destinationWindow;
        destinationPart.destinationLevel = settings.destinationLevel;
        inner_.applyWindowAndLevel(destinationPart);
    }

    void convert(const Sample* s, uint8_t* d) const {
        ScaledSample pixel[4];
        for (size_t i = 0; i < bands_; ++i)
            pixel[i] = scaledSample(s[source_[i]]);
        inner_.convert(pixel, d);
    }

private:
    void updateFactor() {
        if constexpr (floatSource) {
            const float span = this->sourceMaximum - this->sourceMinimum;
            factor_ = span > 0 ? 256.0 / double(span) : 0.0;
        } else {
            factor_ = 256.0 / (double(this->sourceMaximum) - double(this->sourceMinimum) + 1);
        }
    }

    ScaledSample scaledSample(Sample value) const {
        if constexpr (floatSource) {
            if (!mapsRange_)
                return value;
            const float c = std::isnan(value)
                                ? this->sourceMaximum
                                : std::clamp(value, this->sourceMinimum, this->sourceMaximum);
            return float(double(c - this->sourceMinimum) * factor_);
        } else {
            const Sample c = std::clamp(value, this->sourceMinimum, this->sourceMaximum);
            return uint8_t(std::min(255.0, double(c - this->sourceMinimum) * factor_));
        }
    }

    Inner inner_;
    bool mapsRange_ = true;
    double factor_ = 1;
    size_t bands_ = 0;
    std::array<ptrdiff_t, 4> source_{};
};

} // namespace Quillmark
