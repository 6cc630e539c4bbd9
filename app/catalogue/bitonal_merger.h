#pragma once

#include "catalogue_tool_batch.h"
#include "merge_progress.h"

namespace raster {

// Merges every bitonal image of the current catalogue with the bitonal
// images that overlap it (foreground index 1: the "on" bits, 0: the "off"
// bits) into a 128 x 128 tiled TIFF of the destination folder and writes a
// new catalogue of the outputs, placed by the footprints' bounding boxes.
// Every image's partners are found from the source footprints before the
// first one is merged and are read from their own files, so the outputs do
// not depend on the catalogue's order. Grey, colour and rotated images are
// copied unchanged and merged with nothing. makeProgress opens the
// progress window when the run starts; it closes when the run ends.
ToolOutcome MergeCatalogue(int foregroundIndex, CatalogueToolChoices& choices,
                           const std::string& searchPath, CatalogueToolServices& services,
                           const std::function<std::unique_ptr<MergeProgress>()>& makeProgress,
                           std::vector<std::unique_ptr<CRasterImage>>& images);

} // namespace raster
