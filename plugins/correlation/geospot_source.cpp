/*
 * Places GeoSPOT images from the keyword header beside them and takes the rotation from the ".rep"
 * file beside them. A small keyword scanner does the parsing: findHeaderKey locates a key's value,
 * and headerNumber and headerWord parse it. isPresent only checks that the four placement keys
 * exist; read parses them and can still fail when no finite number follows. Every call reads the
 * companion files anew.
 */
#include "geospot_source.h"

#include "correlation_file.h"
#include "sibling_files.h"

#include "ascii_case.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace correlation {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr const char* kPlacementKeys[] = {"XDIM", "YDIM", "ULXMAP", "ULYMAP"};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view skipSpace(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return text.substr(at);
}

// A companion's text: nothing when it is missing, empty, unreadable or
// larger than 1 MiB.
std::optional<std::string> companionText(const CorrelationFile& file, const char* extension) {
    const std::string path = existingCompanion(file.streamPath(), extension);
    auto text = path.empty() ? std::nullopt : readSmallFile(path);
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

// Case is ignored; any other word, or the empty word a missing MAPUNITS key gives, yields
// GroundUnitsNotStated.
int32_t groundUnitsOf(const std::string& word) {
    if (pw::sameIgnoringAsciiCase(word, "inches"))
        return GroundUnitsInches;
    if (pw::sameIgnoringAsciiCase(word, "feet"))
        return GroundUnitsFeet;
    if (pw::sameIgnoringAsciiCase(word, "meters"))
        return GroundUnitsMeters;
    return GroundUnitsNotStated;
}

// Sines and cosines written in floating point may overshoot +-1 by a
// rounding step; within this they count as +-1.
constexpr double kUnitRounding = 1e-9;

// The rotation of the ".rep" file in degrees, from its sine or else its
// cosine: 0 without one, and 0 when the key's value is not a number or lies
// clearly outside -1..1 (the rotation is unusable, not the placement).
double rotationOf(const CorrelationFile& file) {
    const auto text = companionText(file, ".rep");
    if (!text)
        return 0.0;
    struct RotationKey {
        const char* key;
        double (*angle)(double);
    };
    // The sine is tried first, so a file with both keys uses only the sine, and an unusable sine
    // gives 0 without consulting the cosine. asin yields -90..90 degrees, acos 0..180.
    const RotationKey keys[] = {{"PIXEL_ROTATION_SIN", [](double v) { return std::asin(v); }},
                                {"PIXEL_ROTATION_COS", [](double v) { return std::acos(v); }}};
    for (const RotationKey& key : keys) {
        if (!findHeaderKey(key.key, *text))
            continue;
        const auto value = headerNumber(key.key, *text);
        if (!value || std::fabs(*value) > 1 + kUnitRounding)
            return 0.0;
        // Clamping pulls values within the rounding margin back into the domain of asin and acos;
        // e.g. 1.0000000005 becomes 1, giving 90 degrees by the sine.
        return key.angle(std::clamp(*value, -1.0, 1.0)) * kDegreesPerRadian;
    }
    return 0.0;
}

} // namespace

std::optional<std::string_view> findHeaderKey(std::string_view key, std::string_view text) {
    // strnlen is bounded by the view's size, so a view without a terminator is not read past its
    // end.
    text = text.substr(0, strnlen(text.data(), text.size()));
    if (key.empty())
        return std::nullopt;
    const auto valueAfter = [&](size_t at) {
        // Skips the key and one character of any kind, such as '=' or a space, clamped to the end
        // of the text. After that only spaces are skipped, not tabs.
        at = std::min(at + key.size() + 1, text.size());
        while (at < text.size() && text[at] == ' ')
            ++at;
        return text.substr(at);
    };
    size_t line = 0;
    while (line < text.size()) {
        // A key is matched as a case-insensitive prefix of a line, so a line "XDIMENSION 3" also
        // matches key "XDIM". A line shorter than the key never matches here.
        if (pw::sameIgnoringAsciiCase(text.substr(line, key.size()), key))
            return valueAfter(line);
        const size_t feed = text.find('\n', line);
        if (feed == std::string_view::npos) {
            // On the last line the search is case-sensitive and may match mid-line, e.g. after
            // leading spaces that would defeat the prefix test above.
            const size_t found = text.find(key, line);
            if (found == std::string_view::npos)
                return std::nullopt;
            return valueAfter(found);
        }
        line = feed + 1;
    }
    return std::nullopt;
}

std::optional<double> headerNumber(std::string_view key, std::string_view text) {
    const auto after = findHeaderKey(key, text);
    if (!after)
        return std::nullopt;
    std::string_view number = skipSpace(*after);
    // from_chars rejects a leading '+', so it is dropped; "+-" is kept so that it fails rather
    // than reading as negative. E.g. "+2.5" reads 2.5.
    if (number.size() > 1 && number.front() == '+' && number[1] != '-')
        number.remove_prefix(1);
    double value = 0;
    // Only a number prefix is needed: "2.5m" reads 2.5. Infinities and NaN that from_chars accepts
    // are refused by the isfinite test.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string headerWord(std::string_view key, std::string_view text) {
    const auto after = findHeaderKey(key, text);
    if (!after)
        return {};
    const std::string_view word = skipSpace(*after);
    size_t length = 0;
    while (length < word.size() && !isSpace(word[length]))
        ++length;
    return std::string(word.substr(0, length));
}

bool GeoSpotSource::isPresent(CorrelationFile& file) const {
    const auto text = companionText(file, ".hdr");
    if (!text)
        return false;
    // Only the keys' presence is tested, not their values.
    for (const char* key : kPlacementKeys) {
        if (!findHeaderKey(key, *text))
            return false;
    }
    return true;
}

bool GeoSpotSource::read(CorrelationFile& file, CorrelationRecord& record) const {
    const auto text = companionText(file, ".hdr");
    if (!text)
        return false;
    double values[4];
    for (size_t i = 0; i < 4; ++i) {
        const auto value = headerNumber(kPlacementKeys[i], *text);
        if (!value)
            return false;
        values[i] = *value;
    }
    // A zero dimension counts as one unit per pixel instead of dividing by zero.
    const double xdim = values[0] == 0 ? 1.0 : values[0];
    const double ydim = values[1] == 0 ? 1.0 : values[1];
    const double pixelsPerUnitX = 1 / xdim;
    const double pixelsPerUnitY = 1 / ydim;
    // ULYMAP is the top edge; the caller's record.height moves it to the lower-left corner. E.g.
    // ULYMAP 500, height 100 and YDIM 2 give 500 - 100 / 0.5 = 300.
    const double originY = values[3] - record.height / pixelsPerUnitY;
    // A tiny non-zero dimension can still make 1 / dim overflow to infinity.
    if (!std::isfinite(pixelsPerUnitX) || !std::isfinite(pixelsPerUnitY) || !std::isfinite(originY))
        return false;
    record.pixelsPerUnitX = pixelsPerUnitX;
    record.pixelsPerUnitY = pixelsPerUnitY;
    record.groundUnits = groundUnitsOf(headerWord("MAPUNITS", *text));
    record.originX = values[2];
    record.originY = originY;
    record.scaleX = 1.0;
    record.scaleY = 1.0;
    // The rotation is read last and never fails the read.
    record.rotation = rotationOf(file);
    return true;
}

} // namespace correlation
