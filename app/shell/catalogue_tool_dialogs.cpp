/*
 * Builds the two catalogue tool dialogs, the sub-sampler and the bitonal merger, plus the merge
 * progress window. CatalogueToolDialog lays out the shared controls and exchanges their values
 * into choices_. Its Process gathers a CatalogueToolServices bundle and then calls the tool
 * function that the subclass supplies; the bundle holds the documents, message boxes, a batch
 * question, a wait-cursor switch and a control-refresh callback. Each subclass adds its own
 * control (the factor edit or the foreground combo) and exchanges it before the shared fields. Its
 * Process button calls SubSampleCatalogue or MergeCatalogue with a progress maker, and falls back
 * to the program's own window when the services give none. CMergeProgressDlg forwards each
 * MergeProgress call to one of its labels or one of its two bars.
 */
#include "catalogue_tool_dialogs.h"

#include "bitonal_merger.h"
#include "directory_dialog.h"
#include "file_exists_dialog.h"
#include "file_progress_dialog.h"
#include "raster_image.h"

#include "combo_box.h"
#include "data_exchange.h"
#include "file_dialogs.h"
#include "help_service.h"
#include "qt_text.h"
#include "string_table.h"
#include "wait_cursor.h"

#include <QLineEdit>

#include <charconv>
#include <optional>

namespace raster {
namespace {

using namespace tooldlg;

// Id given to the labels and group boxes that the code never addresses again.
constexpr int kStaticLabel = -1;
// String-table ids and dialog-template ids; the template ids are only used to look up captions
// through caption().
constexpr int kCatalogueFilterString = 114;
constexpr int kDestinationTitleString = 111;
constexpr int kSubSampleProgressString = 180;
constexpr int kOffBitsString = 204;
constexpr int kOnBitsString = 205;
constexpr int kSubSamplerTemplate = 139;
constexpr int kMergerTemplate = 156;
constexpr int kMergeProgressTemplate = 157;

// Looks up the caption string stored for a dialog template id and converts it to a QString.
QString caption(int templateId) {
    return pw::ui::qtString(pw::ui::dialogCaptionString(templateId));
}

} // namespace

// Example: "2" gives 100 / 4 = 25, so "25 %", which matches the label's initial text for the
// default factor; "3" gives 100 / 9, printed as "11.1111 %". Text that does not parse, or a factor
// below 1, gives an empty string, which blanks the label.
std::string SubSamplePercentageText(std::string_view factorText) {
    const std::optional<double> factor = pw::ui::parseDouble(factorText);
    // The negated comparison also rejects NaN, because NaN >= 1.0 is false.
    if (!factor || !(*factor >= 1.0))
        return {};
    char buffer[64];
    // The factor shrinks both dimensions, so only 1 / (f x f) of the pixels remain.
    const double percent = 100.0 / (*factor * *factor);
    // General format with precision 6 matches "%g", and to_chars ignores the locale; 64 bytes is
    // far more than six significant digits plus an exponent need.
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::general, 6).ptr;
    return std::string(buffer, end) + " %";
}

CatalogueToolDialog::CatalogueToolDialog(const std::string& searchPath,
                                         CatalogueDocuments& documents, QWidget* parent,
                                         pw::ui::MessageBoxes& messages,
                                         ToolDialogServices services, int widthDlu, int heightDlu,
                                         const QString& caption, Ids ids)
    : Dialog(parent, messages, widthDlu, heightDlu, caption), documents_(documents),
      services_(std::move(services)), searchPath_(searchPath), ids_(ids) {
    // Entries default to FileNameStyle until the radio exchange replaces it with the chosen
    // button's index.
    choices_.entryStyle = FileNameStyle;
}

CatalogueToolDialog::~CatalogueToolDialog() = default;

