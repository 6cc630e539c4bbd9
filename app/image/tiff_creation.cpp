#include "tiff_creation.h"

#include "catalogue_paths.h"
#include "existing_output_question.h"
#include "file_dialogs.h"
#include "folder_name_index.h"
#include "message_boxes.h"
#include "output_names.h"
#include "path_names.h"
#include "raster_image.h"
#include "string_table.h"
#include "world_file_output.h"

#include <algorithm>

namespace {

constexpr int kDestinationTitleString = 111;
constexpr int kTiffFilterString = 115;
constexpr int kCannotCreateOutputString = 128;
constexpr int kSameFolderString = 140;
constexpr int kInputFileString = 141;
constexpr int kOverwriteString = 142;
constexpr int kSaveCompleteString = 143;
constexpr int kOpenContinueString = 198;
constexpr std::string_view kCancelledLead = "Processing was cancelled.";

// Counts the boxes shown through it, so that a failure already reported
// (the output that cannot be created) is not reported twice.
class CountingMessageBoxes final : public pw::ui::MessageBoxes {
public:
    explicit CountingMessageBoxes(pw::ui::MessageBoxes& inner) : inner_(inner) {}
    pw::ui::Answer show(const pw::ui::MessageRequest& request) override {
        ++shown_;
        return inner_.show(request);
    }
    int shown() const { return shown_; }

private:
    pw::ui::MessageBoxes& inner_;
    int shown_ = 0;
};

// The progress window's cancel button as a batch sees it: pumped at each
// pump point, and set for good once pressed.
class CancelButton {
public:
    explicit CancelButton(TiffBatchProgress* progress) : progress_(progress) {}
    bool Pump() {
        pressed_ = pressed_ || (progress_ && progress_->PumpMessages());
        return pressed_;
    }
    bool Pressed() const { return pressed_; }

private:
    TiffBatchProgress* progress_;
    bool pressed_ = false;
};

// Writes one output; when it fails without having told the user anything,
// it is reported as one that could not be created (128), so that the user
// hears of a failure once. betweenBands, when given, runs between the row
// bands; a write it stops (by answering true) leaves no output and is not
// reported as a failure.
bool WriteReported(CRasterImage& image, const std::string& output, const TiffOutputOptions& options,
                   pw::ui::MessageBoxes& messages, const std::function<bool()>& betweenBands = {}) {
    bool stopped = false;
    std::function<bool()> pump;
    if (betweenBands)
        pump = [&] {
            stopped = stopped || betweenBands();
            return stopped;
        };
    CountingMessageBoxes counting(messages);
    if (image.ConvertAndWrite(1.0, output, options.tileSize(), false, options.uncompressed,
                              counting, pump) ||
        stopped)
        return true;
    if (counting.shown() == 0)
        messages.ask(nullptr, kCannotCreateOutputString, {output});
    return false;
}

// The images whose placement an output of the image could change: only a
// placed output writes a world file, and an unplaced one removes none that
// another image reads.
// In a batch they are found in its listing of the destination folder.
SiblingReaderLookup WorldFileReadersFor(const CRasterImage& image,
                                        const FolderNameIndex* listing = nullptr) {
    if (!image.IsGeoReferenced())
        return {};
    return listing ? ListedTiffWorldFileReaders(*listing)
                   : SiblingReaderLookup(TiffWorldFileReaders);
}

} // namespace

std::string CancelledBatchText(std::string_view lead, int written, const std::string& folder) {
    return std::string(lead) + " " + std::to_string(written) +
           (written == 1 ? " image file written before stays in: "
                         : " image files written before stay in: ") +
           folder;
}

void ShowCancelledBatch(pw::ui::MessageBoxes& messages, QWidget* owner, const std::string& text) {
    pw::ui::MessageRequest request;
    request.owner = owner;
    request.text = text;
    request.icon = pw::ui::Icon::Information;
    messages.show(request);
}

