#pragma once

#include "px_file_analyzer.h"

namespace correlation {

// Claims the pseudo-format "Correlation" by name only (it never reads the
// stream) and makes one CorrelationFile per descriptor.
class CorrelationAnalyzer final : public PxFileAnalyzer {
public:
    int identify(PxStream* stream, const char* formatName) override;
    PxFileReader* createReader(PxStream* stream) override;
    PxFileReader* createWriter(PxStream* stream) override;
    const char* formatName() override;
    const char* vendorName() override;
    const char* description() override;
    const char* const* extensions() override;
    const char* legalNotice() override;
    // CorrelationSourceList: appends all six source names to the caller's list.
    int getAttribute(int id, void* value) override;
};

} // namespace correlation
