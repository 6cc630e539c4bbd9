/*
 * Implements the catalogue editor page. The constructor lays out the controls in dialog units and
 * binds each command to a handler, and every handler acts on the current catalogue that
 * services_.documents holds. Each row of the reference list stores the address of its entry, so
 * any change that frees or reorders entries first clears or rebuilds the rows. UpdateControls then
 * enables the buttons from the selection, the row count and online mode, and rewrites the
 * selection text. doDataExchange ties the search path, selection text and mode radio to members,
 * so handlers call updateData(true) before reading them and updateData(false) after changing them.
 */
#include "catalogue_editor_page.h"

#include "add_ref_dialog.h"
#include "catalogue_tools.h"
#include "directory_dialog.h"
#include "history_combo_box.h"
#include "message_progress_dialog.h"
#include "properties_dialogs.h"
#include "recent_catalogues.h"
#include "reference_list_box.h"
#include "slow_work_progress.h"

#include "add_references.h"
#include "catalogue_documents.h"
#include "catalogue_paths.h"
#include "image_file_filter.h"
#include "path_names.h"
#include "plain_text.h"
#include "raster_catalogue.h"
#include "raster_image.h"

#include "busy_work.h"
#include "data_exchange.h"
#include "file_dialogs.h"
#include "message_boxes.h"
#include "qt_text.h"
#include "string_table.h"
#include "text_fill.h"
#include "wait_cursor.h"

#include <QMenu>

namespace raster {
namespace {

using namespace editor;
using pw::ui::Answer;
using pw::ui::Buttons;

constexpr int kTemplate = 130;
// Wider than the 325 units of the classic layout, so that every button's
// text fits at any scale.
constexpr int kWidthDlu = 345;
constexpr int kHeightDlu = 290;

constexpr int kSearchFolderTitleString = 110;
constexpr int kSdlFilterString = 116;
constexpr int kSaveBeforeOpenString = 119;
constexpr int kCannotOpenString = 120;
constexpr int kClearAllString = 123;
constexpr int kRemoveOneString = 125;
constexpr int kRemoveSeveralString = 126;
constexpr int kFileExistsString = 142;
constexpr int kSavedString = 143;
constexpr int kSelectionString = 149;
constexpr int kCheckingImagesString = 177;
constexpr int kSdlTitleString = 151;
constexpr int kCannotGoOnlineString = 185;
constexpr int kLeftOnlineString = 186;
constexpr int kAddingString = 192;
constexpr int kCannotSaveSdlString = 202;

// Enabled only while there is a catalogue.
constexpr int kCatalogueControls[] = {kAddToEnd,      kClearAll,      kInsert,     kRemove,
                                      kRefProperties, kImgProperties, kReferences, kRicProperties,
                                      kSubSample,     kMerge,         kCreateSdl,  kSaveRic};

std::string text(int id) {
    return std::string(pw::ui::loadString(id));
}

// The first argument that ends in ".ric", exactly so; empty when none does.
std::string catalogueArgument(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        // The name must be longer than four characters, so ".ric" alone is never taken. The match
        // is case-sensitive, so "X.RIC" is skipped.
        if (argument.size() > 4 && argument.ends_with(".ric")) {
            return argument;
        }
    }
    return {};
}

CRasterCatalogueEntry* entryOf(const CReferenceListBox& list, int row) {
    // The row value is the entry address that InsertRow stored, and it is valid only while that
    // entry lives. That is why rows are cleared before entries go.
    return reinterpret_cast<CRasterCatalogueEntry*>(list.itemValue(row));
}

} // namespace

