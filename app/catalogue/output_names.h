#pragma once

#include "batch_files.h"
#include "file_exists_question.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The other existing images that take the sibling files an output at a
// path writes or removes (its world file) for theirs, and the world file
// (existing, or to be written) to name when asking about them.
struct SiblingReaders {
    std::vector<std::string> images;
    std::string worldFile;
};
using SiblingReaderLookup = std::function<SiblingReaders(const std::string& outputPath)>;

// What an output at a path would replace or change: the file there, and
// the placement of other images that read its siblings.
struct OutputClash {
    ExistingOutput shown;           // what to name to the user
    std::vector<std::string> files; // the file at the path, then the other images
};
// Nothing when the output's name, siblings included, is free.
std::optional<OutputClash> FindOutputClash(const std::string& path,
                                           const SiblingReaderLookup& siblingReaders);

// Names the ".tif" output of one input image of a batch in outputFolder.
// path holds the input image's path on entry and the output path on
// return; name gets the output's file name. The output is "base.tif"
// (base: the input's file name without extension) unless that name clashes
// (FindOutputClash): a file of that name exists, or another image reads the
// sibling files it would write. When what it clashes with is the input,
// or a file the batch reads or has written (batch), the output is
// renamed to the first free "base_n.tif", n >= 2; an unrelated file follows
// the batch flags or the question's answer. True: write to path. False:
// skip this input; cancel is set when the whole batch should stop.
bool MakeUniqueOutputName(const BatchFiles& batch, std::string& name, std::string& path,
                          const std::string& outputFolder, OutputBatchFlags& flags, bool& cancel,
                          FileExistsQuestion& question, const SiblingReaderLookup& siblingReaders);
