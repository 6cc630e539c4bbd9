#pragma once

#include "correlation_source.h"

#include <string>

namespace correlation {

// The world-file extension of an image format (names compared without
// regard to case), from the texts; ".wld" for formats without their own.
std::string worldFileExtension(const std::string& formatName);

// The world file of an image. For reading: the format's file, in either
// letter case, else the ".wld" file; empty when none exists. For writing:
// the format's file, in the letter case of an existing one.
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