CRasterCatalogueEditorDlg::CRasterCatalogueEditorDlg(pw::ui::MessageBoxes& messages,
                                                     EditorServices services)
    : PropertyPage(messages, kWidthDlu, kHeightDlu,
                   pw::ui::qtString(pw::ui::dialogCaptionString(kTemplate))),
      services_(std::move(services)) {
    // Geometry is in dialog units within the 345×290 page.
    addGroupBox(1214, QStringLiteral("Raster Image Catalog File"), {7, 5, 331, 45});
    history_ = place(new CHistoryComboBox(this), kHistory, {13, 15, 245, 14});
    addButton(kBrowse, QStringLiteral("&Browse..."), {265, 15, 68, 15},
              pw::ui::ButtonKind::Default);
    addRadio(kOffline, QStringLiteral("Offline Mode"), {13, 31, 55, 15}, pw::ui::RadioGroup::Start,
             pw::ui::RadioKind::PushLike);
    addRadio(kOnline, QStringLiteral("Online Mode"), {71, 31, 55, 15}, pw::ui::RadioGroup::Continue,
             pw::ui::RadioKind::PushLike);
    addButton(kNew, QStringLiteral("&New"), {265, 31, 68, 15});

    addGroupBox(1215, QStringLiteral("Raster Image File Search Path"), {7, 55, 331, 30});
    addEdit(kSearchPath, {13, 66, 245, 14});
    addButton(kSearchBrowse, QStringLiteral("Bro&wse..."), {265, 65, 68, 15});

    addGroupBox(1216,
                QStringLiteral("Raster Image Files Referenced by the Raster Image Catalog File"),
                {7, 89, 331, 165});
    references_ = place(new CReferenceListBox(this), kReferences, {13, 102, 245, 134});
    references_->SetEditor(this);
    const struct {
        int id;
        const char* text;
        int y;
    } listButtons[] = {
        {kAddToEnd, "Add to &End...", 102},
        {kInsert, "&Insert...", 118},
        {kRemove, "&Remove", 134},
        {kMoveUp, "Move &Up", 153},
        {kMoveDown, "Move &Down", 169},
        {kClearAll, "&Clear All", 188},
        {kRefProperties, "Ref &Properties...", 205},
        {kImgProperties, "Im&g Properties...", 221},
    };
    for (const auto& button : listButtons) {
        addButton(button.id, QString::fromLatin1(button.text), {265, button.y, 68, 15});
    }
    // Moving needs a contiguous selection, and there is none yet; UpdateControls decides from here
    // on.
    enableItem(kMoveUp, false);
    enableItem(kMoveDown, false);
    addLabel(kSelection, QStringLiteral("Entries selected:"), {14, 240, 240, 10});

    addEtchedFrame(1217, {7, 258, 331, 25});
    const struct {
        int id;
        const char* text;
        int x;
    } toolButtons[] = {{kSubSample, "&Sub-Sample...", 11},
                       {kMerge, "Bitonal &Merge...", 76},
                       {kCreateSdl, "Create SD&L...", 141},
                       {kSaveRic, "Sa&ve RIC...", 206},
                       {kRicProperties, "RIC Pr&operties...", 271}};
    for (const auto& button : toolButtons) {
        addButton(button.id, QString::fromLatin1(button.text), {button.x, 263, 63, 15});
    }

    onCommand(kBrowse, [this] {
        std::string path;
        // The catalogue is opened only when browsing returns true with a path.
        if (services_.documents.BrowseForCatalogue(path)) {
            OpenAndShow(path);
        }
    });
    onCommand(kNew, [this] { OnNew(); });
    onSelectionChange(kHistory, [this] { OnHistorySelection(); });
    onCommand(kOffline, [this] { OnModeChange(); });
    onCommand(kOnline, [this] { OnModeChange(); });
    onCommand(kSearchBrowse, [this] { OnAddSearchFolder(); });
    // What is typed into the search path is kept at once, so that showing
    // the fields never takes it back.
    onEditChange(kSearchPath, [this] { searchPath_ = pw::ui::toUtf8(itemText(kSearchPath)); });
    onSelectionChange(kReferences, [this] { UpdateControls(); });
    connect(references_, &pw::ui::ListBox::doubleClicked, this, [this] { OnEntryProperties(); });
    onCommand(kRefProperties, [this] { OnEntryProperties(); });
    onCommand(kAddToEnd, [this] { OnAddReferences(false); });
    onCommand(kInsert, [this] { OnAddReferences(true); });
    onCommand(kRemove, [this] { OnRemove(); });
    onCommand(kMoveUp, [this] { OnMoveUp(); });
    onCommand(kMoveDown, [this] { OnMoveDown(); });
    onCommand(kClearAll, [this] { OnClearAll(); });
    onCommand(kImgProperties, [this] { OnImageProperties(); });
    onCommand(kRicProperties, [this] { OnCatalogueProperties(); });
    onCommand(kSubSample, [this] { OnTool(false); });
    onCommand(kMerge, [this] { OnTool(true); });
    onCommand(kCreateSdl, [this] { OnCreateSdl(); });
    onCommand(kSaveRic, [this] { OnSave(); });
}

