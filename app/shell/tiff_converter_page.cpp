/*
 * A property page that picks input images, shows their count and converts them to TIFF with the
 * chosen layout and compression. Browse or a history line sets paths_, and for a single file it
 * also opens image_. count_ and the radio choices move between members and controls through
 * updateData. Properties and Create stay disabled until some selection succeeds. Create hands the
 * page's image, paths and options to the catalogue tools' TIFF functions, with progress, cursor
 * and question services built on the spot.
 */
#include "tiff_converter_page.h"

#include "catalogue_tools.h"
#include "file_exists_dialog.h"
#include "file_progress_dialog.h"
#include "history_combo_box.h"

#include "image_file_filter.h"
#include "path_names.h"

#include "busy_work.h"
#include "data_exchange.h"
#include "file_dialogs.h"
#include "message_boxes.h"
#include "qt_text.h"
#include "string_table.h"
#include "wait_cursor.h"

#include <optional>

namespace raster {
namespace {

using namespace tiffpage;

constexpr int kTemplate = 129;
// As wide as the editor page, the sheet's widest.
constexpr int kWidthDlu = 345;
constexpr int kHeightDlu = 290;

constexpr int kCannotOpenString = 120;
constexpr int kProgressTitleString = 181;

// Item data on history lines: 0 marks a line that is one file path, which a selection can reopen;
// 1 marks a line of quoted names, which is not a path and is skipped.
constexpr quintptr kOneFileLine = 0;
constexpr quintptr kSeveralFilesLine = 1;

} // namespace

CRasterTiffConverterDlg::CRasterTiffConverterDlg(pw::ui::MessageBoxes& messages,
                                                 TiffPageServices services)
    : PropertyPage(messages, kWidthDlu, kHeightDlu,
                   pw::ui::qtString(pw::ui::dialogCaptionString(kTemplate))),
      services_(std::move(services)) {
    addGroupBox(1218, QStringLiteral("Input Image Files"), {7, 5, 331, 55});
    history_ = place(new CHistoryComboBox(this), kHistory, {13, 17, 245, 14});
    addButton(kBrowse, QStringLiteral("&Browse..."), {265, 16, 68, 15},
              pw::ui::ButtonKind::Default);
    addLabel(1219, QStringLiteral("Files selected:"), {13, 39, 60, 10});
    addLabel(kCount, QStringLiteral("0"), {75, 39, 40, 10});
    addButton(kProperties, QStringLiteral("&Properties..."), {265, 37, 68, 15});

    addGroupBox(1220, QStringLiteral("Output TIFF Images"), {7, 66, 331, 48});
    addRadio(kStandard, QStringLiteral("Create standard TIFF images"), {13, 78, 150, 12},
             pw::ui::RadioGroup::Start);
    addRadio(kTiled, QStringLiteral("Create tiled TIFF images"), {13, 94, 150, 12},
             pw::ui::RadioGroup::Continue);
    // A second RadioGroup::Start opens a new group, so layout and compression are chosen
    // independently; each group is exchanged through its first radio.
    addRadio(kCompressed, QStringLiteral("Compressed"), {180, 78, 120, 12},
             pw::ui::RadioGroup::Start);
    addRadio(kUncompressed, QStringLiteral("Uncompressed"), {180, 94, 120, 12},
             pw::ui::RadioGroup::Continue);

    addButton(kCreate, QStringLiteral("&Create TIFF..."), {265, 122, 68, 15});

    // The handlers reach image_ and paths_ through this, so the page must outlive its controls'
    // signals.
    onCommand(kBrowse, [this] { OnBrowse(); });
    onSelectionChange(kHistory, [this] { OnHistorySelection(); });
    onCommand(kProperties, [this] { OnProperties(); });
    onCommand(kCreate, [this] { OnCreate(); });
}

CRasterTiffConverterDlg::~CRasterTiffConverterDlg() = default;

bool CRasterTiffConverterDlg::onInitDialog() {
    // The base runs first so the controls exist before Properties and Create are disabled; only
    // EnableActions turns them back on.
    const bool shown = PropertyPage::onInitDialog();
    enableItem(kProperties, false);
    enableItem(kCreate, false);
    return shown;
}

void CRasterTiffConverterDlg::doDataExchange(pw::ui::DataExchange& dx) {
    pw::ui::exchangeText(dx, kCount, count_);
    // OnCreate reads a value of 1 as tiled and as uncompressed, so the defaults select the second
    // radio of each group.
    pw::ui::exchangeRadio(dx, kStandard, tiled_);
    pw::ui::exchangeRadio(dx, kCompressed, uncompressed_);
}

void CRasterTiffConverterDlg::EnableActions() {
    enableItem(kProperties, true);
    enableItem(kCreate, true);
}

void CRasterTiffConverterDlg::SelectLine(const std::string& line, quintptr data) {
    const QString text = pw::ui::toQString(line);
    // A line already present keeps its old item data and position; only a new line gets data.
    int index = history_->findStringExact(-1, text);
    if (index < 0) {
        index = history_->addString(text);
        history_->setItemValue(index, data);
    }
    history_->setCurSel(index);
}

void CRasterTiffConverterDlg::OnBrowse() {
    pw::ui::FileDialogRequest request;
    request.open = true;
    request.multiSelect = true;
    request.filter = ReadableImageFilter();
    request.owner = this;
    const pw::ui::FileDialogResult result = services_.files.run(request);
    if (!result.accepted || result.paths.empty())
        return;
    // Kept so that a single file that fails to open leaves paths_ as it was.
    const std::vector<std::string> previous = paths_;
    paths_ = result.paths;
    // Reads the controls first, so the closing updateData(false) writes back the user's radio
    // choices and not stale members.
    updateData(true);
    // One file is opened into image_; for several files image_ is left as it was and only paths_
    // changes.
    if (paths_.size() == 1) {
        const std::string& path = paths_.front();
        if (image_.OpenImage(path)) {
            SelectLine(path, kOneFileLine);
            count_ = "1";
            EnableActions();
        } else {
            messages().ask(this, kCannotOpenString, {path});
            paths_ = previous;
        }
    } else {
        std::string line;
        // Two files give a line of two quoted names, each followed by a space, including the last.
        for (const std::string& path : paths_)
            line += "\"" + std::string(catalogue::FileNameOf(path)) + "\" ";
        SelectLine(line, kSeveralFilesLine);
        count_ = std::to_string(paths_.size());
        EnableActions();
    }
    updateData(false);
}

void CRasterTiffConverterDlg::OnHistorySelection() {
    const int index = history_->getCurSel();
    // An empty selection or a several-files line has nothing to open.
    if (index < 0 || history_->itemValue(index) == kSeveralFilesLine)
        return;
    const std::string path = pw::ui::toUtf8(history_->getLBText(index));
    // The line of the image the page holds: nothing to reopen.
    if (paths_.size() == 1 && paths_.front() == path && image_.GetPath() == path)
        return;
    // Opened aside, so that a failure keeps the page's image as it was.
    auto opened = std::make_unique<CRasterImage>();
    if (!opened->OpenImage(path)) {
        messages().ask(this, kCannotOpenString, {path});
        // The failing line is dropped from the history, and the line of the page's image is
        // selected again when it is still listed.
        history_->deleteString(index);
        const int previous = history_->findStringExact(-1, pw::ui::toQString(image_.GetPath()));
        if (previous >= 0)
            history_->setCurSel(previous);
        return;
    }
    // The page's image is replaced only after the aside open has succeeded.
    image_.OpenImage(path);
    paths_ = {path};
    count_ = "1";
    EnableActions();
    updateData(false);
}

void CRasterTiffConverterDlg::OnProperties() {
    updateData(true);
    if (paths_.empty())
        return;
    services_.tools.ImageProperties(image_, paths_, false, nullptr);
}

void CRasterTiffConverterDlg::OnCreate() {
    // A failed exchange, such as invalid control data, or no selection, stops the conversion.
    if (!updateData(true) || paths_.empty())
        return;
    // Supplies the question asked on existing outputs: the service's one when given, otherwise the
    // program's dialog.
    BatchQuestion question(services_.question, this, messages());
    TiffCreationServices services{
        messages(), services_.files, services_.folders, question.get(),
        services_.makeProgress ? services_.makeProgress
                               : [this]() -> std::unique_ptr<TiffBatchProgress> {
            return std::make_unique<FileProgressWindow>(
                std::string(pw::ui::loadString(kProgressTitleString)), this, messages());
        },
        [cursor = std::make_shared<std::optional<pw::ui::WaitCursor>>()](bool on) {
            if (on)
                cursor->emplace();
            else
                cursor->reset();
        },
        this,
        // The window is drawn again (a closed dialog no longer shows on it)
        // and a close of the window is kept for the end of the save; the
        // user's clicks and keys meanwhile are dropped.
        [] { pw::ui::processEventsWithoutInput(); }};
    const TiffOutputOptions options{tiled_ == 1, uncompressed_ == 1};
    if (paths_.size() > 1) {
        // Several files go to a folder, and no history line is added for them.
        ConvertImagesToFolder(image_, paths_, options, services);
        return;
    }
    const std::string saved = SaveImageAsTiff(image_, options, services);
    // An empty result means nothing was saved; a saved path is added as a one-file line but not
    // selected.
    if (!saved.empty() && history_->findStringExact(-1, pw::ui::toQString(saved)) < 0) {
        const int index = history_->addString(pw::ui::toQString(saved));
        history_->setItemValue(index, kOneFileLine);
    }
}

} // namespace raster
