/*
 * Reads raster registrations from a ".tab" file beside the image. readTab finds and loads it, and
 * parseTabFile normalises each line, keeping the last raster flag and up to 100 control points.
 * applyTabControlPoints solves x and y separately into pixels per unit and a lower-left origin.
 * isPresent needs a raster type and more than two points, while read only needs the points to give
 * finite values. Both calls read and parse the file anew.
 */
#include "tab_file_source.h"

#include "correlation_file.h"
#include "sibling_files.h"

#include "ascii_case.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

namespace correlation {

namespace {

// The same characters that isspace takes in the C locale.
constexpr std::string_view kSpace = " \t\n\v\f\r";

// A cursor over one line for the pattern "(x, y) (column, row)"; white
// space may stand around every part.
class PatternCursor {
public:
    explicit PatternCursor(std::string_view text) : text_(text) {}

    bool literal(char c) {
        skipSpace();
        if (text_.empty() || text_.front() != c)
            return false;
        text_.remove_prefix(1);
        return true;
    }
    std::optional<double> real() {
        skipSpace();
        // from_chars rejects a leading '+', so one is dropped first. "+-" is left as it is and
        // stays invalid.
        skipPlus();
        double value = 0;
        const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
        // from_chars accepts "inf" and "nan", which would reach the lowercase text, so non-finite
        // values are rejected here.
        if (error != std::errc() || !std::isfinite(value))
            return std::nullopt;
        text_.remove_prefix(static_cast<size_t>(end - text_.data()));
        return value;
    }
    std::optional<int32_t> integer() {
        skipSpace();
        skipPlus();
        int64_t value = 0;
        const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
        // The value is parsed as 64 bits and range-checked, so a number beyond int32 fails instead
        // of wrapping.
        if (error != std::errc() || value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        text_.remove_prefix(static_cast<size_t>(end - text_.data()));
        return static_cast<int32_t>(value);
    }

private:
    void skipSpace() {
        const auto first = text_.find_first_not_of(kSpace);
        text_.remove_prefix(first == std::string_view::npos ? text_.size() : first);
    }
    void skipPlus() {
        if (text_.size() > 1 && text_.front() == '+' && text_[1] != '-')
            text_.remove_prefix(1);
    }

    std::string_view text_;
};

std::optional<TabControlPoint> controlPoint(std::string_view line) {
    PatternCursor cursor(line);
    if (!cursor.literal('('))
        return std::nullopt;
    const auto x = cursor.real();
    if (!x || !cursor.literal(','))
        return std::nullopt;
    const auto y = cursor.real();
    if (!y || !cursor.literal(')') || !cursor.literal('('))
        return std::nullopt;
    const auto column = cursor.integer();
    if (!column || !cursor.literal(','))
        return std::nullopt;
    // Like a scan that stops once the four values are read: what follows
    // the row is not checked.
    const auto row = cursor.integer();
    if (!row)
        return std::nullopt;
    return TabControlPoint{*x, *y, *column, *row};
}

// Drops every CR, lowers the case and strips leading white space. Trailing white space stays.
std::string normalisedLine(std::string_view line) {
    std::string text;
    for (char c : line) {
        if (c != '\r')
            text.push_back(pw::asciiLower(c));
    }
    const auto first = text.find_first_not_of(kSpace);
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool namesRaster(std::string_view typeLine) {
    // Callers pass only lines starting with "type", so substr(4) stays in range. The word must be
    // quoted: `type "raster"` is true, and `type raster` is false.
    std::string_view rest = typeLine.substr(4);
    const auto first = rest.find_first_not_of(kSpace);
    rest.remove_prefix(first == std::string_view::npos ? rest.size() : first);
    return rest.starts_with("\"raster\"");
}

std::optional<TabFile> readTab(const CorrelationFile& file) {
    const std::string path = existingCompanion(file.streamPath(), ".tab");
    // No companion, an unreadable file or one over the size limit all give nothing.
    const auto text = path.empty() ? std::nullopt : readSmallFile(path);
    if (!text)
        return std::nullopt;
    return parseTabFile(*text);
}

// One axis: pixels per unit from the last step where both the ground and
// the pixel distance from the first point are non-zero, and the ground
// coordinate of pixel 0.
template <class Ground, class Pixel>
void solveAxis(const std::vector<TabControlPoint>& points, Ground ground, Pixel pixel,
               double& pixelsPerUnit, double& origin) {
    // The sums telescope, so after step k they equal point k less point 0. Each later point with
    // both sums non-zero overwrites the result, and with none the caller's value stays. For
    // example, x 100 at column 0 and x 200 at column 50 give 50 / 100 = 0.5.
    double groundSum = 0;
    int64_t pixelSum = 0;
    for (size_t k = 1; k < points.size(); ++k) {
        groundSum += ground(points[k]) - ground(points[k - 1]);
        // 64-bit arithmetic so that differences of int32 columns cannot overflow.
        pixelSum += int64_t{pixel(points[k])} - pixel(points[k - 1]);
        if (groundSum != 0 && pixelSum != 0)
            pixelsPerUnit = static_cast<double>(pixelSum) / groundSum;
    }
    for (const TabControlPoint& point : points) {
        if (pixel(point) == 0) {
            origin = ground(point);
            return;
        }
    }
    // With no point at pixel 0, the origin is extrapolated from the first point. For example, x
    // 150 at column 25 with 0.5 gives 150 - 50 = 100. A zero rate gives a non-finite origin, which
    // the caller rejects.
    origin = ground(points.front()) - pixel(points.front()) / pixelsPerUnit;
}

} // namespace

TabFile parseTabFile(std::string_view text) {
    TabFile tab;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string line = normalisedLine(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Case is already lowered, so "Type" lines match. The last one decides the raster flag.
        if (line.empty() || line.front() == '!')
            continue;
        if (line.starts_with("type")) {
            tab.raster = namesRaster(line);
            continue;
        }
        // Once 100 points are held, later point lines are ignored, but type lines still count.
        if (tab.points.size() < kMaxTabControlPoints) {
            if (const auto point = controlPoint(line))
                tab.points.push_back(*point);
        }
    }
    return tab;
}

bool applyTabControlPoints(const std::vector<TabControlPoint>& points, CorrelationRecord& record) {
    if (points.empty())
        return false;
    double pixelsPerUnitX = record.pixelsPerUnitX;
    double pixelsPerUnitY = record.pixelsPerUnitY;
    double originX = 0;
    double originY = 0;
    solveAxis(
        points, [](const TabControlPoint& p) { return p.x; },
        [](const TabControlPoint& p) { return p.column; }, pixelsPerUnitX, originX);
    solveAxis(
        points, [](const TabControlPoint& p) { return p.y; },
        [](const TabControlPoint& p) { return p.row; }, pixelsPerUnitY, originY);
    // From the centre of the upper-left pixel to the lower-left corner; rows
    // run against y, so pixelsPerUnitY is negative for a north-up image.
    const double rowStep = 1.0 / pixelsPerUnitY;
    // For example, pixelsPerUnitX 0.5 and a pixel-0 centre at x 100 put the left edge at 99.
    // pixelsPerUnitY -0.5 (a rowStep of -2), a row-0 centre at y 1000 and height 10 give 1000 - 20
    // + 1 = 981.
    originX -= 0.5 / pixelsPerUnitX;
    originY = originY + record.height * rowStep - 0.5 * rowStep;
    pixelsPerUnitY = -pixelsPerUnitY;
    // All values are checked before any is written, so on false the record is unchanged.
    for (double value : {originX, originY, pixelsPerUnitX, pixelsPerUnitY}) {
        if (!std::isfinite(value))
            return false;
    }
    record.originX = originX;
    record.originY = originY;
    record.pixelsPerUnitX = pixelsPerUnitX;
    record.pixelsPerUnitY = pixelsPerUnitY;
    record.scaleX = 1.0;
    record.scaleY = 1.0;
    record.rotation = 0;
    return true;
}

bool TabFileSource::isPresent(CorrelationFile& file) const {
    const auto tab = readTab(file);
    return tab && tab->raster && tab->points.size() > 2;
}

bool TabFileSource::read(CorrelationFile& file, CorrelationRecord& record) const {
    const auto tab = readTab(file);
    return tab && applyTabControlPoints(tab->points, record);
}

} // namespace correlation
