#pragma once

#include "add_references.h"
#include "bounding_box.h"
#include "file_exists_question.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CRasterImage;
class QWidget;

namespace pw::ui {
class MessageBoxes;
}

namespace raster {

class CatalogueDocuments;

// What the user chose in a tool's dialog for the new catalogue.
struct CatalogueToolChoices {
    std::string newCataloguePath;  // completed: absolute, with ".ric"
    std::string destinationFolder; // completed: absolute, trimmed, no trailing '/'
    bool uncompressed = true;
    int entryStyle = FileNameStyle;
};

// What a tool talks to while it runs.
struct CatalogueToolServices {
    CatalogueDocuments& documents;
    pw::ui::MessageBoxes& messages;
    FileExistsQuestion& question;
    QWidget* owner = nullptr; // of the messages
    // Shows (true) and takes away (false) the wait cursor.
    std::function<void(bool)> showBusy;
    // Called once the choices are checked and completed, to show them.
    std::function<void()> choicesCompleted;
};

// How one image's output came out.
enum class OutputResult { Written, Failed, Cancelled };

// How a run ended: refused before any image was written (a message said
// why), cancelled (no catalogue written; outputs already written stay, and
// a message said so), written, every image done but the catalogue could
// not be saved (201), or every image done without one output written, so
// that no catalogue was written either (144; an old one stays as it was).
enum class ToolOutcome { Refused, Cancelled, Written, NotSaved, NothingWritten };

// The part of a run that differs between the tools. Every hook runs on the
// caller's thread, in the order of the declarations.
class CatalogueTool {
public:
    virtual ~CatalogueTool() = default;

    // Messages: no destination folder, destination cannot be made, an
    // output that failed ("%1 ... Continue?").
    virtual int NoDestinationString() const = 0;
    virtual int CannotMakeDestinationString() const = 0;
    virtual int CannotWriteString() const = 0;

    // Before the choices are checked; the run's progress window may open.
    virtual void Begin() {}
    // While the catalogue's images are found (176) and opened (177).
    virtual void Preparing(int /*stringId*/) {}
    // The images are open and the batch over them starts.
    virtual void Start(std::vector<std::unique_ptr<CRasterImage>>& images) = 0;
    // Before image i is named.
    virtual void Naming(const CRasterImage& /*image*/) {}
    // The output path of the current image.
    virtual void Named(const std::string& /*outputPath*/) {}
    // Handles the progress window's waiting messages; true to cancel.
    virtual bool PumpMessages() = 0;
    virtual OutputResult Write(CRasterImage& image, const std::string& outputPath,
                               const CatalogueToolChoices& choices) = 0;
    // The new entry's box for image index.
    virtual CBoundingBox EntryBox(int index, const CRasterImage& image) const = 0;
    // done images of the batch are finished.
    virtual void Done(int done) = 0;
    // Always last: the progress window closes.
    virtual void End() {}
};

// Checks and completes the choices; the first failure shows its message
// (129, 130, the tool's destination messages) and gives false. Folders that
// are missing are made.
bool CheckToolChoices(CatalogueToolChoices& choices, const CatalogueTool& tool,
                      pw::ui::MessageBoxes& messages, QWidget* owner);

// Runs a tool over the current catalogue's images: checks the choices,
// finds and opens every image (into images), asks before replacing an
// existing new catalogue (134; the old file stays until the new one is
// complete), writes one ".tif" output per image into the destination folder
// named by MakeUniqueOutputName with the batch's own flags (a name whose
// world file another image reads counts as taken), and then the new
// catalogue of the outputs, which goes into the recent list. An output whose
// entry the catalogue could not hold is not written and fails as one that
// could not be written does. A failed output is reported once, by the
// tool's "Continue?" (after 128 or 127 when the output could not be
// created or its input not read). A run that wrote no output writes no
// catalogue and says so.
ToolOutcome RunCatalogueTool(CatalogueTool& tool, CatalogueToolChoices& choices,
                             const std::string& searchPath, CatalogueToolServices& services,
                             std::vector<std::unique_ptr<CRasterImage>>& images);

// The message of a cancelled run: how many outputs stay, and where.
std::string CancelledRunText(int written, const std::string& folder);

} // namespace raster