std::string SaveImageAsTiff(CRasterImage& image, const TiffOutputOptions& options,
                            TiffCreationServices& services) {
    pw::ui::FileDialogRequest request;
    request.open = false;
    request.filter = std::string(pw::ui::loadString(kTiffFilterString));
    request.defaultSuffix = "*.tif";
    request.owner = services.owner;
    std::string chosen;
    for (;;) {
        const pw::ui::FileDialogResult result = services.fileDialogs.run(request);
        if (!result.accepted || result.paths.empty() || result.paths.front().empty())
            return {};
        chosen = result.paths.front();
        if (IsOwnWorldFile(chosen)) {
            services.messages.ask(services.owner, kCannotCreateOutputString, {chosen});
            continue;
        }
        const auto isInput = [&](const std::string& path) {
            return NameOneFile(path, image.GetPath());
        };
        const std::optional<OutputClash> clash =
            FindOutputClash(chosen, WorldFileReadersFor(image));
        if (!clash && !isInput(chosen))
            break;
        // The input's world file is the input's too.
        if (isInput(chosen) ||
            (clash && std::any_of(clash->files.begin(), clash->files.end(), isInput))) {
            services.messages.ask(services.owner, kInputFileString);
            continue;
        }
        if (services.messages.ask(
                services.owner, ExistingOutputString(clash->shown, kOverwriteString),
                {clash->shown.path, clash->shown.reader}, pw::ui::Buttons::YesNo,
                pw::ui::Icon::Warning, pw::ui::DefaultButton::Second) == pw::ui::Answer::Yes)
            break;
    }
    if (services.showBusy)
        services.showBusy(true);
    std::function<bool()> redraw;
    if (services.redraw)
        redraw = [&services] {
            services.redraw();
            return false;
        };
    const bool written = WriteReported(image, chosen, options, services.messages, redraw);
    if (services.showBusy)
        services.showBusy(false);
    if (!written)
        return {};
    services.messages.ask(services.owner, kSaveCompleteString, pw::ui::Buttons::Ok,
                          pw::ui::Icon::Information);
    return chosen;
}

void ConvertImagesToFolder(CRasterImage& image, const std::vector<std::string>& paths,
                           const TiffOutputOptions& options, TiffCreationServices& services) {
    if (paths.empty())
        return;
    pw::ui::FolderRequest request;
    request.title = std::string(pw::ui::loadString(kDestinationTitleString));
    request.owner = services.owner;
    const std::optional<std::string> picked = services.folderPicker.pick(request);
    if (!picked || picked->empty())
        return;
    const std::string folder = *picked;
    if (NameOneFile(folder, AbsoluteFolderOf(paths.front()))) {
        services.messages.ask(services.owner, kSameFolderString);
        return;
    }

    std::unique_ptr<TiffBatchProgress> progress =
        services.makeProgress ? services.makeProgress() : nullptr;
    if (progress)
        progress->SetRange(static_cast<int>(paths.size()));
    CancelButton cancelButton(progress.get());
    int written = 0;
    const auto cancelled = [&] {
        ShowCancelledBatch(services.messages, services.owner,
                           CancelledBatchText(kCancelledLead, written, folder));
    };
    OutputBatchFlags flags;
    // The inputs and the outputs written so far: names the batch renames
    // without asking; and one listing of the folder for the whole batch.
    BatchFiles taken(paths);
    FolderNameIndex listing(folder);
    const ListedWorldFileReaders listed(image, listing);
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& input = paths[i];
        if (progress)
            progress->SetInputText(input);
        if (!image.OpenImage(input)) {
            if (services.messages.ask(services.owner, kOpenContinueString, {input},
                                      pw::ui::Buttons::YesNo) != pw::ui::Answer::Yes)
                return;
            if (progress)
                progress->SetPos(static_cast<int>(i + 1));
            continue;
        }
        std::string name;
        std::string output = input;
        bool cancel = false;
        if (!MakeUniqueOutputName(taken, name, output, folder, flags, cancel, services.question,
                                  WorldFileReadersFor(image, &listing))) {
            if (cancel)
                return cancelled();
            continue;
        }
        if (progress)
            progress->SetOutputText(output);
        if (cancelButton.Pump())
            return cancelled();
        const bool ok = WriteReported(image, output, options, services.messages,
                                      [&cancelButton] { return cancelButton.Pump(); });
        if (cancelButton.Pressed())
            return cancelled();
        if (ok)
            ++written;
        taken.Add(output);
        AddTiffOutput(listing, output);
        if (progress)
            progress->SetPos(static_cast<int>(i + 1));
    }
}