// Coordinates are dialog units; y steps 40 per group, and 66 below the last row of groups, which
// is 58 high.
void CatalogueToolDialog::AddSharedControls(int y, const QString& folderLabel) {
    addGroupBox(kStaticLabel, QStringLiteral("New Raster Image Catalog File"), {7, y, 246, 34});
    addEdit(ids_.catalogue, {13, y + 13, 172, 13});
    addButton(kBrowseCatalogue, QStringLiteral("&Browse..."), {191, y + 12, 56, 15});
    y += 40;
    addGroupBox(kStaticLabel, folderLabel, {7, y, 246, 34});
    addEdit(ids_.folder, {13, y + 13, 172, 13});
    addButton(kBrowseFolder, QStringLiteral("Bro&wse..."), {191, y + 12, 56, 15});
    y += 40;
    addGroupBox(kStaticLabel, QStringLiteral("Output Files"), {7, y, 118, 46});
    addRadio(ids_.compressed, QStringLiteral("Compressed Output Files"), {13, y + 12, 108, 12},
             pw::ui::RadioGroup::Start);
    // The partner radio id is picked by the compressed id the subclass passed. Start/Continue make
    // the two buttons one group, so exchangeRadio on the first id reads 0 for compressed and 1 for
    // uncompressed.
    addRadio(ids_.compressed == kSubCompressed ? kSubUncompressed : kMergeUncompressed,
             QStringLiteral("Uncompressed Output Files"), {13, y + 28, 108, 12},
             pw::ui::RadioGroup::Continue);
    addGroupBox(kStaticLabel, QStringLiteral("Catalog Entries"), {131, y, 122, 58});
    // Any fullPath id other than the sub-sampler's gets the merger's ids for the other two
    // entry-style radios.
    const bool sub = ids_.fullPath == kSubFullPath;
    addRadio(ids_.fullPath, QStringLiteral("Full File Path"), {137, y + 12, 110, 12},
             pw::ui::RadioGroup::Start);
    addRadio(sub ? kSubRelative : kMergeRelative, QStringLiteral("Relative to Output RIC"),
             {137, y + 26, 110, 12}, pw::ui::RadioGroup::Continue);
    addRadio(sub ? kSubFileName : kMergeFileName, QStringLiteral("Filename Only"),
             {137, y + 40, 110, 12}, pw::ui::RadioGroup::Continue);
    y += 66;
    const int process = sub ? kSubProcess : kMergeProcess;
    addButton(process, QStringLiteral("&Process"), {67, y, 58, 15}, pw::ui::ButtonKind::Default);
    addButton(pw::ui::kIdCancel, QStringLiteral("&Cancel"), {131, y, 58, 15});
    addButton(kHelp, QStringLiteral("&Help"), {195, y, 58, 15});

    onCommand(kBrowseCatalogue, [this] { OnBrowseCatalogue(); });
    onCommand(kBrowseFolder, [this] { OnBrowseFolder(); });
    onCommand(kHelp, [this] {
        // Without a help service the Help button does nothing.
        if (services_.help)
            services_.help->showContents(this);
    });
}

void CatalogueToolDialog::doDataExchange(pw::ui::DataExchange& dx) {
    pw::ui::exchangeText(dx, ids_.catalogue, choices_.newCataloguePath);
    pw::ui::exchangeText(dx, ids_.folder, choices_.destinationFolder);
    pw::ui::exchangeRadio(dx, ids_.compressed, uncompressed_);
    pw::ui::exchangeRadio(dx, ids_.fullPath, choices_.entryStyle);
    // Recomputed on every exchange, in either direction, so the bool always follows the radio
    // index; index 1 is the second button, "Uncompressed".
    choices_.uncompressed = uncompressed_ == 1;
}

void CatalogueToolDialog::OnBrowseCatalogue() {
    if (!services_.files)
        return;
    pw::ui::FileDialogRequest request;
    // A save dialog, because the tool writes a new catalogue rather than reading one.
    request.open = false;
    request.filter = std::string(pw::ui::loadString(kCatalogueFilterString));
    request.defaultSuffix = "*.ric";
    request.pathMustExist = true;
    request.owner = this;
    const pw::ui::FileDialogResult result = services_.files->run(request);
    if (!result.accepted || result.paths.empty())
        return;
    // Reading the controls first keeps edits typed in the other fields; the following
    // updateData(false) rewrites every control from the members.
    updateData(true);
    choices_.newCataloguePath = result.paths.front();
    updateData(false);
}

void CatalogueToolDialog::OnBrowseFolder() {
    if (!services_.folders)
        return;
    CDirectoryDialog picker(std::string(pw::ui::loadString(kDestinationTitleString)), true,
                            *services_.folders);
    if (picker.DoModal() != pw::ui::kIdOk)
        return;
    updateData(true);
    choices_.destinationFolder = picker.GetDirectory();
    updateData(false);
}