CRasterCatalogueEditorDlg::~CRasterCatalogueEditorDlg() = default;

bool CRasterCatalogueEditorDlg::isCatalogueModified() const {
    const CRasterCatalogue* catalogue = services_.documents.Current();
    return catalogue && catalogue->IsModified();
}

bool CRasterCatalogueEditorDlg::saveCatalogueAs() {
    // The history is refilled only after a successful save, so the box can name the file just
    // written.
    if (!services_.documents.SaveCatalogueAs()) {
        return false;
    }
    RefreshHistory();
    return true;
}

std::string CRasterCatalogueEditorDlg::SemicolonFolderText(const std::string& folder) {
    return "The folder " + folder +
           " cannot be added to the search path: its name holds a ';', which separates the "
           "folders of the search path.";
}

bool CRasterCatalogueEditorDlg::onInitDialog() {
    // Controls stay disabled until a catalogue exists. The first ".ric" argument, if any, is
    // opened at once.
    const bool shown = PropertyPage::onInitDialog();
    EnableCatalogueControls(false);
    const std::string path = catalogueArgument(services_.arguments);
    if (!path.empty()) {
        OpenAndShow(path);
    }
    return shown;
}

void CRasterCatalogueEditorDlg::doDataExchange(pw::ui::DataExchange& dx) {
    pw::ui::exchangeText(dx, kSearchPath, searchPath_);
    pw::ui::exchangeText(dx, kSelection, selectionText_);
    // The radio group starts at kOffline, so an onlineMode_ of 0 selects Offline; the handlers
    // rely on this when falling back after a failed check.
    pw::ui::exchangeRadio(dx, kOffline, onlineMode_);
}

void CRasterCatalogueEditorDlg::onShowWindow(bool shown) {
    // Each time the page is shown with a catalogue, the list, history and control states are
    // rebuilt from the current document.
    if (shown && services_.documents.Current()) {
        RefillList();
        RefreshHistory();
        EnableCatalogueControls(true);
        UpdateControls();
    }
}

void CRasterCatalogueEditorDlg::EnableCatalogueControls(bool enable) {
    for (int id : kCatalogueControls) {
        enableItem(id, enable);
    }
}

bool CRasterCatalogueEditorDlg::SelectionIsContiguous(const std::vector<int>& rows) const {
    // An empty selection is never contiguous.
    if (rows.empty()) {
        return false;
    }
    // Expects rows in ascending order: [3,4,5] is contiguous, [3,5] is not.
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i] - rows[i - 1] > 1) {
            return false;
        }
    }
    return true;
}

void CRasterCatalogueEditorDlg::UpdateControls() {
    const std::vector<int> selected = references_->getSelItems();
    const int s = static_cast<int>(selected.size());
    const int n = references_->getCount();
    const bool contiguous = SelectionIsContiguous(selected);
    // front() and back() are read only when the selection is contiguous, which implies it is not
    // empty.
    enableItem(kMoveUp, contiguous && selected.front() > 0);
    enableItem(kMoveDown, contiguous && selected.back() < n - 1);
    enableItem(kRemove, s > 0);
    enableItem(kInsert, s > 0);
    bool imageKnown = false;
    if (s == 1) {
        const CRasterCatalogueEntry* entry = entryOf(*references_, references_->getCaretIndex());
        // Image properties need exactly one row whose entry has a resolved full path, and online
        // mode as well.
        imageKnown = entry && !entry->GetFullPath().empty() && isOnline();
    }
    enableItem(kRefProperties, s == 1);
    enableItem(kImgProperties, imageKnown);
    enableItem(kSubSample, n > 0 && isOnline());
    enableItem(kMerge, n > 0 && isOnline());
    enableItem(kCreateSdl, n > 0);
    enableItem(kSaveRic, n > 0);
    // Fills the selection text with the selected and total counts, then pushes it to the label.
    selectionText_ = pw::ui::formatString(kSelectionString, {std::to_string(s), std::to_string(n)});
    updateData(false);
}

