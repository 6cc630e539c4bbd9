#pragma once

#include "file_exists_question.h"
#include "raster_catalogue.h"

#include <span>
#include <string>

// Names the ".tif" output of one input image of a batch in outputFolder.
// path holds the input image's path on entry and the output path on
// return; name gets the output's file name. The output is "base.tif"
// (base: the input's file name without extension) unless a file of that
// name exists. When that file is the input itself, one of imagePaths or an
// output already in newCatalogue, the output is renamed to the first free
// "base_n.tif", n >= 2; an unrelated file follows the batch flags or the
// question's answer. True: write to path. False: skip this input; cancel
// is set when the whole batch should stop.
bool MakeUniqueOutputName(std::span<const std::string> imagePaths, std::string& name,
                          std::string& path, const std::string& outputFolder,
                          OutputBatchFlags& flags, bool& cancel,
                          const CRasterCatalogue& newCatalogue, FileExistsQuestion& question);
