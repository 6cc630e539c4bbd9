#pragma once

#include "catalogue_tool_batch.h"
#include "tiff_creation.h"

namespace raster {

// The sub-sampler's progress window: the file progress of a batch, with a
// cancel button that the batch reads between images.
using SubSampleProgress = TiffBatchProgress;

// The sub-sampler's factors: 1 to 1000000.
inline constexpr double kMinimumSubSampleFactor = 1.0;
inline constexpr double kMaximumSubSampleFactor = 1000000.0;

// Writes every image of the current catalogue scaled down by factor (the
// nearest pixel; at least 1 x 1) as a 128 x 128 tiled TIFF with its world
// file into the destination folder, and a new catalogue of them whose boxes
// are the source entries' boxes. makeProgress opens the progress window
// (titled 180) when the batch starts; it closes when the run ends.
ToolOutcome
SubSampleCatalogue(double factor, CatalogueToolChoices& choices, const std::string& searchPath,
                   CatalogueToolServices& services,
                   const std::function<std::unique_ptr<SubSampleProgress>()>& makeProgress,
                   std::vector<std::unique_ptr<CRasterImage>>& images);

} // namespace raster