void CatalogueToolDialog::Process(const std::function<ToolOutcome(CatalogueToolServices&)>& run) {
    // If any exchange fails (for example, a factor outside its range), the tool is not run.
    if (!updateData(true))
        return;
    BatchQuestion question(services_.question, this, messages());
    // The tool switches the wait cursor through the callback below. The optional lives only as
    // long as Process, so a cursor left on is removed when Process returns.
    std::optional<pw::ui::WaitCursor> cursor;
    CatalogueToolServices services{documents_,
                                   messages(),
                                   question.get(),
                                   this,
                                   [&cursor](bool on) {
                                       if (on)
                                           cursor.emplace();
                                       else
                                           cursor.reset();
                                   },
                                   [this] { updateData(false); }};
    const ToolOutcome outcome = run(services);
    // The controls are refreshed whatever the outcome, but the dialog closes with 0 only when the
    // tool reports Written; otherwise it stays open for another try.
    updateData(false);
    if (outcome == ToolOutcome::Written)
        endDialog(0);
}

CSubSamplerDlg::CSubSamplerDlg(const std::string& searchPath, CatalogueDocuments& documents,
                               QWidget* parent, pw::ui::MessageBoxes& messages,
                               ToolDialogServices services)
    : CatalogueToolDialog(searchPath, documents, parent, messages, std::move(services), 260, 214,
                          caption(kSubSamplerTemplate),
                          {kSubCatalogue, kSubFolder, kSubCompressed, kSubFullPath}) {
    addLabel(kStaticLabel, QStringLiteral("Sub-Sample Factor:"), {7, 10, 70, 9});
    addEdit(kFactor, {80, 8, 60, 13});
    addLabel(kPercentage, QStringLiteral("25 %"), {147, 10, 100, 9});
    addLabel(kStaticLabel, QStringLiteral("of the pixels are kept."), {147, 20, 100, 9});
    AddSharedControls(34, QStringLiteral("Destination Directory for Sub-Sampled Images"));
    onEditChange(kFactor, [this] { OnFactorChange(); });
    onCommand(kSubProcess, [this] {
        Process([this](CatalogueToolServices& services) {
            // The maker is chosen on each press. The default builds a FileProgressWindow titled
            // with the sub-sample progress string and owned by this dialog.
            const std::function<std::unique_ptr<SubSampleProgress>()> make =
                services_.makeSubSampleProgress ? services_.makeSubSampleProgress
                                                : [this]() -> std::unique_ptr<SubSampleProgress> {
                return std::make_unique<FileProgressWindow>(
                    std::string(pw::ui::loadString(kSubSampleProgressString)), this,
                    this->messages());
            };
            return SubSampleCatalogue(factor_, choices_, searchPath_, services, make, images_);
        });
    });
}

void CSubSamplerDlg::doDataExchange(pw::ui::DataExchange& dx) {
    // The factor is exchanged with kMinimumSubSampleFactor and kMaximumSubSampleFactor as its
    // bounds, before the shared fields.
    pw::ui::exchangeDouble(dx, kFactor, factor_, kMinimumSubSampleFactor, kMaximumSubSampleFactor);
    CatalogueToolDialog::doDataExchange(dx);
}

// Works from the raw edit text rather than factor_, so the label follows every keystroke without
// an updateData.
void CSubSamplerDlg::OnFactorChange() {
    setItemText(kPercentage,
                pw::ui::toQString(SubSamplePercentageText(pw::ui::toUtf8(itemText(kFactor)))));
}

