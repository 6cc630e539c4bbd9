#pragma once

#include "correlation_source.h"
#include "world_file.h"

#include <optional>
#include <string>

namespace correlation {

// Where a world file's terms put an image, as a record holds it: the
// lower-left corner, pixels per unit along the columns and the rows, and the
// rotation in degrees.
struct WorldFilePlacement {
    double originX = 0, originY = 0;
    double pixelsPerUnitX = 0, pixelsPerUnitY = 0;
    double rotation = 0;
};

// The placement of an image `height` rows high by the terms; nothing for
// terms that place no image (a pixel size of 0, or values that are not
// finite). Every source whose georeference is an affine transform places
// its image through this.
std::optional<WorldFilePlacement> placementOf(const pw::WorldFileTerms& terms, double height);

// Places the record `record.height` rows high by the terms as a world file
// does (unit factors 1, ground units not stated); false, the record left
// alone, for terms that place no image.
bool placeByTerms(const pw::WorldFileTerms& terms, CorrelationRecord& record);

// The world-file extension of an image format (names compared without
// regard to case), from the texts; ".wld" for formats without their own.
std::string worldFileExtension(const std::string& formatName);

// The world file of an image, beside the image path as given. For
// reading: the first that exists of the format's file, the image's
// extension followed by "w" (".tifw") and the ".wld" file, each in any
// letter case (pw::worldFileExtensions); empty when none exists. For
// writing: the format's file, in the letter case of an existing one.
std::string worldFileName(const std::string& imagePath, const std::string& formatName,
                          bool reading);

// "World File": six-line affine world files beside the image.
class WorldFileSource final : public CorrelationSource {
public:
    bool isPresent(CorrelationFile& file) const override;
    bool read(CorrelationFile& file, CorrelationRecord& record) const override;
    bool targetFile(const CorrelationFile& file, std::string& path) const override;
    bool canWrite(const CorrelationFile&) const override { return true; }
    bool write(CorrelationFile& file, const CorrelationRecord& record) const override;
};

} // namespace correlation