void CRasterCatalogueEditorDlg::InsertRow(int index, const void* entry, const std::string& row) {
    // insertString returns the index it actually used (-1 appends), so the entry address goes on
    // that row.
    const int at = references_->insertString(index, pw::ui::toQString(row));
    references_->setItemValue(at, reinterpret_cast<quintptr>(entry));
}

void CRasterCatalogueEditorDlg::RefillList() {
    // Drawn once at the end, however many rows there are.
    references_->setUpdatesEnabled(false);
    references_->resetContent();
    if (const CRasterCatalogue* catalogue = services_.documents.Current()) {
        for (int i = 0; i < catalogue->GetCount(); ++i) {
            const CRasterCatalogueEntry* entry = catalogue->GetAt(i);
            InsertRow(-1, entry, entry->GetStoredPath());
        }
    }
    references_->setUpdatesEnabled(true);
    UpdateControls();
}

void CRasterCatalogueEditorDlg::RefreshHistory() {
    history_->resetContent();
    const RecentCatalogues& recent = services_.documents.Recent();
    for (int i = 0; i < recent.GetSize(); ++i) {
        history_->addString(pw::ui::toQString(recent.GetRecentAt(i)));
    }
    const CRasterCatalogue* catalogue = services_.documents.Current();
    int match = -1;
    // Selects the first history item that NameOneFile says is the current catalogue's file, which
    // is a file comparison rather than a text one. -1 clears the selection when nothing matches or
    // there is no catalogue.
    for (int i = 0; catalogue && i < history_->getCount() && match < 0; ++i) {
        if (NameOneFile(pw::ui::toUtf8(history_->getLBText(i)), catalogue->GetPath())) {
            match = i;
        }
    }
    history_->setCurSel(match);
}

void CRasterCatalogueEditorDlg::OpenAndShow(const std::string& path) {
    // Reads the search path and mode first, since verifying the new catalogue uses both.
    updateData(true);
    // The box names the catalogue whose entries the list shows: the open
    // one until it has gone, then the new one over an empty list until its
    // entries show.
    RefreshHistory();
    const pw::ui::WaitCursor wait;
    services_.documents.OpenCatalogue(path);
    // The rows may point at entries that went with the old catalogue.
    references_->resetContent();
    EnableCatalogueControls(false);
    RefreshHistory();
    repaintNow();
    // In online mode the new catalogue's images are checked. If the check fails, the page falls
    // back to offline and tells the user.
    if (isOnline() && !VerifyShowingProgress()) {
        onlineMode_ = 0;
        updateData(false);
        messages().ask(this, kLeftOnlineString);
    }
    RefillList();
    // Controls are enabled only if opening left a current catalogue.
    EnableCatalogueControls(services_.documents.Current() != nullptr);
    UpdateControls();
}

bool CRasterCatalogueEditorDlg::VerifyShowingProgress() {
    const CRasterCatalogue* catalogue = services_.documents.Current();
    // The progress range is the entry count, and the callback reports how many images have been
    // checked so far.
    SlowWorkProgress progress(catalogue ? catalogue->GetCount() : 0, text(kCheckingImagesString),
                              this, messages());
    return services_.documents.VerifyCatalogue(
        searchPath_, [&progress](int checked) { progress.SetPos(checked); });
}

void CRasterCatalogueEditorDlg::OnHistorySelection() {
    // Counted as a command: a close of the window meanwhile waits for the
    // end of the opening.
    const pw::ui::RunningCommand running;
    const int index = history_->getCurSel();
    // -1 means no item is selected.
    if (index < 0) {
        return;
    }
    const std::string chosen = pw::ui::toUtf8(history_->getLBText(index));
    const CRasterCatalogue* catalogue = services_.documents.Current();
    // Choosing the catalogue that is already open reopens nothing.
    if (catalogue && NameOneFile(catalogue->GetPath(), chosen)) {
        return;
    }
    OpenAndShow(chosen);
}

