#pragma once

#include "file_exists_question.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CRasterImage;
class QWidget;

namespace pw::ui {
class FileDialogs;
class FolderPicker;
class MessageBoxes;
} // namespace pw::ui

// The progress display of a batch that writes one file per input: current
// input and output, files done, and a cancel button that the batch reads
// at its pump points.
class TiffBatchProgress {
public:
    virtual ~TiffBatchProgress() = default;
    virtual void SetInputText(const std::string& text) = 0;
    virtual void SetOutputText(const std::string& text) = 0;
    virtual void SetRange(int count) = 0;
    virtual void SetPos(int position) = 0;
    // Handles what waits for the window; true once cancel was pressed.
    virtual bool PumpMessages() = 0;
};

// How the outputs are written.
struct TiffOutputOptions {
    bool tiled = true;        // 128 x 128 tiles, else strips
    bool uncompressed = true; // else PackBits (CCITT G4 for bitonal inputs)
    int32_t tileSize() const { return tiled ? 128 : 0; }
};

// What the conversions talk to: the user, the pickers and the progress
// window (made when a batch starts, destroyed when it ends).
struct TiffCreationServices {
    pw::ui::MessageBoxes& messages;
    pw::ui::FileDialogs& fileDialogs;
    pw::ui::FolderPicker& folderPicker;
    FileExistsQuestion& question;
    std::function<std::unique_ptr<TiffBatchProgress>()> makeProgress;
    // Shows (true) and takes away (false) the wait cursor around a save.
    std::function<void(bool)> showBusy;
    QWidget* owner = nullptr;
    // Redraws the windows between the row bands of a single save (a batch's
    // progress window handles its own).
    std::function<void()> redraw;
};

// The message of a cancelled batch: lead, then how many outputs written
// before stay, and where.
std::string CancelledBatchText(std::string_view lead, int written, const std::string& folder);
// Tells the user (information icon) that a batch was cancelled.
void ShowCancelledBatch(pw::ui::MessageBoxes& messages, QWidget* owner, const std::string& text);

// Saves the opened image as one TIFF under a name the user picks. Refuses
// the image's own file (NameOneFile) and a name that is its own world file
// ("x.tfw", as one that cannot be created), and asks before replacing
// another (FindOutputClash: also one whose world file the output would
// take); tells the user the outcome, once. The saved path, or empty when
// nothing was saved.
std::string SaveImageAsTiff(CRasterImage& image, const TiffOutputOptions& options,
                            TiffCreationServices& services);

// Converts every path into a folder the user picks, each as "name.tif"
// (with its world file when georeferenced). Names taken by the batch's own
// files are numbered without asking; other existing files follow the
// file-exists answers (MakeUniqueOutputName). Every output that cannot be
// written is reported, once, and the batch goes on. The progress window's
// cancel button (read before each output and between the row bands of the
// one being written) and Cancel in the file-exists question stop the batch:
// the output being written is dropped unwritten, those written before stay,
// and a message says so. The image ends up holding the last file opened.
void ConvertImagesToFolder(CRasterImage& image, const std::vector<std::string>& paths,
                           const TiffOutputOptions& options, TiffCreationServices& services);
