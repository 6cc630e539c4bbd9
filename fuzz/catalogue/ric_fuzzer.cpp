// The RIC reader on any file: a catalogue that reads is written again and
// reads back to the same entries; one that does not is left empty.

#include "raster_catalogue.h"
#include "scratch_folder.h"

#include <cmath>
#include <cstdlib>

namespace {

const pwfuzz::ScratchFolder& scratch() {
    static const pwfuzz::ScratchFolder folder;
    return folder;
}

// Six decimals are what a RIC file keeps of a coordinate.
bool closeEnough(double written, double read) {
    return std::fabs(written - read) <= 5e-7 + 1e-15 * std::fabs(written);
}

bool sameBox(const CBoundingBox& a, const CBoundingBox& b) {
    return closeEnough(a.minX, b.minX) && closeEnough(a.minY, b.minY) &&
           closeEnough(a.maxX, b.maxX) && closeEnough(a.maxY, b.maxY);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = scratch().put(
        "input.ric", std::string_view(reinterpret_cast<const char*>(data), size), true);
    CRasterCatalogue catalogue(path);
    if (!catalogue.ReadCatalogue()) {
        if (catalogue.GetCount() != 0)
            std::abort();
        return 0;
    }
    (void)catalogue.GetBoundingBox();
    const std::string copyPath = scratch().file("copy.ric");
    // A catalogue that reads can always be written back.
    if (!catalogue.WriteCatalogue(copyPath))
        std::abort();
    CRasterCatalogue copy(copyPath);
    if (!copy.ReadCatalogue() || copy.GetCount() != catalogue.GetCount())
        std::abort();
    for (int i = 0; i < catalogue.GetCount(); ++i) {
        const CRasterCatalogueEntry& a = *catalogue.GetAt(i);
        const CRasterCatalogueEntry& b = *copy.GetAt(i);
        if (a.GetStoredPath() != b.GetStoredPath() || !sameBox(a.GetBox(), b.GetBox()))
            std::abort();
    }
    (void)catalogue.WriteSdl(scratch().file("copy.sdl"));
    return 0;
}
