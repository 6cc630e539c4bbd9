/*
 * Chooses a ".tif" output name for each input of a batch. FindOutputClash gathers what a name
 * would replace: the file at the name, plus other images that read the output's sibling files.
 * MakeUniqueOutputName keeps the plain name when nothing clashes. It renames without asking when
 * the clash is with the input or the batch's own files. Otherwise it follows the batch's "to all"
 * flags or the user's answer, and a chosen "all" answer is recorded in the flags for later inputs.
 */
#include "output_names.h"

#include "catalogue_paths.h"
#include "path_names.h"

#include <algorithm>
#include <iterator>

namespace {

// The first "base_n.tif", n >= 2, whose name is free.
bool RenameToFreeName(const std::string& folder, const std::string& base, std::string& name,
                      std::string& path, const SiblingReaderLookup& siblingReaders) {
    // No upper bound: counting goes on until a free name turns up. With base "map", it tries
    // "map_2.tif", then "map_3.tif", and so on.
    for (unsigned long long n = 2;; ++n) {
        std::string candidate = base + "_" + std::to_string(n) + ".tif";
        std::string candidatePath = catalogue::JoinPath(folder, candidate);
        // A name in use is taken whoever reads its siblings: the folder is
        // looked through only for a name no file holds.
        if (!catalogue::PathExists(candidatePath) &&
            !FindOutputClash(candidatePath, siblingReaders)) {
            name = std::move(candidate);
            path = std::move(candidatePath);
            return true;
        }
    }
}

} // namespace

std::optional<OutputClash> FindOutputClash(const std::string& path,
                                           const SiblingReaderLookup& siblingReaders) {
    OutputClash clash;
    // An existing file at the path is named to the user ahead of any sibling readers.
    if (catalogue::PathExists(path)) {
        clash.shown.path = path;
        clash.files.push_back(path);
    }
    if (siblingReaders) {
        SiblingReaders readers = siblingReaders(path);
        // Only when no file holds the name is the world file shown, with the first reading image.
        if (clash.shown.path.empty() && !readers.images.empty())
            clash.shown = {std::move(readers.worldFile), readers.images.front()};
        std::move(readers.images.begin(), readers.images.end(), std::back_inserter(clash.files));
    }
    if (clash.files.empty())
        return std::nullopt;
    return clash;
}

bool MakeUniqueOutputName(const BatchFiles& batch, std::string& name, std::string& path,
                          const std::string& outputFolder, OutputBatchFlags& flags, bool& cancel,
                          FileExistsQuestion& question, const SiblingReaderLookup& siblingReaders) {
    cancel = false;
    name.clear();
    const std::string input = path;
    const std::string base(catalogue::BaseNameOf(input));
    const std::string plainName = base + ".tif";
    path = catalogue::JoinPath(outputFolder, plainName);

    const auto keep = [&] {
        name = plainName;
        return true;
    };
    const auto rename = [&] {
        return RenameToFreeName(outputFolder, base, name, path, siblingReaders);
    };

    const std::optional<OutputClash> clash = FindOutputClash(path, siblingReaders);
    if (!clash)
        return keep();
    // A clash with the input or the batch's own files is always renamed, before any flag or
    // question. Overwriting them would destroy data the batch still needs.
    if (std::any_of(clash->files.begin(), clash->files.end(), [&](const std::string& file) {
            return IsSameFile(file, input) || batch.Holds(file);
        }))
        return rename();
    // Flags are tested in the order overwrite-all, rename-all, skip-all, so an earlier flag wins.
    if (flags.overwriteAll)
        return keep();
    if (flags.renameAll)
        return rename();
    if (flags.skipAll)
        return false;
    switch (question.Ask(clash->shown)) {
    case FileExistsQuestion::Yes:
        return keep();
    case FileExistsQuestion::YesToAll:
        flags.overwriteAll = true;
        return keep();
    case FileExistsQuestion::NoToAll:
        flags.skipAll = true;
        return false;
    case FileExistsQuestion::Cancel:
        cancel = true;
        return false;
    case FileExistsQuestion::Rename:
        return rename();
    case FileExistsQuestion::RenameAll:
        flags.renameAll = true;
        return rename();
    case FileExistsQuestion::No:
    // No and any unknown code skip this input without stopping the batch.
    default:
        return false;
    }
}
