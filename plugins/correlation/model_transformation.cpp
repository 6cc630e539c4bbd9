#include "model_transformation.h"

#include <algorithm>
#include <cmath>

namespace correlation {

namespace {

constexpr size_t kMatrixValues = 16;
// The cosine of the angle between the column and the row step that still
// counts as a right angle: the corners of an image 10^6 pixels across move
// by less than a thousandth of a pixel.
constexpr double kRightAngleCosine = 1e-9;

} // namespace

std::optional<pw::WorldFileTerms> rotationWithScalingTerms(const std::vector<double>& m,
                                                           double centre) {
    if (m.size() < kMatrixValues || !std::all_of(m.begin(), m.begin() + kMatrixValues,
                                                 [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    const bool plainZ = m[2] == 0 && m[6] == 0 && m[8] == 0 && m[9] == 0 && m[11] == 0 &&
                        m[14] == 0 && (m[10] == 0 || m[10] == 1);
    const bool affine = m[12] == 0 && m[13] == 0 && m[15] == 1;
    if (!plainZ || !affine)
        return std::nullopt;
    const double a = m[0], b = m[1], c = m[3], d = m[4], e = m[5], f = m[7];
    const bool rightAngle =
        std::fabs(a * b + d * e) <= kRightAngleCosine * std::hypot(a, d) * std::hypot(b, e);
    const pw::WorldFileTerms terms{a, d, b, e, c + (a + b) * centre, f + (d + e) * centre};
    if (!rightAngle || pw::isMirrored(terms))
        return std::nullopt;
    return terms;
}

} // namespace correlation