CBitonalMergerDlg::CBitonalMergerDlg(const std::string& searchPath, CatalogueDocuments& documents,
                                     QWidget* parent, pw::ui::MessageBoxes& messages,
                                     ToolDialogServices services)
    : CatalogueToolDialog(searchPath, documents, parent, messages, std::move(services), 260, 214,
                          caption(kMergerTemplate),
                          {kMergeCatalogue, kMergeFolder, kMergeCompressed, kMergeFullPath}) {
    addLabel(kStaticLabel, QStringLiteral("Foreground Value:"), {7, 10, 70, 9});
    place(new pw::ui::ComboBox(this, false), kForeground, {80, 8, 120, 14});
    AddSharedControls(34, QStringLiteral("Destination Directory for Merged Images"));
    onCommand(kMergeProcess, [this] {
        Process([this](CatalogueToolServices& services) {
            // As in the sub-sampler, a supplied maker wins; otherwise a CMergeProgressDlg parented
            // to this dialog is built.
            const std::function<std::unique_ptr<MergeProgress>()> make =
                services_.makeMergeProgress ? services_.makeMergeProgress
                                            : [this]() -> std::unique_ptr<MergeProgress> {
                return std::make_unique<CMergeProgressDlg>(this, this->messages());
            };
            return MergeCatalogue(foreground_, choices_, searchPath_, services, make, images_);
        });
    });
}

bool CBitonalMergerDlg::onInitDialog() {
    // The items are added before the base onInitDialog runs, so they are present for whatever it
    // does. foreground_ starts at 1, which selects the second string added here.
    if (auto* combo = itemAs<pw::ui::ComboBox>(kForeground)) {
        combo->addString(pw::ui::qtString(kOffBitsString));
        combo->addString(pw::ui::qtString(kOnBitsString));
    }
    return CatalogueToolDialog::onInitDialog();
}

void CBitonalMergerDlg::doDataExchange(pw::ui::DataExchange& dx) {
    pw::ui::exchangeComboIndex(dx, kForeground, foreground_);
    CatalogueToolDialog::doDataExchange(dx);
}

// The fixed 260 x 150 layout stacks the image, partner, step and overall rows. ShowModeless comes
// last, so the window appears with every control already placed.
CMergeProgressDlg::CMergeProgressDlg(QWidget* parent, pw::ui::MessageBoxes& messages)
    : CBatchProgressDlg(parent, messages, 260, 150, caption(kMergeProgressTemplate)) {
    addLabel(kStaticLabel, QStringLiteral("Processing Image"), {7, 7, 246, 9});
    addLabel(kProgressImage, {}, {7, 17, 246, 9});
    addLabel(kStaticLabel, QStringLiteral("Merging with Image"), {7, 30, 246, 9});
    addLabel(kProgressPartner, {}, {7, 40, 246, 9});
    addLabel(kStaticLabel, QStringLiteral("Current Image"), {7, 54, 246, 9});
    addLabel(kProgressStep, {}, {7, 64, 246, 9});
    addProgressBar(kProgressStepBar, {7, 75, 246, 9});
    addLabel(kStaticLabel, QStringLiteral("Overall"), {7, 89, 246, 9});
    addLabel(kProgressOverall, {}, {7, 99, 246, 9});
    addProgressBar(kProgressOverallBar, {7, 110, 246, 9});
    AddCancelButton({105, 128, 50, 14});
    ShowModeless();
}

void CMergeProgressDlg::SetImageText(const std::string& text) {
    setItemText(kProgressImage, pw::ui::toQString(text));
}

void CMergeProgressDlg::SetPartnerText(const std::string& text) {
    setItemText(kProgressPartner, pw::ui::toQString(text));
}

void CMergeProgressDlg::SetStepText(const std::string& text) {
    setItemText(kProgressStep, pw::ui::toQString(text));
}

// The range is a count of steps; positions given to SetStepPos are read against it.
void CMergeProgressDlg::SetStepRange(int count) {
    SetBarRange(kProgressStepBar, count);
}

void CMergeProgressDlg::SetStepPos(int position) {
    SetBarPos(kProgressStepBar, position);
}

void CMergeProgressDlg::SetOverallText(const std::string& text) {
    setItemText(kProgressOverall, pw::ui::toQString(text));
}

// The range is a count of images; positions given to SetOverallPos are read against it.
void CMergeProgressDlg::SetOverallRange(int count) {
    SetBarRange(kProgressOverallBar, count);
}

void CMergeProgressDlg::SetOverallPos(int position) {
    SetBarPos(kProgressOverallBar, position);
}

// Both bases declare PumpMessages, so this override makes the MergeProgress call go to the batch
// dialog's pump.
bool CMergeProgressDlg::PumpMessages() {
    return CBatchProgressDlg::PumpMessages();
}

} // namespace raster
