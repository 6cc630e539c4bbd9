#include "qt_file_dialogs.h"

#include "control_host.h"
#include "file_filter.h"
#include "folder_accept.h"
#include "qt_text.h"
#include "string_table.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

namespace pw::ui {
namespace {

constexpr int kDirectoriesString = 225;
constexpr int kDirectoryLabelString = 193;
constexpr int kCancelString = 197;
constexpr const char* kPanelName = "pwChoicePanel";

void addChoicePanel(QFileDialog& dialog, const ChoicePanel& panel) {
    auto* box = new QGroupBox(toQString(panel.title), &dialog);
    box->setObjectName(QString::fromLatin1(kPanelName));
    setControlId(box, panel.groupId);
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (size_t i = 0; i < panel.choices.size(); ++i) {
        auto* radio = new QRadioButton(toQString(panel.choices[i].text), box);
        setControlId(radio, panel.choices[i].id);
        group->addButton(radio, static_cast<int>(i));
        column->addWidget(radio);
    }
    if (QAbstractButton* selected = group->button(panel.selected)) {
        selected->setChecked(true);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

void startAt(QFileDialog& dialog, const std::string& initialName) {
    if (initialName.empty()) {
        return;
    }
    const std::filesystem::path path(initialName);
    if (path.has_parent_path()) {
        dialog.setDirectory(toQString(path.parent_path().string()));
    }
    dialog.selectFile(toQString(path.filename().string()));
}

QLineEdit* fileNameEdit(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

} // namespace

std::unique_ptr<QFileDialog> makeFileDialog(const FileDialogRequest& request) {
    auto dialog = std::make_unique<QFileDialog>(request.owner);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (request.open) {
        dialog->setFileMode(request.multiSelect ? QFileDialog::ExistingFiles
                                                : QFileDialog::ExistingFile);
    } else {
        dialog->setFileMode(QFileDialog::AnyFile);
    }
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);

    QStringList filters;
    for (const NameFilter& filter : parseFilter(request.filter)) {
        filters << toQString(toQtFilter(filter));
    }
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
    }
    dialog->setDefaultSuffix(toQString(suffixFromDefaultExtension(request.defaultSuffix)));
    if (!request.title.empty()) {
        dialog->setWindowTitle(toQString(request.title));
    }
    startAt(*dialog, request.initialName);
    if (request.panel) {
        addChoicePanel(*dialog, *request.panel);
    }
    return dialog;
}

int panelChoice(const QFileDialog& dialog) {
    const auto* box = dialog.findChild<QGroupBox*>(QString::fromLatin1(kPanelName));
    if (!box) {
        return -1;
    }
    const auto* group = box->findChild<QButtonGroup*>();
    return group ? group->checkedId() : -1;
}

FileDialogResult QtFileDialogs::run(const FileDialogRequest& request) {
    auto dialog = makeFileDialog(request);
    FileDialogResult result;
    result.accepted = dialog->exec() == QDialog::Accepted;
    result.panelChoice = panelChoice(*dialog);
    if (result.accepted) {
        for (const QString& path : dialog->selectedFiles()) {
            result.paths.push_back(toUtf8(path));
        }
    }
    return result;
}

FolderDialog::FolderDialog(const FolderRequest& request, MessageBoxes& messages)
    : QFileDialog(request.owner), messages_(messages), allowReadOnly_(request.allowReadOnly) {
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ShowDirsOnly);
    setFileMode(QFileDialog::Directory);
    setNameFilter(qtString(kDirectoriesString));
    setLabelText(QFileDialog::FileName, qtString(kDirectoryLabelString));
    setLabelText(QFileDialog::Accept, QStringLiteral("&OK"));
    setLabelText(QFileDialog::Reject, qtString(kCancelString));
    if (!request.title.empty()) {
        setWindowTitle(toQString(request.title));
    }
    connect(this, &QFileDialog::directoryEntered, this, [this] { showBrowsedFolder(); });
    connect(this, &QFileDialog::currentChanged, this, [this] { showBrowsedFolder(); });
    showBrowsedFolder();
}

void FolderDialog::showBrowsedFolder() {
    if (QLineEdit* edit = fileNameEdit(*this)) {
        edit->setText(directory().absolutePath());
    }
}

void FolderDialog::accept() {
    QLineEdit* edit = fileNameEdit(*this);
    std::string text = edit ? toUtf8(edit->text().trimmed()) : std::string();
    if (!text.empty() && text.front() != '/') {
        text = toUtf8(directory().absoluteFilePath(toQString(text)));
    }
    const FolderAcceptance acceptance = acceptFolder(text, allowReadOnly_, messages_, this);
    if (edit && !acceptance.text.empty()) {
        edit->setText(toQString(acceptance.text));
    }
    if (acceptance.accepted) {
        chosen_ = acceptance.text;
        QDialog::done(QDialog::Accepted);
    }
}

std::optional<std::string> QtFolderPicker::pick(const FolderRequest& request) {
    FolderDialog dialog(request, messages_);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.chosenFolder();
}

} // namespace pw::ui
