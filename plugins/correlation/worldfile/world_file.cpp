/*
 * Converts between where an image lies (lower-left corner, pixel sizes, rotation) and the six
 * world-file terms, and between terms and their fixed-width text. worldFileTerms and
 * worldFileGeometry are inverses built on the same half-pixel offset between the lower-left corner
 * and the centre of the upper-left pixel. formatWorldFile and parseWorldFile are inverses for
 * text, and writeWorldFile passes formatted text to writeFileSafely.
 */
#include "world_file.h"

#include "safe_file_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pw {

namespace {

// Each number is right-aligned to this width; a number longer than it makes formatWorldFile fail.
constexpr int kColumns = 37;
constexpr int kDecimals = 14;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Below this cosine the angle is taken from the cosine, where it is exact.
constexpr double kSteepCosine = 0.707;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The number at the start of a line. Localized programs write a decimal
// comma: a comma that comes before any point on the line is read as the
// decimal point.
std::optional<double> leadingNumber(std::string_view line) {
    size_t at = 0;
    while (at < line.size() && isBlank(line[at]))
        ++at;
    // Only a plus sign is skipped by hand, because std::from_chars accepts a leading minus but not
    // a plus.
    if (at < line.size() && line[at] == '+')
        ++at;
    std::string number(line.substr(at));
    // The search runs over the whole rest of the line, so in "1,5 0.2" the comma comes first and
    // the text becomes "1.5 0.2", read as 1.5.
    const auto separator = number.find_first_of(",.");
    if (separator != std::string::npos && number[separator] == ',')
        number[separator] = '.';
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The unused end lets text follow the number; an empty or non-numeric start, or a value out of
    // range, gives nothing.
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Rounding in a / length can land just past ±1, where acos and asin would return NaN.
double clampedUnit(double value) {
    return std::clamp(value, -1.0, 1.0);
}

// Angle of the column step counter-clockwise from +x, in about [-45, 315) degrees. For example,
// (0, 1) takes the cosine branch: acos(0) gives 90. (0, -1) gives 360 - 90 = 270, and (-1, 0)
// gives 180 - asin(0) = 180.
double rotationOfColumnStep(double a, double d) {
    if (a == 0 && d == 0)
        return 0;
    const double length = std::hypot(a, d);
    const double sine = clampedUnit(d / length);
    const double cosine = clampedUnit(a / length);
    if (std::fabs(cosine) < kSteepCosine) {
        const double angle = std::acos(cosine) * kDegreesPerRadian;
        return sine < 0 ? 360 - angle : angle;
    }
    const double angle = std::asin(sine) * kDegreesPerRadian;
    return cosine < 0 ? 180 - angle : angle;
}

} // namespace

// Worked example: origin (100, 200), pixel size 2 by 3, no rotation, height 10 give a=2, d=0, b=0,
// e=-3, c=101, f=200 + 9.5*3 = 228.5.
WorldFileTerms worldFileTerms(double originX, double originY, double pixelSizeX, double pixelSizeY,
                              double rotationRadians, double heightPixels) {
    const double cosine = std::cos(rotationRadians);
    const double sine = std::sin(rotationRadians);
    WorldFileTerms terms;
    terms.a = pixelSizeX * cosine;
    terms.d = pixelSizeX * sine;
    terms.b = pixelSizeY * sine;
    // Negated because rows are counted down while y runs up.
    terms.e = -(pixelSizeY * cosine);
    // The centre of the upper-left pixel, half a pixel in from the corner
    // that lies heightPixels rows above the lower-left corner.
    const double up = heightPixels - 0.5;
    terms.c = originX + 0.5 * terms.a - up * terms.b;
    terms.f = originY + 0.5 * terms.d - up * terms.e;
    return terms;
}

bool isDegenerate(const WorldFileTerms& t) {
    const bool noColumnStep = t.a == 0 && t.d == 0;
    const bool noRowStep = t.b == 0 && t.e == 0;
    const bool noXStep = t.a == 0 && t.b == 0;
    const bool noYStep = t.d == 0 && t.e == 0;
    return noColumnStep || noRowStep || noXStep || noYStep;
}

bool isMirrored(const WorldFileTerms& t) {
    // Determinant of the step matrix: an unrotated image (a>0, e<0) gives a negative value, while
    // a=2, e=3 gives 6, mirrored.
    return t.a * t.e - t.b * t.d > 0;
}

std::optional<WorldFileGeometry> worldFileGeometry(const WorldFileTerms& t, double heightPixels) {
    if (isDegenerate(t) || isMirrored(t))
        return std::nullopt;
    WorldFileGeometry geometry;
    // The lower-left corner is the corner of pixel (-0.5, height - 0.5) in
    // the centre-based pixel coordinates of the terms.
    const double down = heightPixels - 0.5;
    // With the worked terms (c=101, f=228.5, height 10): originX = 101 - 1 = 100 and originY =
    // 228.5 + 9.5*(-3) = 200.
    geometry.originX = t.c - 0.5 * t.a + down * t.b;
    geometry.originY = t.f - 0.5 * t.d + down * t.e;
    geometry.pixelSizeX = std::hypot(t.a, t.d);
    geometry.pixelSizeY = std::hypot(t.b, t.e);
    geometry.rotationDegrees = rotationOfColumnStep(t.a, t.d);
    // Finite terms can still give results that are not finite, such as a huge height times a large
    // step.
    for (double value : {geometry.originX, geometry.originY, geometry.pixelSizeX,
                         geometry.pixelSizeY, geometry.rotationDegrees}) {
        if (!std::isfinite(value))
            return std::nullopt;
    }
    return geometry;
}

std::optional<std::string> formatWorldFile(const WorldFileTerms& t) {
    std::string text;
    text.reserve(kWorldFileSize);
    // In file order A, D, B, E, C, F.
    for (double value : {t.a, t.d, t.b, t.e, t.c, t.f}) {
        if (!std::isfinite(value))
            return std::nullopt;
        char digits[64];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value,
                                                std::chars_format::fixed, kDecimals);
        if (error != std::errc())
            return std::nullopt;
        // A zero, or a value that rounds to it, is written without a sign.
        char* start = digits;
        // A tiny negative value such as -1e-16 formats as "-0.00000000000000"; the sign is dropped
        // so it reads as 0.
        if (*start == '-' &&
            std::all_of(start + 1, end, [](char c) { return c == '0' || c == '.'; }))
            ++start;
        const auto length = end - start;
        if (length > kColumns)
            return std::nullopt;
        // Thirty-seven characters plus the line feed make 38 bytes a line, and six lines make the
        // 228 reserved.
        text.append(static_cast<size_t>(kColumns - length), ' ');
        text.append(start, end);
        text.push_back('\n');
    }
    return text;
}

std::optional<WorldFileTerms> parseWorldFile(std::string_view text) {
    double values[6];
    int found = 0;
    // Stops after six numbers, so any lines after the sixth are never examined.
    while (found < 6 && !text.empty()) {
        const auto lineEnd = text.find('\n');
        const std::string_view line = text.substr(0, lineEnd);
        text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
        // Empty lines and lines of blanks, such as a lone carriage return, are skipped and do not
        // count toward the six.
        if (std::all_of(line.begin(), line.end(), isBlank))
            continue;
        const auto value = leadingNumber(line);
        if (!value)
            return std::nullopt;
        values[found++] = *value;
    }
    if (found < 6)
        return std::nullopt;
    return WorldFileTerms{values[0], values[1], values[2], values[3], values[4], values[5]};
}

bool writeWorldFile(const std::string& path, const WorldFileTerms& terms) {
    const auto text = formatWorldFile(terms);
    // Nothing is written when formatting fails.
    return text && writeFileSafely(path, *text);
}

} // namespace pw
