// Catalogue and SDL saves cut short at every rename and flush, on a file
// system that cannot swap names, make hard links or unnamed files (exFAT
// and FAT sticks, many shares).

#include "file_bytes.h"
#include "raster_catalogue.h"
#include "step_fault_sweep.h"
#include "system_call_shim.h"
#include "temp_folder.h"
#include "write_faults.h"

#include <gtest/gtest.h>

namespace {

TEST(CatalogueWriteStepFaultsTest, EverySaveLeavesItsFileOldOrNew) {
    const struct {
        const char* name;
        const char* file;
        bool (CRasterCatalogue::*save)(const std::string&) const;
    } cases[] = {
        {"catalogue", "maps.ric", &CRasterCatalogue::WriteCatalogue},
        {"SDL file", "maps.sdl", &CRasterCatalogue::WriteSdl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder{"catalogue_step_faults"};
        const std::string target = folder.path(c.file);
        const auto save = [&](double right) {
            CRasterCatalogue catalogue(folder.path("maps.ric"));
            return catalogue.Add(std::make_unique<CRasterCatalogueEntry>(
                       "/maps/a.tif", CBoundingBox{1, 2, right, 4})) &&
                   (catalogue.*c.save)(target);
        };
        // The new bytes, from a save in a child: a process lists a folder
        // for dead writers' temporaries once, and each save below is a
        // child of this one.
        writeFileBytes(target, "old");
        ASSERT_TRUE(write_faults::inChild([&] { return save(30); }).returned(true));
        const std::string written = readFileBytes(target);
        ASSERT_NE(written, "old");
        sweepStepFaults(folder.path(), {{target, "old", written}},
                        write_faults::actLikeRemovableDisk,
                        [&](bool newBytes) { return save(newBytes ? 30 : 40); });
    }
}

} // namespace
