#pragma once

// The pixel routines of the colour conversions. Each pair type sets itself
// up for a destination and source layout (sample widths, colour spaces,
// band indices) and converts one source pixel (its first sample) into one
// destination pixel. Formulas are evaluated in double precision; integer
// members truncate each output before it is scaled or limited.
//
// CMYK to RGB, CMYK to RGBK, RGB to CMYK, CMYK to YIQK, YIQK to CMYK and
// YIQK to RGB work on 0..255 samples; they are defined for 8-bit and float
// sources here and reach 16-bit and other float ranges through
// EightBitScalePair (qm_eightBitScalePair.h).

#include "qm_cmykLab.h"
#include "qm_colorPairHelper.h"
#include "qm_eightBitSampleMap.h"
#include "qm_yiqMatrix.h"

#include <algorithm>
#include <cmath>

namespace Quillmark {

namespace Conversion {

// An ink value as a curve-table row: float samples are truncated; values
// outside 0..255 (NaN counting as above) are limited to it.
template <typename Sample> int32_t inkIndex(Sample value) {
    if constexpr (std::is_floating_point_v<Sample>) {
        if (!(value < 255.0f))
            return 255;
        return value < 0.0f ? 0 : int32_t(value);
    } else {
        return std::min<int32_t>(value, 255);
    }
}

struct Rgb {
    double r, g, b;
};

inline Rgb rgbOfYiq(double y, double i, double q) {
    using namespace YiqToRgb;
    return {y + m1 * i + m2 * q, y + m3 * i + m4 * q, y + m5 * i + m6 * q};
}

struct Cmyk {
    double c, m, y, k;
};

// YIQK to CMYK before scaling; integer members truncate the black share.
template <bool integer> Cmyk cmykOfYiqk(double y, double i, double q, double black) {
    const Rgb rgb = rgbOfYiq(y, i, q);
    const auto ink = [](double value) { return float(std::clamp(255.0 - value, 0.0, 255.0)); };
    const float c = ink(rgb.r);
    const float m = ink(rgb.g);
    const float ye = ink(rgb.b);
    const double s = 2.0 * double(std::min({c, m, ye}));
    double u = std::min(s, std::max(black, 0.0));
    if (integer)
        u = std::trunc(u);
    const double k = s - u;
    return {2.0 * c - k, 2.0 * m - k, 2.0 * ye - k, k};
}

} // namespace Conversion

// CMYK to RGB through CIE Lab; outputs limited to the destination range.
template <typename Sample> class CmykToRgbPair : public ColorPairHelper<Sample> {
public:
    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        this->baseSetUp(destination, source);
        requireColorSpaces(destination, ColorSpace::rgb, source, ColorSpace::cmyk);
        destination_ = captureBands(destination, 3);
        source_ = captureBands(source, 4);
    }

    void convert(const Sample* s, uint8_t* d) const {
        using Conversion::inkIndex;
        const int32_t c = inkIndex(s[source_[0]]);
        const int32_t m = inkIndex(s[source_[1]]);
        const int32_t y = inkIndex(s[source_[2]]);
        const int32_t k = inkIndex(s[source_[3]]);
        // Runs of one colour, common in maps, skip even the Lab lookup.
        const uint64_t inks =
            uint64_t(c) << 24 | uint64_t(m) << 16 | uint64_t(y) << 8 | uint64_t(k);
        if (inks != lastInks_) {
            lastRgb_ = labToRgb_(cmykToLab(c, m, y, k));
            lastInks_ = inks;
        }
        d[destination_[0]] = this->clampSample(lastRgb_.r);
        d[destination_[1]] = this->clampSample(lastRgb_.g);
        d[destination_[2]] = this->clampSample(lastRgb_.b);
    }

private:
    std::array<ptrdiff_t, 4> destination_{};
    std::array<ptrdiff_t, 4> source_{};
    mutable LabToRgbCache labToRgb_;
    // The inks of the last pixel (none at first: no inks reach bit 32) and
    // their colour.
    mutable uint64_t lastInks_ = uint64_t(1) << 32;
    mutable RgbCode lastRgb_{};
};

