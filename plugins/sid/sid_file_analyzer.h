#pragma once

#include "px_file_analyzer.h"

#include <memory>

namespace Quillmark {
class MrSIDImage;
}

namespace sid {

// Claims MrSID files by their magic "msid" (and the format name "SID" when
// one is given) and opens them as tiled readers.
class SidFileAnalyzer final : public PxFileAnalyzer {
public:
    int identify(PxStream* stream, const char* formatName) override;
    // Null for files that do not open and for colour spaces that have no
    // conversion to RGB (multispectral, RGBK, ...).
    PxFileReader* createReader(PxStream* stream) override;
    const char* formatName() override { return "SID"; }
    const char* description() override;
    const char* const* extensions() override;
    const char* legalNotice() override;
    int getAttribute(int id, void* value) override;
};

// The file at path opened as the reader serves it: a MrSID file image whose
// colour space converts to the tiles' layout. Throws the decoding library's
// exceptions; null for a colour space without that conversion.
std::unique_ptr<Quillmark::MrSIDImage> openTiledImage(const char* path);

} // namespace sid