void CRasterCatalogueEditorDlg::OnModeChange() {
    updateData(true);
    // Checking every image of a large catalogue takes a while.
    const pw::ui::WaitCursor wait;
    // Only a switch to online runs the check; a switch to offline just updates the controls.
    if (isOnline() && !VerifyShowingProgress()) {
        onlineMode_ = 0;
        updateData(false);
        messages().ask(this, kCannotGoOnlineString);
    }
    UpdateControls();
}

void CRasterCatalogueEditorDlg::OnNew() {
    CatalogueDocuments& documents = services_.documents;
    if (documents.Current() && documents.Current()->IsModified()) {
        // Yes saves, and stops if the save does not happen; No discards the changes. Cancel, or
        // any other answer, keeps the current catalogue.
        const Answer answer = messages().ask(this, kSaveBeforeOpenString, Buttons::YesNoCancel);
        if (answer == Answer::Yes) {
            if (!documents.SaveCatalogueAs()) {
                return;
            }
        } else if (answer != Answer::No) {
            return;
        }
    }
    // The rows point at the entries about to go.
    references_->resetContent();
    documents.NewCatalogue();
    // A new catalogue starts with an empty search path.
    searchPath_.clear();
    EnableCatalogueControls(true);
    RefillList();
    RefreshHistory();
}

void CRasterCatalogueEditorDlg::OnAddSearchFolder() {
    CDirectoryDialog dialog(text(kSearchFolderTitleString), true, services_.folders);
    if (dialog.DoModal() != pw::ui::kIdOk) {
        return;
    }
    updateData(true);
    const std::string folder = dialog.GetDirectory();
    // A folder holding ';' would split into two search-path folders, so it is refused with a
    // message.
    if (folder.find(';') != std::string::npos) {
        pw::ui::MessageRequest request;
        request.owner = this;
        request.text = SemicolonFolderText(folder);
        messages().show(request);
        return;
    }
    // Trailing blanks are trimmed and ';' is added only when needed. With folder "b", a path of
    // "a; " becomes "a;b", "a" becomes "a;b", and an empty path becomes "b".
    while (!searchPath_.empty() && catalogue::IsBlank(searchPath_.back())) {
        searchPath_.pop_back();
    }
    if (!searchPath_.empty() && searchPath_.back() != ';') {
        searchPath_ += ';';
    }
    searchPath_ += folder;
    updateData(false);
}

void CRasterCatalogueEditorDlg::OnAddReferences(bool insert) {
    // The selection is read before the dialog can change focus or rows.
    const std::vector<int> selected = references_->getSelItems();
    // The formats the loaded readers open, not a fixed list.
    CAddRefDialog dialog(true, ReadableImageFilter(), entryStyle_, this, services_.files);
    // Anything but OK changes nothing, not even the style offered next time.
    if (dialog.DoModal() != pw::ui::kIdOk) {
        return;
    }
    // The chosen style is kept even when there is no catalogue to add to.
    entryStyle_ = dialog.entryStyle();
    if (!services_.documents.Current()) {
        return;
    }
    repaintNow();
    const std::vector<std::string>& paths = dialog.GetPathNames();
    const pw::ui::WaitCursor wait;
    {
        // The progress dialog lives in this inner scope, so it closes before RefillList redraws
        // the list.
        CMessageProgressDlg progress(0, static_cast<int>(paths.size()),
                                     text(pw::ui::kProductNameString), text(kAddingString), this,
                                     messages());
        // Insert places the new entries at the first selected row; otherwise -1 is passed.
        const int insertIndex = insert && !selected.empty() ? selected.front() : -1;
        AddReferences(services_.documents, paths, entryStyle_, insertIndex, this,
                      [&progress](int added) { progress.SetPos(added); });
    }
    RefillList();
}

