#pragma once

#include "px_file_analyzer.h"

namespace ecw {

// Claims ECW images: by the format name "ECW" (any letter case) when one
// is given, else when the decoder opens a view on the file or on the
// address the file holds.
class EcwFileAnalyzer final : public PxFileAnalyzer {
public:
    int identify(PxStream* stream, const char* formatName) override;
    PxFileReader* createReader(PxStream* stream) override;
    const char* formatName() override { return "ECW"; }
    const char* description() override { return "ECW Reader"; }
    const char* const* extensions() override;
    const char* legalNotice() override;
    int getAttribute(int id, void* value) override;
};

} // namespace ecw
