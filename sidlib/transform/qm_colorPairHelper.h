#pragma once

#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_pixelLayout.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Quillmark {

namespace Message {
inline constexpr MessageCode invalidColorspace = 0x10001ab;
inline constexpr MessageCode incompatibleColorspaces = 0x10001ac;
inline constexpr MessageCode bufferPropertiesMismatch = 0x10001ad;
inline constexpr MessageCode rasterTypeIncompatibleWithTable = 0x10001ae;
} // namespace Message

// Window and level of a transform; FLT_MAX and 0 mean "not set".
struct WindowAndLevel {
    float sourceWindow = FLT_MAX;
    float sourceLevel = 0;
    float destinationWindow = FLT_MAX;
    float destinationLevel = 0;
};

template <typename Sample> struct SampleTraits;

template <> struct SampleTraits<uint8_t> {
    static constexpr int32_t bytes = 1;
    static constexpr double lowest = 0;
    static constexpr double highest = 255;
};

template <> struct SampleTraits<uint16_t> {
    static constexpr int32_t bytes = 2;
    static constexpr double lowest = 0;
    static constexpr double highest = 65535;
};

template <> struct SampleTraits<float> {
    static constexpr int32_t bytes = 4;
    static constexpr double lowest = -FLT_MAX;
    static constexpr double highest = FLT_MAX;
};

[[noreturn]] inline void throwCatalogueText(MessageCode code) {
    throw Exception(lookupMessage(code));
}

// The band-map entries of the first `count` bands of a layout. Throws
// "Buffer properties mismatch." when the map is shorter or, for a
// pixel-interleaved layout, an entry lies outside the pixel.
inline std::array<ptrdiff_t, 4> captureBands(const PixelLayout& layout, size_t count) {
    const std::vector<int32_t>& map = layout.bandMap();
    if (count > 4 || map.size() < count)
        throwCatalogueText(Message::bufferPropertiesMismatch);
    std::array<ptrdiff_t, 4> bands{};
    for (size_t i = 0; i < count; ++i) {
        if (layout.organisation() == PixelLayout::pixelInterleaved &&
            (map[i] < 0 || map[i] >= layout.bandCount()))
            throwCatalogueText(Message::bufferPropertiesMismatch);
        bands[i] = map[i];
    }
    return bands;
}

// Throws "Invalid Colorspace." unless both layouts have the named codes.
inline void requireColorSpaces(const PixelLayout& destination, int32_t destinationCode,
                               const PixelLayout& source, int32_t sourceCode) {
    if (destination.colorSpace().isNot(destinationCode) || source.colorSpace().isNot(sourceCode))
        throwCatalogueText(Message::invalidColorspace);
}