// CMYK to RGBK: half of each ink plus half the black subtracted from D.
template <typename Sample> class CmykToRgbkPair : public ColorPairHelper<Sample> {
public:
    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        this->baseSetUp(destination, source);
        requireColorSpaces(destination, ColorSpace::rgbk, source, ColorSpace::cmyk);
        destination_ = captureBands(destination, 4);
        source_ = captureBands(source, 4);
    }

    void convert(const Sample* s, uint8_t* d) const {
        const double c = s[source_[0]], m = s[source_[1]], y = s[source_[2]], k = s[source_[3]];
        const double top = this->top();
        d[destination_[0]] = scaled(top - (c + k) / 2);
        d[destination_[1]] = scaled(top - (m + k) / 2);
        d[destination_[2]] = scaled(top - (y + k) / 2);
        d[destination_[3]] = scaled(std::min({c, m, y}));
    }

private:
    uint8_t scaled(double value) const { return this->scaleSample(value); }

    std::array<ptrdiff_t, 4> destination_{};
    std::array<ptrdiff_t, 4> source_{};
};

// RGB to CMYK with the shared grey moved into black; outputs limited.
template <typename Sample> class RgbToCmykPair : public ColorPairHelper<Sample> {
public:
    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        this->baseSetUp(destination, source);
        requireColorSpaces(destination, ColorSpace::cmyk, source, ColorSpace::rgb);
        destination_ = captureBands(destination, 4);
        source_ = captureBands(source, 3);
    }

    void convert(const Sample* s, uint8_t* d) const {
        const double top = this->top();
        const double c = top - double(s[source_[0]]);
        const double m = top - double(s[source_[1]]);
        const double y = top - double(s[source_[2]]);
        const double k = std::min({c, m, y});
        d[destination_[0]] = this->clampSample(c - k);
        d[destination_[1]] = this->clampSample(m - k);
        d[destination_[2]] = this->clampSample(y - k);
        d[destination_[3]] = this->clampSample(k);
    }

private:
    std::array<ptrdiff_t, 4> destination_{};
    std::array<ptrdiff_t, 4> source_{};
};

// RGB to Grayscale (luma), into the destination's first band; no colour
// check.
template <typename Sample> class RgbToGrayscalePair : public ColorPairHelper<Sample> {
public:
    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        this->baseSetUp(destination, source);
        destination_ = captureBands(destination, 1);
        source_ = captureBands(source, 3);
    }

    void convert(const Sample* s, uint8_t* d) const {
        const double luma =
            0.3 * double(s[source_[0]]) + 0.6 * double(s[source_[1]]) + 0.1 * double(s[source_[2]]);
        d[destination_[0]] = this->scaleSample(luma);
    }

private:
    std::array<ptrdiff_t, 4> destination_{};
    std::array<ptrdiff_t, 4> source_{};
};

// YIQ to RGB through the inverse YIQ matrix.
template <typename Sample> class YiqToRgbPair : public ColorPairHelper<Sample> {
public:
    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        this->baseSetUp(destination, source);
        requireColorSpaces(destination, ColorSpace::rgb, source, ColorSpace::yiq);
        destination_ = captureBands(destination, 3);
        source_ = captureBands(source, 3);
    }

    void convert(const Sample* s, uint8_t* d) const {
        const Conversion::Rgb rgb =
            Conversion::rgbOfYiq(s[source_[0]], s[source_[1]], s[source_[2]]);
        d[destination_[0]] = this->scaleSample(rgb.r);
        d[destination_[1]] = this->scaleSample(rgb.g);
        d[destination_[2]] = this->scaleSample(rgb.b);
    }

    // Float planes (band-separated, as generation-2 decodes give them):
    // the same arithmetic a run of pixels at a time, so that the compiler
    // can do it for several pixels at once; other layouts pixel by pixel.
    void prepareRows() requires std::is_floating_point_v<Sample> {}
    void convertRow(const Sample* s, ptrdiff_t sourceStep, uint8_t* d, ptrdiff_t destinationStep,
                    int64_t columns) const requires std::is_floating_point_v<Sample> {
        if (sourceStep != 1) {
            for (int64_t i = 0; i < columns; ++i)
                convert(s + i * sourceStep, d + i * destinationStep);
            return;
        }
        const Sample* y = s + source_[0];
        const Sample* i = s + source_[1];
        const Sample* q = s + source_[2];
        const ptrdiff_t red = destination_[0], green = destination_[1], blue = destination_[2];
        constexpr int64_t run = 64;
        uint8_t r[run], g[run], b[run];
        for (int64_t first = 0; first < columns; first += run) {
            const int64_t count = std::min(run, columns - first);
            for (int64_t k = 0; k < count; ++k) {
                const Conversion::Rgb rgb =
                    Conversion::rgbOfYiq(y[first + k], i[first + k], q[first + k]);
                r[k] = this->scaleSample(rgb.r);
                g[k] = this->scaleSample(rgb.g);
                b[k] = this->scaleSample(rgb.b);
            }
            uint8_t* out = d + first * destinationStep;
            for (int64_t k = 0; k < count; ++k, out += destinationStep) {
                out[red] = r[k];
                out[green] = g[k];
                out[blue] = b[k];
            }
        }
    }

