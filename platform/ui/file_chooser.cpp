#include "file_chooser.h"

#include "folder_listing.h"
#include "message_boxes.h"
#include "qt_text.h"
#include "text_fill.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <cerrno>

#include <unistd.h>

namespace pw::ui {
namespace {

constexpr int kNameRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;
constexpr const char* kNotFoundText = "%1\nFile not found.\nCheck the file name and try again.";
constexpr const char* kReplaceText = "%1 already exists.\nDo you want to replace it?";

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

// The names in the file-name edit: each double-quoted one when there are
// quotes, else the whole text.
std::vector<std::string> typedNames(const std::string& text) {
    if (text.find('"') == std::string::npos) {
        return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
    }
    std::vector<std::string> names;
    for (size_t open = text.find('"'); open != std::string::npos;) {
        const size_t close = text.find('"', open + 1);
        if (close == std::string::npos) {
            break;
        }
        if (close > open + 1) {
            names.push_back(text.substr(open + 1, close - open - 1));
        }
        open = text.find('"', close + 1);
    }
    return names;
}

std::string nameOf(const QListWidgetItem& item) {
    const QByteArray bytes = item.data(kNameRole).toByteArray();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::string parentOf(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

} // namespace

FileChooser::FileChooser(Mode mode, MessageBoxes& messages, QWidget* owner)
    : QDialog(owner), mode_(mode), messages_(messages), grid_(new QGridLayout(this)),
      lookIn_(new QLineEdit(this)), entries_(new QListWidget(this)),
      fileNameLabel_(new QLabel(QStringLiteral("File &name:"), this)),
      fileName_(new QLineEdit(this)), types_(new QComboBox(this)),
      accept_(new QPushButton(
          mode == Mode::Save ? QStringLiteral("&Save") : QStringLiteral("&Open"), this)),
      reject_(new QPushButton(QStringLiteral("Cancel"), this)) {
    lookIn_->setObjectName(QStringLiteral("lookInEdit"));
    entries_->setObjectName(QStringLiteral("entryList"));
    fileName_->setObjectName(QStringLiteral("fileNameEdit"));
    types_->setObjectName(QStringLiteral("fileTypeCombo"));
    fileNameLabel_->setBuddy(fileName_);
    entries_->setUniformItemSizes(true);
    entries_->setSelectionMode(mode == Mode::OpenMany ? QAbstractItemView::ExtendedSelection
                                                      : QAbstractItemView::SingleSelection);
    auto* up = new QToolButton(this);
    up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    up->setToolTip(QStringLiteral("Parent folder"));
    accept_->setDefault(true);

    grid_->addWidget(new QLabel(QStringLiteral("Look in:"), this), 0, 0);
    grid_->addWidget(lookIn_, 0, 1);
    grid_->addWidget(up, 0, 2);
    grid_->addWidget(entries_, 1, 0, 1, 3);
    grid_->addWidget(fileNameLabel_, 2, 0);
    grid_->addWidget(fileName_, 2, 1);
    grid_->addWidget(accept_, 2, 2);
    grid_->addWidget(new QLabel(QStringLiteral("Files of type:"), this), 3, 0);
    grid_->addWidget(types_, 3, 1);
    grid_->addWidget(reject_, 3, 2);
    resize(560, 400);

    connect(up, &QToolButton::clicked, this, [this] { browse(parentOf(folder_)); });
    connect(accept_, &QPushButton::clicked, this, &FileChooser::accept);
    connect(reject_, &QPushButton::clicked, this, &FileChooser::reject);
    connect(entries_, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    connect(entries_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { activated(item); });
    connect(types_, &QComboBox::currentIndexChanged, this, [this] { showEntries(); });
    folder_ = workingFolder();
    lookIn_->setText(toQString(folder_));
    fileName_->setFocus();
}

void FileChooser::setNameFilters(std::vector<NameFilter> filters) {
    filters_ = std::move(filters);
    const QSignalBlocker quiet(types_);
    types_->clear();
    for (const NameFilter& filter : filters_) {
        types_->addItem(toQString(filter.description));
    }
    types_->setCurrentIndex(filters_.empty() ? -1 : 0);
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
    const std::string path = pathInFolder(folder_.empty() ? "/" : folder_, folder);
    if (!isFolder(path)) {
        lookIn_->setText(toQString(folder_));
        return false;
    }
    folder_ = path;
    listing_ = listFolder(folder_);
    listed_ = true;
    lookIn_->setText(toQString(folder_));
    showEntries();
    browsingChanged();
    return true;
}

std::vector<std::string> FileChooser::offeredNames() const {
    std::vector<std::string> names;
    for (int row = 0; row < entries_->count(); ++row) {
        names.push_back(nameOf(*entries_->item(row)));
    }
    return names;
}

void FileChooser::setFileName(const std::string& name) {
    fileName_->setText(toQString(name));
}

void FileChooser::addPanel(QWidget* panel) {
    grid_->addWidget(panel, grid_->rowCount(), 0, 1, grid_->columnCount());
}

void FileChooser::showEvent(QShowEvent* event) {
    if (!listed_) {
        showEntries();
    }
    QDialog::showEvent(event);
}

void FileChooser::showEntries() {
    if (!listed_) {
        listing_ = listFolder(folder_);
        listed_ = true;
    }
    const int type = types_->currentIndex();
    const NameFilter* filter =
        type >= 0 && type < nameFilterCount() ? &filters_[static_cast<size_t>(type)] : nullptr;
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QSignalBlocker quiet(entries_);
    entries_->clear();
    for (const FolderEntry& entry : listing_) {
        if (!entry.folder &&
            (mode_ == Mode::Folder || (filter && !matchesFilter(entry.name, *filter)))) {
            continue;
        }
        auto* item = new QListWidgetItem(entry.folder ? folderIcon : fileIcon,
                                         toQString(entry.name), entries_);
        item->setData(kNameRole,
                      QByteArray(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
        item->setData(kFolderRole, entry.folder);
    }
}

void FileChooser::selectionChanged() {
    if (mode_ != Mode::Folder) {
        std::vector<std::string> files;
        for (const QListWidgetItem* item : entries_->selectedItems()) {
            if (!item->data(kFolderRole).toBool()) {
                files.push_back(nameOf(*item));
            }
        }
        if (files.size() == 1) {
            setFileName(files.front());
        } else if (files.size() > 1) {
            std::string text;
            for (const std::string& name : files) {
                text += (text.empty() ? "\"" : " \"") + name + "\"";
            }
            setFileName(text);
        }
    }
    browsingChanged();
}

void FileChooser::activated(QListWidgetItem* item) {
    if (!item) {
        return;
    }
    if (item->data(kFolderRole).toBool()) {
        browse(pathInFolder(folder_, nameOf(*item)));
        return;
    }
    setFileName(nameOf(*item));
    accept();
}

bool FileChooser::browseTypedFolder() {
    if (!lookIn_->hasFocus()) {
        return false;
    }
    browse(toUtf8(lookIn_->text()));
    return true;
}

void FileChooser::accept() {
    if (browseTypedFolder()) {
        return;
    }
    const std::vector<std::string> names = typedNames(toUtf8(fileName_->text()));
    if (names.empty()) {
        return;
    }
    if (names.size() == 1 && isFolder(pathInFolder(folder_, names.front()))) {
        browse(pathInFolder(folder_, names.front()));
        fileName_->clear();
        return;
    }
    if (names.size() > 1 && mode_ != Mode::OpenMany) {
        return;
    }
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(pathInFolder(folder_, name));
    }
    if (!confirmChoice(paths)) {
        return;
    }
    chosen_ = std::move(paths);
    QDialog::done(QDialog::Accepted);
}

bool FileChooser::confirmChoice(std::vector<std::string>& paths) {
    if (mode_ != Mode::Save) {
        for (const std::string& path : paths) {
            if (::access(path.c_str(), F_OK) != 0 || isFolder(path)) {
                messages_.show({this, 0, fillPlaceholders(kNotFoundText, {path})});
                return false;
            }
        }
        return true;
    }
    std::string& path = paths.front();
    const size_t slash = path.find_last_of('/');
    if (!defaultSuffix_.empty() && path.find('.', slash + 1) == std::string::npos) {
        path += "." + defaultSuffix_;
    }
    if (!isFolder(parentOf(path))) {
        messages_.show({this, 0, fillPlaceholders(kNotFoundText, {parentOf(path)})});
        return false;
    }
    return !confirmOverwrite_ || ::access(path.c_str(), F_OK) != 0 ||
           messages_.show({this, 0, fillPlaceholders(kReplaceText, {path}), Buttons::YesNo,
                           Icon::Warning, DefaultButton::Second}) == Answer::Yes;
}

} // namespace pw::ui