// The sample ranges of one source/destination pair and the mapping of a
// computed value from the source range into the 8-bit destination range.
// Integer members (8-bit and 16-bit sources) truncate computed values toward
// zero; float members add half a step and keep the fraction until the end.
template <typename Sample> class ColorPairHelper {
public:
    using SourceSample = Sample;
    static constexpr bool isFloat = std::is_floating_point_v<Sample>;
    // Whether the source window and level act on this pair's outputs.
    static constexpr bool usesSourceWindow = true;

    uint8_t destinationMaximum = 255;
    uint8_t destinationMinimum = 0;
    Sample sourceMaximum = Sample(SampleTraits<Sample>::highest);
    Sample sourceMinimum = Sample(SampleTraits<Sample>::lowest);
    float scale = 0;
    static constexpr float offset = isFloat ? 0.5f : 0.0f;
    PixelLayout destinationLayout;
    PixelLayout sourceLayout;

    // Checks the sample widths and sets the full ranges of both layouts.
    void baseSetUp(const PixelLayout& destination, const PixelLayout& source) {
        if (source.bytesPerSample() != SampleTraits<Sample>::bytes)
            throwCatalogueText(Message::bufferPropertiesMismatch);
        if (destination.bytesPerSample() != 1)
            throwCatalogueText(Message::bufferPropertiesMismatch);
        sourceLayout = source;
        sourceMinimum = 0;
        if constexpr (isFloat)
            sourceMaximum = std::ldexp(1.0f, std::clamp(source.bitsPerSample(), 0, 127));
        else
            sourceMaximum = Sample((uint32_t(1) << std::clamp(source.bitsPerSample(), 0,
                                                              8 * SampleTraits<Sample>::bytes)) -
                                   1);
        destinationLayout = destination;
        destinationMinimum = 0;
        destinationMaximum = uint8_t((1u << std::clamp(destination.bitsPerSample(), 0, 8)) - 1);
        recomputeScale();
    }

    void applyWindowAndLevel(const WindowAndLevel& settings) {
        if (settings.sourceWindow != FLT_MAX) {
            setSourceRange(settings.sourceWindow,
                           (float(sourceMaximum) + float(sourceMinimum)) / 2);
            recomputeScale();
        }
        if (settings.sourceLevel != 0)
            setSourceRange(sourceWidth(), settings.sourceLevel);
        if (settings.destinationWindow != FLT_MAX) {
            setDestinationRange(settings.destinationWindow,
                                (float(destinationMaximum) + float(destinationMinimum)) / 2);
            recomputeScale();
        }
        if (settings.destinationLevel != 0)
            setDestinationRange(float(destinationMaximum - destinationMinimum + 1),
                                settings.destinationLevel);
    }

    // The destination maximum after window and level ("D" of the formulas).
    double top() const { return destinationMaximum; }

    // A computed value mapped from the source range into the destination.
    uint8_t scaleSample(double value) const {
        if constexpr (isFloat) {
            // Selects rather than branches, so that rows of samples can be
            // done several at a time.
            const float v = float(value);
            const float c =
                std::isnan(v) ? sourceMaximum : std::clamp(v, sourceMinimum, sourceMaximum);
            const float g = (c - sourceMinimum) * scale + float(destinationMinimum) + offset;
            const float top = float(destinationMaximum), bottom = float(destinationMinimum);
            const float within = g < bottom ? bottom : g;
            return uint8_t(g <= top ? within : top); // NaN too gives the maximum
        } else {
            const double c =
                std::isnan(value)
                    ? double(sourceMaximum)
                    : std::clamp(std::trunc(value), double(sourceMinimum), double(sourceMaximum));
            const float t = float(c - double(sourceMinimum)) * scale + float(destinationMinimum);
            return limitToDestination(double(t));
        }
    }

    // A computed value limited to the destination range.
    uint8_t clampSample(double value) const { return limitToDestination(value); }

protected:
    uint8_t limitToDestination(double value) const {
        if (!(value <= double(destinationMaximum)))
            return destinationMaximum;
        if (value < double(destinationMinimum))
            return destinationMinimum;
        return uint8_t(value);
    }

private:
    float sourceWidth() const {
        if constexpr (isFloat)
            return sourceMaximum - sourceMinimum;
        else
            return float(sourceMaximum - sourceMinimum + 1);
    }

    void recomputeScale() {
        const double destinationSpan = double(destinationMaximum - destinationMinimum + 1);
        if constexpr (isFloat) {
            const float span = sourceMaximum - sourceMinimum;
            scale = span > 0 ? float(destinationSpan / double(span)) : 0.0f;
        } else {
            scale = float(destinationSpan / (double(sourceMaximum) - double(sourceMinimum) + 1));
        }
    }

    // A range of the given width around centre, kept within [lowest,
    // highest] and with minimum <= maximum; integer bounds are truncated.
    template <typename Bound>
    static void setRange(Bound& maximum, Bound& minimum, float width, float centre, double lowest,
                         double highest, bool integer) {
        const float half = integer ? std::max(0.0f, width - 1) / 2 : std::max(0.0f, width) / 2;
        double lo = double(centre - half);
        double hi = double(centre + half);
        if (integer) {
            lo = std::trunc(lo);
            hi = std::trunc(hi);
        }
        lo = std::isnan(lo) ? lowest : std::clamp(lo, lowest, highest);
        hi = std::isnan(hi) ? highest : std::clamp(hi, lo, highest);
        minimum = Bound(lo);
        maximum = Bound(hi);
    }

    void setSourceRange(float width, float centre) {
        setRange(sourceMaximum, sourceMinimum, width, centre, SampleTraits<Sample>::lowest,
                 SampleTraits<Sample>::highest, !isFloat);
    }

    void setDestinationRange(float width, float centre) {
        setRange(destinationMaximum, destinationMinimum, width, centre, 0.0, 255.0, true);
    }
};

} // namespace Quillmark