void CRasterCatalogueEditorDlg::OnRemove() {
    CRasterCatalogue* catalogue = services_.documents.Current();
    const std::vector<int> selected = references_->getSelItems();
    const int s = static_cast<int>(selected.size());
    if (!catalogue || s == 0) {
        return;
    }
    const Answer answer =
        s < 2 ? messages().ask(this, kRemoveOneString, Buttons::YesNo)
              : messages().ask(this, kRemoveSeveralString, {std::to_string(s)}, Buttons::YesNo);
    if (answer != Answer::Yes) {
        return;
    }
    // The catalogue is marked modified before any entry goes.
    catalogue->SetModified(true);
    int removed = 0;
    // With rows in ascending order, each removal shifts the later rows up by one. A selection of
    // 2, 5 and 6 removes indices 2, 4 and 4.
    for (int row : selected) {
        catalogue->RemoveEntry(row - removed);
        ++removed;
    }
    RefillList();
}

void CRasterCatalogueEditorDlg::OnMoveDown() {
    CRasterCatalogue* catalogue = services_.documents.Current();
    const std::vector<int> selected = references_->getSelItems();
    if (!catalogue || !SelectionIsContiguous(selected) ||
        selected.back() >= references_->getCount() - 1) {
        return;
    }
    // The entry just below the block moves above it. For block 2..4, entry 5 goes to index 2 and
    // the block becomes 3..5. The list row moves the same way, so the list is not rebuilt.
    const int first = selected.front();
    const int last = selected.back();
    catalogue->SetModified(true);
    auto entry = catalogue->TakeAt(last + 1);
    const CRasterCatalogueEntry* moved = entry.get();
    catalogue->InsertAt(first, std::move(entry));
    references_->deleteString(last + 1);
    InsertRow(first, moved, moved->GetStoredPath());
    // The caret ends on the block's new last row, last+1.
    references_->setCaretIndex(last + 2);
    references_->setCaretIndex(last + 1);
    UpdateControls();
}

void CRasterCatalogueEditorDlg::OnMoveUp() {
    CRasterCatalogue* catalogue = services_.documents.Current();
    const std::vector<int> selected = references_->getSelItems();
    if (!catalogue || !SelectionIsContiguous(selected) || selected.front() <= 0) {
        return;
    }
    const int first = selected.front();
    const int last = selected.back();
    catalogue->SetModified(true);
    // The entry above the block is taken out first, so inserting it at last puts it just after the
    // block. For block 3..5, entry 2 goes to index 5 and the block becomes 2..4.
    auto entry = catalogue->TakeAt(first - 1);
    const CRasterCatalogueEntry* moved = entry.get();
    catalogue->InsertAt(last, std::move(entry));
    references_->deleteString(first - 1);
    InsertRow(last, moved, moved->GetStoredPath());
    // The caret ends on the block's new first row, first-1.
    references_->setCaretIndex(first - 2);
    references_->setCaretIndex(first - 1);
    UpdateControls();
}

void CRasterCatalogueEditorDlg::OnClearAll() {
    CRasterCatalogue* catalogue = services_.documents.Current();
    if (!catalogue || messages().ask(this, kClearAllString, Buttons::YesNo) != Answer::Yes) {
        return;
    }
    // Rows are cleared before Clear frees the entries they point at.
    references_->resetContent();
    catalogue->Clear();
    catalogue->SetModified(true);
    UpdateControls();
}

void CRasterCatalogueEditorDlg::OnEntryProperties() {
    const CRasterCatalogueEntry* entry = entryOf(*references_, references_->getCaretIndex());
    // With no entry behind the caret row, no dialog opens.
    if (!entry) {
        return;
    }
    CEntryPropertiesDlg dialog(this, messages(), services_.tools);
    dialog.Set(entry->GetBox(), entry->GetStoredPath(), entry->GetFullPath());
    dialog.doModal();
}

