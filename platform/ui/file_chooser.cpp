/*
 * Runs a file-choosing dialog over raw path bytes. The constructor lays out the folder line, entry
 * list, name edit, type box and buttons and wires their signals. browse() reads a folder into
 * listing_, and showEntries() passes each entry through offers() into the list and, via
 * completeIn(), into the name completer. Selecting files writes their names into the name edit and
 * remembers that text, so accept() can tell a selection from typed names. accept() then browses,
 * filters, or checks the names in confirmChoice() and stores them in chosen_ before closing.
 */
#include "file_chooser.h"

#include "completion_pass_through.h"
#include "folder_entry_view.h"
#include "folder_listing.h"
#include "message_boxes.h"
#include "qt_text.h"
#include "text_fill.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace pw::ui {
namespace {

constexpr const char* kNotFoundText = "%1\nFile not found.\nCheck the file name and try again.";
constexpr const char* kReplaceText = "%1 already exists.\nDo you want to replace it?";
constexpr const char* kCannotMakeText = "Unable to create the folder %1.\n%2";
constexpr const char* kCannotRenameText = "Unable to rename %1 to %2.\n%3";
constexpr const char* kNewFolderName = "New Folder";

// Doubles the buffer while getcwd reports ERANGE (4096, then 8192, then 16384 bytes); any other
// failure gives "/".
std::string workingFolder() {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The names typed into the file-name edit: each double-quoted one when the
// text starts with a quote, else the whole text.
std::vector<std::string> typedNames(const std::string& text) {
    // Leading blanks are skipped only to look for a quote; without one the untouched text, blanks
    // included, is the single name, so "  x" stays "  x".
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos || text[start] != '"') {
        return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
    }
    std::vector<std::string> names;
    // Walks quote pairs: `"a b" "c"` gives "a b" and "c"; an unclosed last quote ends the scan, so
    // `"a" "b` gives only "a".
    for (size_t open = start; open != std::string::npos;) {
        const size_t close = text.find('"', open + 1);
        if (close == std::string::npos) {
            break;
        }
        // Empty quotes ("") add no name.
        if (close > open + 1) {
            names.push_back(text.substr(open + 1, close - open - 1));
        }
        open = text.find('"', close + 1);
    }
    return names;
}

// Cuts at the last '/': "/a/b" gives "/a", while "/a" and a name with no '/' both give "/".
std::string parentOf(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// Looks for '.' only after the last '/', so "/x.d/file" has none; with no '/' at all, npos + 1
// wraps to 0 and the whole name is searched.
bool hasExtension(const std::string& path) {
    return path.find('.', path.find_last_of('/') + 1) != std::string::npos;
}

// Any existing entry counts, whether file or folder.
bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

} // namespace

FileChooser::FileChooser(Mode mode, MessageBoxes& messages, QWidget* owner)
    : QDialog(owner), mode_(mode), messages_(messages), grid_(new QGridLayout(this)),
      lookIn_(new QLineEdit(this)), newFolder_(new QToolButton(this)),
      entries_(new FolderEntryView(this)),
      fileNameLabel_(new QLabel(QStringLiteral("File &name:"), this)),
      fileName_(new QLineEdit(this)), completions_(new QStringListModel(this)),
      types_(new QComboBox(this)),
      showHidden_(new QCheckBox(QStringLiteral("Show &hidden files"), this)),
      accept_(new QPushButton(
          mode == Mode::Save ? QStringLiteral("&Save") : QStringLiteral("&Open"), this)),
      reject_(new QPushButton(QStringLiteral("Cancel"), this)) {
    setWindowTitle(mode == Mode::Save ? QStringLiteral("Save As") : QStringLiteral("Open"));
    lookIn_->setObjectName(QStringLiteral("lookInEdit"));
    entries_->setObjectName(QStringLiteral("entryList"));
    fileName_->setObjectName(QStringLiteral("fileNameEdit"));
    types_->setObjectName(QStringLiteral("fileTypeCombo"));
    showHidden_->setObjectName(QStringLiteral("hiddenFilesCheck"));
    newFolder_->setObjectName(QStringLiteral("newFolderButton"));
    fileNameLabel_->setBuddy(fileName_);
    // Only OpenMany allows several selected rows; the other modes give selectionChanged() at most
    // one file.
    entries_->setSelectionMode(mode == Mode::OpenMany ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::SingleSelection);
    auto* up = new QToolButton(this);
    up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    up->setToolTip(QStringLiteral("Up One Level (Alt+Up)"));
    newFolder_->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    newFolder_->setText(QStringLiteral("New Folder"));
    newFolder_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newFolder_->setVisible(mode == Mode::Save || mode == Mode::Folder);
    auto* completer = new QCompleter(completions_, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    fileName_->setCompleter(completer);
    passWindowInputThrough(*completer, *this);
    // Added to the dialog with the default window shortcut context, so Ctrl+H and Alt+Up work
    // whichever child has the focus.
    auto* toggleHidden = new QAction(this);
    toggleHidden->setShortcut(Qt::CTRL | Qt::Key_H);
    addAction(toggleHidden);
    auto* upOneLevel = new QAction(this);
    upOneLevel->setShortcut(Qt::ALT | Qt::Key_Up);
    addAction(upOneLevel);
    accept_->setDefault(true);

    // Rows: 0 folder line, 1 the entry list (the only stretching row), 2 name and accept, 3 types
    // and cancel, 4 hidden box; addPanel() appends below.
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(lookIn_, 1);
    folderRow->addWidget(up);
    folderRow->addWidget(newFolder_);
    grid_->addWidget(new QLabel(QStringLiteral("Look in:"), this), 0, 0);
    grid_->addLayout(folderRow, 0, 1, 1, 2);
    grid_->addWidget(entries_, 1, 0, 1, 3);
    grid_->setRowStretch(1, 1);
    grid_->addWidget(fileNameLabel_, 2, 0);
    grid_->addWidget(fileName_, 2, 1);
    grid_->addWidget(accept_, 2, 2);
    grid_->addWidget(new QLabel(QStringLiteral("Files of type:"), this), 3, 0);
    grid_->addWidget(types_, 3, 1);
    grid_->addWidget(reject_, 3, 2);
    grid_->addWidget(showHidden_, 4, 1);
    grid_->setColumnStretch(1, 1);
    resize(720, 520);

    connect(up, &QToolButton::clicked, this, [this] { browseParent(); });
    connect(newFolder_, &QToolButton::clicked, this, [this] { makeFolder(); });
    connect(accept_, &QPushButton::clicked, this, &FileChooser::accept);
    connect(reject_, &QPushButton::clicked, this, &FileChooser::reject);
    connect(entries_, &QTreeWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    connect(entries_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { doubleClicked(item); });
    connect(entries_, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { renamed(item); });
    entries_->setKeyActions([this] { returnInList(); }, [this] { browseParent(); });
    // Folders have no size.
    entries_->setColumnHidden(1, mode == Mode::Folder);
    // Choosing a type drops a typed pattern, so offers() goes back to the combo's filter.
    connect(types_, &QComboBox::currentIndexChanged, this, [this] {
        typedFilter_.reset();
        showEntries();
    });
    connect(showHidden_, &QCheckBox::toggled, this, [this] { showEntries(); });
    connect(fileName_, &QLineEdit::textEdited, this,
            [this](const QString& text) { nameEdited(text); });
    connect(toggleHidden, &QAction::triggered, showHidden_, &QCheckBox::toggle);
    connect(upOneLevel, &QAction::triggered, this, [this] { browseParent(); });
    // The working folder is set but not read; showEvent() or the first showEntries() lists it.
    folder_ = workingFolder();
    lookIn_->setText(toQString(folder_));
    fileName_->setFocus();
}

void FileChooser::setNameFilters(std::vector<NameFilter> filters) {
    filters_ = std::move(filters);
    // Blocked so refilling the combo does not relist once per item; the list is refreshed once at
    // the end.
    const QSignalBlocker quiet(types_);
    types_->clear();
    for (const NameFilter& filter : filters_) {
        types_->addItem(toQString(filter.description));
    }
    // No filters leave index -1, which offers() treats as no filter.
    types_->setCurrentIndex(filters_.empty() ? -1 : 0);
    typedFilter_.reset();
    showEntries();
}

int FileChooser::nameFilterCount() const {
    return static_cast<int>(filters_.size());
}

void FileChooser::selectNameFilter(int index) {
    types_->setCurrentIndex(index);
}

void FileChooser::setLabels(const QString& fileName, const QString& accept, const QString& reject) {
    fileNameLabel_->setText(fileName);
    accept_->setText(accept);
    reject_->setText(reject);
}

bool FileChooser::browse(const std::string& folder) {
    // A relative folder is taken inside the current one, or inside "/" before any folder is set.
    const std::string path = pathInFolder(folder_.empty() ? "/" : folder_, withHomeFolder(folder));
    if (!isFolder(path)) {
        // A failed browse puts the current folder back into the folder line, replacing whatever
        // was typed there.
        lookIn_->setText(toQString(folder_));
        return false;
    }
    folder_ = path;
    // Re-read even for the same folder, which is how makeFolder() and renamed() refresh the list.
    listing_ = listFolder(folder_);
    listed_ = true;
    lookIn_->setText(toQString(folder_));
    showEntries();
    browsingChanged();
    return true;
}

void FileChooser::browseParent() {
    browse(parentOf(folder_));
}

std::vector<std::string> FileChooser::offeredNames() const {
    std::vector<std::string> names;
    for (int row = 0; row < entries_->topLevelItemCount(); ++row) {
        names.push_back(FolderEntryView::nameOf(*entries_->topLevelItem(row)));
    }
    return names;
}

void FileChooser::setFileName(const std::string& name) {
    fileName_->setText(toQString(name));
}

QAbstractItemView* FileChooser::entryList() const {
    return entries_;
}

void FileChooser::addPanel(QWidget* panel) {
    // rowCount() is the next free row, so each panel goes below the last, across all columns.
    grid_->addWidget(panel, grid_->rowCount(), 0, 1, grid_->columnCount());
}

void FileChooser::showEvent(QShowEvent* event) {
    // Lists the folder on first show when no browse() has read it yet.
    if (!listed_) {
        showEntries();
    }
    QDialog::showEvent(event);
}

bool FileChooser::offers(const FolderEntry& entry) const {
    // Hidden entries go first; folders then always pass so they can be browsed. Files pass only
    // outside Folder mode, by the typed pattern if any, else the chosen type, else (no valid
    // index) unfiltered.
    if (entry.hidden && !showHidden_->isChecked()) {
        return false;
    }
    if (entry.folder) {
        return true;
    }
    const int type = types_->currentIndex();
    const NameFilter* filter = typedFilter_ ? &*typedFilter_
                               : type >= 0 && type < nameFilterCount()
                                   ? &filters_[static_cast<size_t>(type)]
                                   : nullptr;
    return mode_ != Mode::Folder && (!filter || matchesFilter(entry.name, *filter));
}

void FileChooser::showEntries() {
    if (!listed_) {
        listing_ = listFolder(folder_);
        listed_ = true;
    }
    std::vector<const FolderEntry*> shown;
    for (const FolderEntry& entry : listing_) {
        if (offers(entry)) {
            shown.push_back(&entry);
        }
    }
    entries_->showEntries(shown);
    // Resets completions to the shown folder, clearing completionFolder_ as well.
    completeIn({});
}

// The completions of a typed name: the entries offered in the folder that
// the text names before its last '/', or in the folder shown.
void FileChooser::completeIn(const std::string& typedFolder) {
    // Remembered so nameEdited() relists only when the folder part of the typed text changes.
    completionFolder_ = typedFolder;
    const std::vector<FolderEntry> other =
        typedFolder.empty() ? std::vector<FolderEntry>{}
                            : listFolder(pathInFolder(folder_, withHomeFolder(typedFolder)));
    QStringList names;
    for (const FolderEntry& entry : typedFolder.empty() ? listing_ : other) {
        if (offers(entry)) {
            // Completions keep the typed prefix, so "sub/a" completes to "sub/abc", not "abc".
            names.push_back(toQString(typedFolder + entry.name));
        }
    }
    completions_->setStringList(names);
}

void FileChooser::nameEdited(const QString& text) {
    const std::string typed = toUtf8(text);
    const size_t slash = typed.find_last_of('/');
    // The folder part keeps its trailing '/': "docs/re" gives "docs/", while "re" gives "" and
    // completes from the shown folder.
    const std::string typedFolder = slash == std::string::npos ? "" : typed.substr(0, slash + 1);
    if (typedFolder != completionFolder_) {
        completeIn(typedFolder);
    }
}

std::vector<std::string> FileChooser::selectedNames(bool folders) const {
    std::vector<std::string> names;
    for (int row = 0; row < entries_->topLevelItemCount(); ++row) {
        const QTreeWidgetItem& item = *entries_->topLevelItem(row);
        if (item.isSelected() && FolderEntryView::isFolderItem(item) == folders) {
            names.push_back(FolderEntryView::nameOf(item));
        }
    }
    return names;
}

void FileChooser::selectionChanged() {
    // Folder mode leaves the name edit alone. Several files are quoted and space-separated, as in
    // `"a" "b"`, the form typedNames() splits back.
    if (mode_ != Mode::Folder) {
        std::vector<std::string> files = selectedNames(false);
        if (files.size() == 1) {
            setFileName(files.front());
        } else if (files.size() > 1) {
            std::string text;
            for (const std::string& name : files) {
                text += (text.empty() ? "\"" : " \"") + name + "\"";
            }
            setFileName(text);
        }
        // Remembered only when files are selected, so selecting just folders or clearing the
        // selection keeps the last file selection; showsSelection() compares against this text.
        if (!files.empty()) {
            selectionText_ = fileName_->text();
            selectionNames_ = std::move(files);
        }
    }
    browsingChanged();
}

// The folder with the focus is browsed into when it is selected, or when
// nothing is (the focus alone marks it, as after tabbing into the list).
void FileChooser::returnInList() {
    const QTreeWidgetItem* item = entries_->currentItem();
    if (item && FolderEntryView::isFolderItem(*item) &&
        (item->isSelected() || entries_->selectedItems().isEmpty())) {
        browse(pathInFolder(folder_, FolderEntryView::nameOf(*item)));
        return;
    }
    // Anything else makes Return act as the accept button.
    accept();
}

void FileChooser::doubleClicked(QTreeWidgetItem* item) {
    if (!item) {
        return;
    }
    if (FolderEntryView::isFolderItem(*item)) {
        browse(pathInFolder(folder_, FolderEntryView::nameOf(*item)));
        return;
    }
    // Makes the clicked file the only selection; when that changes the selection,
    // selectionChanged() writes its name into the edit for accept().
    entries_->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
    accept();
}

void FileChooser::selectEntry(const std::string& name) {
    if (QTreeWidgetItem* item = entries_->itemNamed(name)) {
        entries_->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect);
        entries_->scrollToItem(item);
    }
}

// A new folder in the browsed one, named in place like any desktop's.
void FileChooser::makeFolder() {
    std::string name = kNewFolderName;
    // Takes the first free name: "New Folder", then "New Folder (2)", "New Folder (3)" and so on.
    for (int n = 2; exists(pathInFolder(folder_, name)); ++n) {
        name = std::string(kNewFolderName) + " (" + std::to_string(n) + ")";
    }
    const std::string path = pathInFolder(folder_, name);
    // The 0777 mode is narrowed by the process umask.
    if (::mkdir(path.c_str(), 0777) != 0) {
        messages_.show({this, 0, fillPlaceholders(kCannotMakeText, {path, std::strerror(errno)})});
        return;
    }
    // Re-lists so the new folder is a row that can be selected and edited.
    browse(folder_);
    selectEntry(name);
    if (QTreeWidgetItem* item = entries_->itemNamed(name)) {
        // Blocks the list's signals while the flags change, so that change does not reach
        // renamed(); the commit of the in-place edit comes later, unblocked.
        const QSignalBlocker quiet(entries_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        entries_->setFocus();
        entries_->editItem(item, 0);
    }
}

void FileChooser::renamed(QTreeWidgetItem* item) {
    const std::string from = FolderEntryView::nameOf(*item);
    const std::string to = toUtf8(item->text(0));
    std::string shown = from;
    // An empty name, an unchanged one or one holding '/' is not attempted; the list is still
    // re-read and the old name reselected.
    if (!to.empty() && to != from && to.find('/') == std::string::npos) {
        const std::string fromPath = pathInFolder(folder_, from);
        const std::string toPath = pathInFolder(folder_, to);
        // rename() would replace an empty folder of that name.
        const int error = exists(toPath)                                       ? EEXIST
                          : std::rename(fromPath.c_str(), toPath.c_str()) == 0 ? 0
                                                                               : errno;
        if (error == 0) {
            shown = to;
        } else {
            messages_.show(
                {this, 0, fillPlaceholders(kCannotRenameText, {from, to, std::strerror(error)})});
        }
    }
    // The row being edited goes with the listing: after the edit has ended.
    QMetaObject::invokeMethod(
        this,
        [this, shown] {
            browse(folder_);
            selectEntry(shown);
        },
        Qt::QueuedConnection);
}

bool FileChooser::browseTypedFolder() {
    // Acts only while the folder line has the focus, so Return there never goes on to accept
    // names; a bad path just restores the current folder.
    if (!lookIn_->hasFocus()) {
        return false;
    }
    browse(toUtf8(lookIn_->text()));
    return true;
}

bool FileChooser::showsSelection() const {
    // An empty remembered text never matches, so before any file selection the edit always counts
    // as typed.
    return !selectionText_.isEmpty() && fileName_->text() == selectionText_;
}

std::vector<std::string> FileChooser::namesToAccept() const {
    // Selected names are used as listed, with no quote splitting or withHomeFolder(); typed text
    // goes through both.
    if (showsSelection()) {
        return selectionNames_;
    }
    std::vector<std::string> names = typedNames(toUtf8(fileName_->text()));
    for (std::string& name : names) {
        name = withHomeFolder(name);
    }
    return names;
}

// One typed name that is a folder is browsed into; a pattern (in a folder
// or not) filters the list. True when it was either.
bool FileChooser::browseOrFilter(const std::string& name) {
    const std::string path = pathInFolder(folder_, name);
    // A typed folder is browsed into and the edit emptied, so the dialog stays open.
    if (isFolder(path)) {
        browse(path);
        fileName_->clear();
        return true;
    }
    // An existing entry, or a name with no '*' or '?', is left for accept() to take as a file.
    if (exists(path) || !isPattern(name)) {
        return false;
    }
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos && !browse(name.substr(0, slash + 1))) {
        messages_.show({this, 0, fillPlaceholders(kNotFoundText, {name})});
        return true;
    }
    // The pattern part ("*.txt" above) becomes the filter and stays in the edit; choosing a type
    // later drops it.
    const std::string patterns = slash == std::string::npos ? name : name.substr(slash + 1);
    typedFilter_ = patternFilter(patterns);
    showEntries();
    setFileName(patterns);
    return true;
}

void FileChooser::accept() {
    if (browseTypedFolder()) {
        return;
    }
    // Decides both whether a single name may browse or filter and whether confirmChoice() may add
    // the default suffix when opening.
    const bool typed = !showsSelection();
    const std::vector<std::string> names = namesToAccept();
    if (names.empty()) {
        return;
    }
    // A selected file is never browsed into or used as a pattern, even if its name holds '*'.
    if (names.size() == 1 && typed && browseOrFilter(names.front())) {
        return;
    }
    // Several names outside OpenMany do nothing, and the dialog stays open.
    if (names.size() > 1 && mode_ != Mode::OpenMany) {
        return;
    }
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(pathInFolder(folder_, name));
    }
    // confirmChoice() may rewrite the paths (suffix added) before they are stored.
    if (!confirmChoice(paths, typed)) {
        return;
    }
    chosen_ = std::move(paths);
    // Calls QDialog::done directly, since accept() here is the override.
    QDialog::done(QDialog::Accepted);
}

bool FileChooser::confirmChoice(std::vector<std::string>& paths, bool typed) {
    // Outside Save mode each path must name an existing non-folder; the first that does not shows
    // a not-found message and nothing is chosen.
    if (mode_ != Mode::Save) {
        for (std::string& path : paths) {
            // A typed name without extension is the file with the default
            // one when there is such a file.
            if (typed && !defaultSuffix_.empty() && !hasExtension(path) &&
                exists(path + "." + defaultSuffix_)) {
                path += "." + defaultSuffix_;
            }
            if (!exists(path) || isFolder(path)) {
                messages_.show({this, 0, fillPlaceholders(kNotFoundText, {path})});
                return false;
            }
        }
        return true;
    }
    // Saving uses only the first path, adding the suffix whether typed or selected: "out" becomes
    // "out.txt", while "out.tar.gz" stays.
    std::string& path = paths.front();
    if (!defaultSuffix_.empty() && !hasExtension(path)) {
        path += "." + defaultSuffix_;
    }
    if (!isFolder(parentOf(path))) {
        messages_.show({this, 0, fillPlaceholders(kNotFoundText, {parentOf(path)})});
        return false;
    }
    // Asks only when confirming is on and the file exists; the box defaults to its second button,
    // and only Yes goes on.
    return !confirmOverwrite_ || !exists(path) ||
           messages_.show({this, 0, fillPlaceholders(kReplaceText, {path}), Buttons::YesNo,
                           Icon::Warning, DefaultButton::Second}) == Answer::Yes;
}

} // namespace pw::ui