private:
    std::array<ptrdiff_t, 4> destination_{};
    std::array<ptrdiff_t, 4> source_{};
};

// RGB to YIQ; negative I and Q saturate at the destination minimum.
template <typename Sample> class RgbToYiqPair : public ColorPairHelper<Sample> {
public:
    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        this->baseSetUp(destination, source);
        requireColorSpaces(destination, ColorSpace::yiq, source, ColorSpace::rgb);
        destination_ = captureBands(destination, 3);
        source_ = captureBands(source, 3);
    }

    void convert(const Sample* s, uint8_t* d) const {
        using namespace RgbToYiq;
        const double r = s[source_[0]], g = s[source_[1]], b = s[source_[2]];
        d[destination_[0]] = this->scaleSample(yR * r + yG * g + yB * b);
        d[destination_[1]] = this->scaleSample(iR * r - iG * g - iB * b);
        d[destination_[2]] = this->scaleSample(qR * r - qG * g + qB * b);
    }

private:
    std::array<ptrdiff_t, 4> destination_{};
    std::array<ptrdiff_t, 4> source_{};
};

// CMYK to YIQK: the YIQ of the RGBK formulas, black as the shared ink.
template <typename Sample> class CmykToYiqkPair : public ColorPairHelper<Sample> {
public:
    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        this->baseSetUp(destination, source);
        requireColorSpaces(destination, ColorSpace::yiqk, source, ColorSpace::cmyk);
        destination_ = captureBands(destination, 4);
        source_ = captureBands(source, 4);
    }

    void convert(const Sample* s, uint8_t* d) const {
        const double c = s[source_[0]], m = s[source_[1]], y = s[source_[2]], k = s[source_[3]];
        d[destination_[0]] = this->scaleSample(255.0 - 0.5f * k - 0.15f * c - 0.3f * m - 0.05f * y);
        d[destination_[1]] = this->scaleSample(0.14f * m + 0.16f * y - 0.3f * c);
        d[destination_[2]] = this->scaleSample(0.265f * m - 0.105f * c - 0.16f * y);
        d[destination_[3]] = this->scaleSample(std::min({c, m, y}));
    }

private:
    std::array<ptrdiff_t, 4> destination_{};
    std::array<ptrdiff_t, 4> source_{};
};

// YIQK to CMYK: back to RGB, the shared grey beyond the stored black moved
// into black.
template <typename Sample> class YiqkToCmykPair : public ColorPairHelper<Sample> {
public:
    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        this->baseSetUp(destination, source);
        requireColorSpaces(destination, ColorSpace::cmyk, source, ColorSpace::yiqk);
        destination_ = captureBands(destination, 4);
        source_ = captureBands(source, 4);
    }

    void convert(const Sample* s, uint8_t* d) const {
        const Conversion::Cmyk cmyk = Conversion::cmykOfYiqk<!std::is_floating_point_v<Sample>>(
            s[source_[0]], s[source_[1]], s[source_[2]], s[source_[3]]);
        d[destination_[0]] = this->scaleSample(cmyk.c);
        d[destination_[1]] = this->scaleSample(cmyk.m);
        d[destination_[2]] = this->scaleSample(cmyk.y);
        d[destination_[3]] = this->scaleSample(cmyk.k);
    }

private:
    std::array<ptrdiff_t, 4> destination_{};
    std::array<ptrdiff_t, 4> source_{};
};