void CRasterCatalogueEditorDlg::OnImageProperties() {
    const CRasterCatalogueEntry* entry = entryOf(*references_, references_->getCaretIndex());
    if (!entry || entry->GetFullPath().empty()) {
        return;
    }
    const std::string path = entry->GetFullPath();
    CRasterImage image;
    // An image that cannot be opened is reported with its path, and no properties show.
    if (!image.OpenImage(path)) {
        messages().ask(this, kCannotOpenString, {path});
        return;
    }
    services_.tools.ImageProperties(image, {path}, true, this);
}

void CRasterCatalogueEditorDlg::OnCatalogueProperties() {
    CCataloguePropertiesDlg dialog(services_.documents.Current(), this, messages());
    dialog.doModal();
}

void CRasterCatalogueEditorDlg::OnTool(bool merge) {
    // The search path is read before the tool runs on the documents. The history is refilled
    // afterwards, so it reflects any catalogue the tool left current.
    updateData(true);
    if (merge) {
        services_.tools.BitonalMerge(this, services_.documents, searchPath_);
    } else {
        services_.tools.SubSample(this, services_.documents, searchPath_);
    }
    RefreshHistory();
}

void CRasterCatalogueEditorDlg::OnCreateSdl() {
    const CRasterCatalogue* catalogue = services_.documents.Current();
    if (!catalogue) {
        return;
    }
    pw::ui::FileDialogRequest request;
    request.open = false;
    request.filter = text(kSdlFilterString);
    request.defaultSuffix = "*.sdl";
    // The file name offered is the catalogue's path with its extension changed to ".sdl".
    request.initialName = catalogue::WithExtension(catalogue->GetPath(), ".sdl");
    request.title = text(kSdlTitleString);
    const pw::ui::FileDialogResult chosen = services_.files.run(request);
    // A cancelled dialog or an empty path writes nothing.
    if (!chosen.accepted || chosen.paths.empty() || chosen.paths.front().empty()) {
        return;
    }
    const std::string& path = chosen.paths.front();
    // An existing file is overwritten only after the user answers Yes.
    if (catalogue::PathExists(path) &&
        messages().ask(this, kFileExistsString, {path}, Buttons::YesNo) != Answer::Yes) {
        return;
    }
    if (catalogue->WriteSdl(path)) {
        messages().ask(this, kSavedString, Buttons::Ok, pw::ui::Icon::Information);
    } else {
        messages().ask(this, kCannotSaveSdlString, {path});
    }
}

void CRasterCatalogueEditorDlg::OnSave() {
    // Always asks for a file, even when the catalogue already has a path.
    saveCatalogueAs();
}

void CRasterCatalogueEditorDlg::ShowContextMenu(int x, int y) {
    const std::vector<int> selected = references_->getSelItems();
    if (selected.empty()) {
        return;
    }
    const bool contiguous = SelectionIsContiguous(selected);
    const int n = references_->getCount();
    QMenu menu(this);
    const auto add = [&menu](const char* label, int command, bool enabled) {
        QAction* action = menu.addAction(QString::fromLatin1(label));
        action->setData(command);
        action->setEnabled(enabled);
    };
    // The menu follows the same rules as the buttons. Remove is always enabled, since the
    // selection is not empty here.
    add("Move &Up", kMenuMoveUp, contiguous && selected.front() > 0);
    add("Move &Down", kMenuMoveDown, contiguous && selected.back() < n - 1);
    menu.addSeparator();
    add("&Remove", kMenuRemove, true);
    menu.addSeparator();
    add("&Properties", kMenuProperties, selected.size() == 1);
    // x and y are viewport coordinates of the list, mapped to global ones for the menu.
    switch (TrackMenu(menu, references_->viewport()->mapToGlobal(QPoint(x, y)))) {
    case kMenuMoveUp:
        OnMoveUp();
        break;
    case kMenuMoveDown:
        OnMoveDown();
        break;
    case kMenuRemove:
        OnRemove();
        break;
    case kMenuProperties:
        OnEntryProperties();
        break;
    default:
        break;
    }
}

int CRasterCatalogueEditorDlg::TrackMenu(QMenu& menu, const QPoint& globalPosition) {
    const QAction* chosen = menu.exec(globalPosition);
    // A dismissed menu returns 0, which no case handles.
    return chosen ? chosen->data().toInt() : 0;
}

} // namespace raster
