#pragma once

#include "correlation_protocol.h"

#include <cstdint>

// The display adjustment of a long record (gamma and brightness) as the two
// percentages of CorrelationRecord (fadePercent, contrastPercent; 50 and 50
// mean no change). The contrast is the candidate percentage whose display
// curve comes closest, in the least-squares sense over all 256 levels, to
// the curve the stored pair describes.
namespace correlation {

inline constexpr double kNeutralPercent = 50.0;
inline constexpr double kCurveRange = 255.1;
inline constexpr double kCurveHalfRange = kCurveRange * 0.5;

// A display level: the integer part (towards zero) limited to 0..255; not a
// number gives 0.
int displayLevel(double value);

// The exponent of a percentage: 1 at 50, -1 at 0, 0 at 100, else
// ln 0.5 / ln((100 - p) / 100).
double gammaFromPercent(double percent);

// Output level of input level k for a brightness exponent a and a contrast
// exponent c (the special exponents 1, 0 and -1 as gammaFromPercent gives
// them).
double displayCurve(double a, double c, double k);

struct DisplayPercentages {
    int32_t fade = 50;
    int32_t contrast = 50;
};

DisplayPercentages fitDisplayPercentages(double gamma, int16_t brightness);

} // namespace correlation
