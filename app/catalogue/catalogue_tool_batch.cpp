/*
 * Drives a batch that turns each image of the current catalogue into a ".tif" output and then
 * writes a new catalogue listing those outputs. CheckToolChoices completes and checks the dialog's
 * paths. RunCatalogueTool then opens the images, confirms replacing an existing catalogue, and
 * loops over the images: it names each output with MakeUniqueOutputName, lets the CatalogueTool
 * hooks write and report it, and adds one entry for each written output. A BatchFiles and a
 * FolderNameIndex live for the whole run, so later names see earlier outputs. The catalogue file
 * is written only after the loop, and only when at least one output was written.
 */
#include "catalogue_tool_batch.h"

#include "catalogue_documents.h"
#include "catalogue_paths.h"
#include "folder_name_index.h"
#include "output_names.h"
#include "path_names.h"
#include "plain_text.h"
#include "raster_image.h"
#include "recent_catalogues.h"
#include "tiff_creation.h"
#include "world_file_output.h"

#include "ascii_case.h"
#include "folder_accept.h"
#include "message_boxes.h"

namespace raster {
namespace {

using pw::ui::Answer;
using pw::ui::Buttons;

// Message string ids shown by this file or passed to the tool's Preparing hook.
constexpr int kNoCataloguePathString = 129;
constexpr int kBadCataloguePathString = 130;
constexpr int kCatalogueExistsString = 134;
constexpr int kNothingWrittenString = 144;
constexpr int kFindingImagesString = 176;
constexpr int kCheckingImagesString = 177;
constexpr int kCannotSaveString = 201;

// Shows the wait cursor for its own lifetime, so every return hides it again. An empty function is
// never called. The function is held by reference, so it must outlive the guard, as
// services.showBusy does.
class BusyCursor {
public:
    explicit BusyCursor(const std::function<void(bool)>& show) : show_(show) {
        if (show_)
            show_(true);
    }
    ~BusyCursor() {
        if (show_)
            show_(false);
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    const std::function<void(bool)>& show_;
};

// Ends the tool's run whichever way it leaves.
class ToolRun {
public:
    // Begin runs at construction and End at destruction, so every Begin is paired with End,
    // including refusals while checking choices.
    explicit ToolRun(CatalogueTool& tool) : tool_(tool) { tool_.Begin(); }
    ~ToolRun() { tool_.End(); }
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

private:
    CatalogueTool& tool_;
};

bool prepareImages(CatalogueTool& tool, const std::string& searchPath,
                   CatalogueToolServices& services,
                   std::vector<std::unique_ptr<CRasterImage>>& images) {
    // The wait cursor covers both finding and opening the images. A false result from either makes
    // the caller return Refused.
    const BusyCursor busy(services.showBusy);
    tool.Preparing(kFindingImagesString);
    if (!services.documents.ResolveOnSearchPath(searchPath))
        return false;
    tool.Preparing(kCheckingImagesString);
    return services.documents.OpenCatalogueImages(images);
}

} // namespace

std::string CancelledRunText(int written, const std::string& folder) {
    // Puts the catalogue-specific lead sentence before the shared text that reports how many
    // outputs remain in the folder.
    return CancelledBatchText(
        "Processing was cancelled and the new Raster Image Catalog File was not written.", written,
        folder);
}

bool CheckToolChoices(CatalogueToolChoices& choices, const CatalogueTool& tool,
                      pw::ui::MessageBoxes& messages, QWidget* owner) {
    std::string path(catalogue::TrimBlanks(choices.newCataloguePath));
    // A path of only blanks counts as empty and is refused with message 129.
    if (path.empty()) {
        messages.ask(owner, kNoCataloguePathString);
        return false;
    }
    path = AbsolutePath(path);
    const std::string folder(catalogue::FolderOf(path));
    // A missing folder is made, with its parents; only a failure to make it is refused.
    if (!catalogue::PathExists(folder) && !CreateDirectoryChain(folder)) {
        messages.ask(owner, kBadCataloguePathString);
        return false;
    }
    const std::string_view name = catalogue::FileNameOf(path);
    const std::string_view base = catalogue::BaseNameOf(path);
    // The part of the file name after its base is its extension, compared ignoring ASCII case. For
    // example, "map.RIC" is kept as it is, while "map.txt" or "map" becomes "map.ric" in the same
    // folder.
    if (!pw::sameIgnoringAsciiCase(name.substr(base.size()), ".ric"))
        path = catalogue::JoinPath(folder, std::string(base) + ".ric");
    choices.newCataloguePath = path;

    // A folder the picker gave may end in blanks.
    std::string destination = pw::ui::folderTextAsTyped(choices.destinationFolder);
    if (destination.empty()) {
        messages.ask(owner, tool.NoDestinationString());
        return false;
    }
    // Drops trailing slashes but keeps a lone "/". For example, "/data/out//" becomes "/data/out".
    while (destination.size() > 1 && destination.ends_with('/'))
        destination.pop_back();
    destination = AbsolutePath(destination);
    choices.destinationFolder = destination;
    // The check needs a folder, not just any path. CreateDirectoryChain then makes the missing
    // levels.
    if (!catalogue::IsExistingFolder(destination) && !CreateDirectoryChain(destination)) {
        messages.ask(owner, tool.CannotMakeDestinationString());
        return false;
    }
    return true;
}

ToolOutcome RunCatalogueTool(CatalogueTool& tool, CatalogueToolChoices& choices,
                             const std::string& searchPath, CatalogueToolServices& services,
                             std::vector<std::unique_ptr<CRasterImage>>& images) {
    // Constructed first, so the tool's End runs on every return below.
    const ToolRun run(tool);
    pw::ui::MessageBoxes& messages = services.messages;
    if (!CheckToolChoices(choices, tool, messages, services.owner))
        return ToolOutcome::Refused;
    // Called only after the completed choices are stored back, before any image is searched for,
    // so the caller can show the completed paths.
    if (services.choicesCompleted)
        services.choicesCompleted();
    if (!prepareImages(tool, searchPath, services, images))
        return ToolOutcome::Refused;
    // The old catalogue is replaced only once the new one is complete: a
    // cancelled run leaves it as it was.
    if (catalogue::PathExists(choices.newCataloguePath) &&
        messages.ask(services.owner, kCatalogueExistsString, Buttons::YesNo, pw::ui::Icon::Warning,
                     pw::ui::DefaultButton::Second) != Answer::Yes)
        return ToolOutcome::Refused;

    // Starts only after the replace question, so a refusal never starts the batch.
    tool.Start(images);
    // Held in memory until the loop ends; nothing reaches the catalogue file before
    // WriteCatalogue.
    CRasterCatalogue made(choices.newCataloguePath);
    // Fresh flags, so "to all" answers from an earlier run do not carry over.
    OutputBatchFlags flags;
    std::vector<std::string> imagePaths;
    for (const auto& image : images)
        imagePaths.push_back(image->GetPath());
    // One listing of the destination and one index of the inputs and the
    // outputs for the whole run, both kept current as outputs are written.
    BatchFiles taken(imagePaths);
    FolderNameIndex destination(choices.destinationFolder);
    int written = 0;
    // Captures written by reference, so the message reports the count at the moment of cancelling.
    const auto cancelled = [&] {
        ShowCancelledBatch(messages, services.owner,
                           CancelledRunText(written, choices.destinationFolder));
        return ToolOutcome::Cancelled;
    };
    for (size_t i = 0; i < images.size(); ++i) {
        CRasterImage& image = *images[i];
        // An image without a path gets no output or entry and adds nothing to written.
        if (image.GetPath().empty())
            continue;
        tool.Naming(image);
        std::string name;
        std::string output = image.GetPath();
        bool cancel = false;
        // output holds the input path on the way in and the output path on the way out. A false
        // result either cancels the run or skips just this image.
        if (!MakeUniqueOutputName(taken, name, output, choices.destinationFolder, flags, cancel,
                                  services.question, ListedTiffWorldFileReaders(destination))) {
            if (cancel)
                return cancelled();
            continue;
        }
        tool.Named(output);
        // Checked after naming and before writing, so a cancel here leaves this output unwritten.
        if (tool.PumpMessages())
            return cancelled();
        auto entry = std::make_unique<CRasterCatalogueEntry>();
        bool relative = false;
        // StoredPathInStyle fills relative, which is then copied onto the entry.
        entry->SetStoredPath(
            StoredPathInStyle(choices.entryStyle, choices.newCataloguePath, output, relative));
        entry->relative = relative;
        entry->SetFullPath(output);
        // The index is the image's place in images, not the count of outputs written so far.
        entry->SetBox(tool.EntryBox(int(i), image));
        // An output the new catalogue could not hold (IsStorableEntry) is not
        // written at all.
        OutputResult result = OutputResult::Failed;
        if (IsStorableEntry(*entry)) {
            const ListedWorldFileReaders listed(image, destination);
            result = tool.Write(image, output, choices);
        }
        AddTiffOutput(destination, output);
        if (result == OutputResult::Cancelled)
            return cancelled();
        // Answering anything but Yes ends the run as Cancelled; Yes moves on to the next image.
        if (result == OutputResult::Failed) {
            if (messages.ask(services.owner, tool.CannotWriteString(), {output}, Buttons::YesNo) !=
                Answer::Yes)
                return cancelled();
            continue;
        }
        // Reports the image's position plus one. If image 0 was skipped, finishing image 2 still
        // calls Done(3).
        tool.Done(int(i) + 1);
        made.Add(std::move(entry));
        // Recording the output lets later images whose names clash with it be renamed without
        // asking.
        taken.Add(output);
        ++written;
    }
    // A catalogue of no image is worth nothing, and must not replace one.
    if (written == 0) {
        messages.ask(services.owner, kNothingWrittenString, {choices.newCataloguePath});
        return ToolOutcome::NothingWritten;
    }
    // On failure the written outputs stay in place, but no recent-list entry is added.
    if (!made.WriteCatalogue(choices.newCataloguePath)) {
        messages.ask(services.owner, kCannotSaveString, {choices.newCataloguePath});
        return ToolOutcome::NotSaved;
    }
    services.documents.Recent().AddRecent(choices.newCataloguePath);
    return ToolOutcome::Written;
}

} // namespace raster
