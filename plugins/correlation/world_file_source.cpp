/*
 * Finds, reads and writes the world file beside an image and converts between its terms and a
 * CorrelationRecord's placement. isPresent looks up the world file and stores its path on the
 * CorrelationFile, which read then uses, so isPresent must come first. write stores the path it
 * wrote. placeByTerms also serves the GeoTIFF matrix.
 */
#include "world_file_source.h"

#include "correlation_file.h"
#include "correlation_texts.h"
#include "sibling_files.h"
#include "world_file.h"

#include "ascii_case.h"
#include "sibling_names.h"

#include <cmath>

namespace correlation {

namespace {

// In the order of the extension texts from FirstWorldExtensionText on.
constexpr const char* kWorldExtensionFormats[] = {
    "BMP",  "CALS1", "FLIC", "GeoSPOT", "GIF", "QD4", "QDS",
    "JFIF", "PCX",   "PICT", "PNG",     "RLC", "TGA", "TIFF",
};

constexpr double kRadiansPerDegree = 0.017453292519943295;

struct PixelsPerUnit {
    double x = 0, y = 0;
};

// The inverses of the pixel sizes; nothing for degenerate or mirrored
// terms and for pixel sizes too small for their inverses to be finite.
std::optional<PixelsPerUnit> pixelsPerUnitOf(const pw::WorldFileTerms& terms) {
    if (pw::isDegenerate(terms) || pw::isMirrored(terms))
        return std::nullopt;
    // The length of (a, d) and of (b, e) is the pixel size whatever the rotation: a = 0.6 and d =
    // 0.8 give a size of 1, so 1 pixel per unit.
    const PixelsPerUnit inverse{1.0 / std::hypot(terms.a, terms.d),
                                1.0 / std::hypot(terms.b, terms.e)};
    if (!std::isfinite(inverse.x) || !std::isfinite(inverse.y))
        return std::nullopt;
    return inverse;
}

// The terms of a world file that places the image.
std::optional<pw::WorldFileTerms> readTerms(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    const auto text = readSmallFile(path);
    const auto terms = text ? pw::parseWorldFile(*text) : std::nullopt;
    // A file that parses but whose terms are degenerate, mirrored or lack finite inverses counts
    // as absent.
    if (!terms || !pixelsPerUnitOf(*terms))
        return std::nullopt;
    return terms;
}

pw::WorldFileTerms termsOf(const CorrelationRecord& record) {
    // The pixel size is the record's scale over its pixels per unit: scaleX 1 with pixelsPerUnitX
    // 0.5 gives 2 ground units a pixel.
    return pw::worldFileTerms(record.originX, record.originY, record.scaleX / record.pixelsPerUnitX,
                              record.scaleY / record.pixelsPerUnitY,
                              record.rotation * kRadiansPerDegree, record.height);
}

} // namespace

std::string worldFileExtension(const std::string& formatName) {
    int id = FirstWorldExtensionText;
    for (const char* format : kWorldExtensionFormats) {
        // Format names match without regard to ASCII case, and the text id advances with the
        // format's index, so "gif" takes FirstWorldExtensionText + 4.
        if (pw::sameIgnoringAsciiCase(formatName, format))
            return correlationText(id);
        ++id;
    }
    return correlationText(OtherWorldExtensionText);
}

std::string worldFileName(const std::string& imagePath, const std::string& formatName,
                          bool reading) {
    const std::string extension = worldFileExtension(formatName);
    // For writing, the name comes from the image path and extension alone, without checking what
    // exists.
    if (!reading)
        return companionForWriting(imagePath, extension);
    if (imagePath.empty())
        return {};
    // The candidates from the format's extension and the generic one are tried, and the first
    // existing file wins.
    std::vector<std::string> found = pw::existingSiblings(
        imagePath,
        pw::worldFileExtensions(imagePath, extension, correlationText(OtherWorldExtensionText)));
    return found.empty() ? std::string() : std::move(found.front());
}

bool WorldFileSource::isPresent(CorrelationFile& file) const {
    // The path is stored even when its terms prove unusable.
    file.setWorldPath(worldFileName(file.streamPath(), file.formatName(), true));
    return readTerms(file.worldPath()).has_value();
}

std::optional<WorldFilePlacement> placementOf(const pw::WorldFileTerms& terms, double height) {
    const auto geometry = pw::worldFileGeometry(terms, height);
    const auto pixelsPerUnit = pixelsPerUnitOf(terms);
    if (!geometry || !pixelsPerUnit)
        return std::nullopt;
    return WorldFilePlacement{geometry->originX, geometry->originY, pixelsPerUnit->x,
                              pixelsPerUnit->y, geometry->rotationDegrees};
}

bool placeByTerms(const pw::WorldFileTerms& terms, CorrelationRecord& record) {
    const auto placement = placementOf(terms, record.height);
    if (!placement)
        return false;
    record.originX = placement->originX;
    record.originY = placement->originY;
    record.pixelsPerUnitX = placement->pixelsPerUnitX;
    record.pixelsPerUnitY = placement->pixelsPerUnitY;
    // Scale 1 puts the whole pixel size in pixelsPerUnit; the terms state no ground units.
    record.scaleX = 1.0;
    record.scaleY = 1.0;
    record.groundUnits = GroundUnitsNotStated;
    record.rotation = placement->rotation;
    return true;
}

bool WorldFileSource::read(CorrelationFile& file, CorrelationRecord& record) const {
    const auto terms = readTerms(file.worldPath());
    return terms && placeByTerms(*terms, record);
}

bool WorldFileSource::targetFile(const CorrelationFile& file, std::string& path) const {
    // Only computes the name; nothing is written, and an empty name means no target.
    path = worldFileName(file.imagePath(), file.formatName(), false);
    return !path.empty();
}

bool WorldFileSource::write(CorrelationFile& file, const CorrelationRecord& record) const {
    const std::string path = worldFileName(file.imagePath(), file.formatName(), false);
    if (path.empty() || !pw::writeWorldFile(path, termsOf(record)))
        return false;
    // Recorded only after a successful write, so later reads find the file just written.
    file.setWorldPath(path);
    return true;
}

} // namespace correlation
