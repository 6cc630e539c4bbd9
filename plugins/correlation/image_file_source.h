#pragma once

#include "correlation_source.h"

namespace correlation {

// "Image File": the georeference an image file carries itself. A reader for
// the image's format (names compared exactly) does the work; formats
// without one have no such record, and list no entry names.
class ImageFileSource final : public CorrelationSource {
public:
    bool isPresent(CorrelationFile& file) const override;
    bool read(CorrelationFile& file, CorrelationRecord& record) const override;
    bool entryNames(CorrelationFile& file, CorrelationNameList& names) const override;
    // The image itself.
    bool targetFile(const CorrelationFile& file, std::string& path) const override;
    bool canWrite(const CorrelationFile& file) const override;
    bool write(CorrelationFile& file, const CorrelationRecord& record) const override;
    // Impossible for every format whose file this plug-in cannot write.
    bool limitsWrite(const CorrelationFile& file, const CorrelationRecord& record) const override;
};

} // namespace correlation
