#pragma once

#include "correlation_source.h"

#include <string>

namespace correlation {

// The resource file of an image: its base name with ".res", in the image's
// folder or in the resource directory of the settings, whichever the search
// order puts first. For reading: the first that exists (either letter case
// of the extension), else empty. For writing: the resource directory's when
// the order puts it first and one is set, else the image folder's, in the
// letter case of an existing file.
std::string resourceFileName(const std::string& imagePath, bool reading);

// "Resource File". imageKind 1 writes the full (version-1) form, any other
// value the short (version-2) form. Every rewrite replaces the file safely.
class ResourceFileSource final : public CorrelationSource {
public:
    bool isPresent(CorrelationFile& file) const override;
    bool read(CorrelationFile& file, CorrelationRecord& record) const override;
    bool entryNames(CorrelationFile& file, CorrelationNameList& names) const override;
    bool targetFile(const CorrelationFile& file, std::string& path) const override;
    bool canWrite(const CorrelationFile&) const override { return true; }
    bool write(CorrelationFile& file, const CorrelationRecord& record) const override;
    // The short form keeps only the placement and a colour.
    bool limitsWrite(const CorrelationFile& file, const CorrelationRecord& record) const override;
};

} // namespace correlation