// YIQK to RGB: YIQK to CMYK into an intermediate pixel, then CMYK to RGB.
// Window and level have no effect on it.
template <typename Sample> class YiqkToRgbPair : public ColorPairHelper<Sample> {
public:
    static constexpr bool usesSourceWindow = false;

    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        this->baseSetUp(destination, source);
        requireColorSpaces(destination, ColorSpace::rgb, source, ColorSpace::yiqk);
        PixelLayout intermediate = source;
        intermediate.setOrganisation(PixelLayout::pixelInterleaved);
        intermediate.setColorSpace(ColorSpace::cmyk);
        intermediate.setBandCount(4);
        if constexpr (std::is_floating_point_v<Sample>) {
            intermediateMaximum_ = std::ldexp(1.0f, std::clamp(source.bitsPerSample(), 0, 127));
        } else {
            PixelLayout eightBit = intermediate;
            eightBit.setSampleType(SampleType::uint8);
            toCmyk_.setUp(eightBit, source);
        }
        toRgb_.setUp(destination, intermediate);
        source_ = captureBands(source, 4);
    }

    void convert(const Sample* s, uint8_t* d) const {
        Sample cmyk[4];
        if constexpr (std::is_floating_point_v<Sample>) {
            // Float results stay floats, limited to the intermediate range.
            const Conversion::Cmyk inks = Conversion::cmykOfYiqk<false>(
                s[source_[0]], s[source_[1]], s[source_[2]], s[source_[3]]);
            const double values[4] = {inks.c, inks.m, inks.y, inks.k};
            for (int i = 0; i < 4; ++i)
                cmyk[i] = float(std::clamp(values[i], 0.0, double(intermediateMaximum_)));
        } else {
            toCmyk_.convert(s, cmyk);
        }
        toRgb_.convert(cmyk, d);
    }

    void applyWindowAndLevel(const WindowAndLevel&) {}

private:
    YiqkToCmykPair<Sample> toCmyk_;
    CmykToRgbPair<Sample> toRgb_;
    float intermediateMaximum_ = 256;
    std::array<ptrdiff_t, 4> source_{};
};

// Grayscale to RGB: the scaled grey in all three bands; no colour check.
template <typename Sample> class GrayscaleToRgbPair : public ColorPairHelper<Sample> {
public:
    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        this->baseSetUp(destination, source);
        destination_ = captureBands(destination, 3);
        source_ = captureBands(source, 1);
    }

    void convert(const Sample* s, uint8_t* d) const {
        const uint8_t grey = this->scaleSample(s[source_[0]]);
        d[destination_[0]] = grey;
        d[destination_[1]] = grey;
        d[destination_[2]] = grey;
    }

private:
    std::array<ptrdiff_t, 4> destination_{};
    std::array<ptrdiff_t, 4> source_{};
};

// Same colour space, or Grayscale from YIQ or YIQK: each band of the
// destination colour space scaled from the same band of the source.
template <typename Sample> class DefaultPair : public ColorPairHelper<Sample> {
public:
    void setUp(const PixelLayout& destination, const PixelLayout& source) {
        const ColorSpace& to = destination.colorSpace();
        const ColorSpace& from = source.colorSpace();
        const bool compatible = to.is(ColorSpace::grayscale)
                                    ? from.is(ColorSpace::grayscale) || from.is(ColorSpace::yiq) ||
                                          from.is(ColorSpace::yiqk)
                                    : from == to;
        if (!compatible)
            throwCatalogueText(Message::incompatibleColorspaces);
        this->baseSetUp(destination, source);
        bands_ = size_t(std::max(0, to.bandCount()));
        destination_ = captureBands(destination, bands_);
        source_ = captureBands(source, bands_);
    }

    void convert(const Sample* s, uint8_t* d) const {
        for (size_t i = 0; i < bands_; ++i)
            d[destination_[i]] = this->scaleSample(s[source_[i]]);
    }

    // 8-bit samples: each band through the same 256-entry map.
    void prepareRows() requires std::is_same_v<Sample, uint8_t> { map_.update(*this); }
    void convertRow(const Sample* s, ptrdiff_t sourceStep, uint8_t* d, ptrdiff_t destinationStep,
                    int64_t columns) const requires std::is_same_v<Sample, uint8_t> {
        map_.convertRow(s, sourceStep, source_.data(), d, destinationStep, destination_.data(),
                        bands_, columns);
    }

private:
    size_t bands_ = 0;
    std::array<ptrdiff_t, 4> destination_{};
    std::array<ptrdiff_t, 4> source_{};
    EightBitSampleMap map_;
};

} // namespace Quillmark
