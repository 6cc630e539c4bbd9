/*
 * Turns a stored gamma and brightness into the fade and contrast percentages. The fade follows
 * from the brightness alone. The contrast is found by trying 51 candidate percentages: each is
 * turned into an exponent by gammaFromPercent, drawn through displayCurve and clipped by
 * displayLevel, and the one whose 256-level curve lies nearest the stored curve is kept.
 * storedCurve and squaredDistance serve only fitDisplayPercentages.
 */
#include "display_percentages.h"

#include <array>
#include <cmath>

namespace correlation {

namespace {

constexpr double kTolerance = 1e-10;
constexpr double kPercentPerLevel = 0.39215686274509803; // 100 / 255
constexpr int kLevels = 256;

using Curve = std::array<int, kLevels>;

// The curve a stored gamma and brightness describe.
Curve storedCurve(double gamma, int16_t brightness) {
    Curve curve{};
    for (int i = 0; i < kLevels; ++i)
        curve[i] = displayLevel((i - 127 + brightness) * gamma + 127);
    return curve;
}

double squaredDistance(const Curve& a, const Curve& b) {
    double sum = 0;
    for (int i = 0; i < kLevels; ++i) {
        const double d = a[i] - b[i];
        sum += d * d;
    }
    return sum;
}

} // namespace

int displayLevel(double value) {
    // Written as a negated comparison so that NaN, which fails every comparison, gives 0 like a
    // negative value.
    if (!(value > 0))
        return 0;
    if (value >= 255)
        return 255;
    return static_cast<int>(value);
}

double gammaFromPercent(double p) {
    // The exponents 1, -1 and 0 are the flags displayCurve tests with ==, so they are returned
    // exactly rather than computed.
    if (std::fabs(p - kNeutralPercent) < kTolerance)
        return 1.0;
    if (p < kTolerance)
        return -1.0;
    if (p > 100 - kTolerance)
        return 0.0;
    // E.g. p = 75 gives ln 0.5 / ln 0.25 = 0.5.
    return std::log(0.5) / std::log((100 - p) / 100);
}

double displayCurve(double a, double c, double k) {
    const double t = (k + 0.05) / kCurveRange;
    double u;
    if (a == 1)
        u = t;
    else if (a == 0)
        u = 255.05 / kCurveRange;
    else if (a == -1)
        u = 0.05 / kCurveRange;
    else
        u = std::pow(t, a);

    if (c == 1) {
        const double v = u * kCurveRange - 0.05;
        return v <= 0 ? 0 : v >= 255 ? 255 : v;
    }
    if (c == 0)
        return u < 0.5 ? 0 : 255;
    if (c == -1)
        return 127.5;
    const double w = std::pow(2 * std::fabs(u - 0.5), c) * kCurveHalfRange;
    if (u < 0.5)
        return std::fmax(127.5 - w, -0.4999999999);
    return std::fmin(127.5 + w, 255.4999999999);
}

DisplayPercentages fitDisplayPercentages(double gamma, int16_t brightness) {
    // E.g. brightness 0 gives 100 - 127.5 * 100 / 255 = 50. A value outside 0..100, as brightness
    // 200 gives (about 128), falls back to 100.
    const double fade = std::trunc(100 - (127.5 - brightness) * kPercentPerLevel);
    const int32_t fadePercent = fade >= 0 && fade <= 100 ? static_cast<int32_t>(fade) : 100;
    if (gamma == 1.0)
        return {fadePercent, 50};

    const double a = gammaFromPercent(fadePercent);
    // Gamma below 1 searches percentages 0..50, otherwise 50..100.
    const int first = gamma < 1.0 ? 0 : 50;
    const Curve target = storedCurve(gamma, brightness);
    Curve unchanged{};
    for (int i = 0; i < kLevels; ++i)
        unchanged[i] = i;
    // The identity curve is the baseline, and only a strictly closer candidate replaces it. With
    // no such candidate, result keeps its defaults of 50 and 50, fade included. Ties keep the
    // earlier percentage.
    double best = squaredDistance(unchanged, target);

    DisplayPercentages result;
    for (int j = first; j <= first + 50; ++j) {
        const double c = gammaFromPercent(j);
        Curve candidate{};
        for (int k = 0; k < kLevels; ++k)
            candidate[k] = displayLevel(displayCurve(a, c, k));
        const double error = squaredDistance(candidate, target);
        if (error < best) {
            best = error;
            result = {fadePercent, j};
        }
    }
    return result;
}

} // namespace correlation
