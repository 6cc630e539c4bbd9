/*
 * Builds FileChooser dialogs from requests and runs them modally. A file request sets mode,
 * overwrite prompt, starting folder and name, filters, default suffix, title and an optional group
 * of radio buttons whose checked index is read back after exec. FolderDialog narrows the chooser
 * to folders and puts acceptFolder's rules in front of closing.
 */
#include "qt_file_dialogs.h"

#include "control_host.h"
#include "file_filter.h"
#include "folder_accept.h"
#include "folder_listing.h"
#include "qt_text.h"
#include "radio_tab_stop.h"
#include "string_table.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pw::ui {
namespace {

constexpr int kDirectoriesString = 225;
constexpr int kDirectoryLabelString = 193;
constexpr int kCancelString = 197;
constexpr const char* kPanelName = "pwChoicePanel";

void addChoicePanel(FileChooser& dialog, const ChoicePanel& panel) {
    auto* box = new QGroupBox(toQString(panel.title), &dialog);
    // The object name is how panelChoice finds the box after exec.
    box->setObjectName(QString::fromLatin1(kPanelName));
    setControlId(box, panel.groupId);
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (size_t i = 0; i < panel.choices.size(); ++i) {
        auto* radio = new QRadioButton(toQString(panel.choices[i].text), box);
        setControlId(radio, panel.choices[i].id);
        // Group ids are the choice indexes, not the control ids, so checkedId gives the index.
        group->addButton(radio, static_cast<int>(i));
        column->addWidget(radio);
    }
    // An out-of-range selected index leaves no button checked.
    if (QAbstractButton* selected = group->button(panel.selected)) {
        selected->setChecked(true);
    }
    keepTabStopOnChosenButton(*group);
    dialog.addPanel(box);
}

void startAt(FileChooser& dialog, const std::string& initialName) {
    if (initialName.empty()) {
        return;
    }
    // Example: "/tmp/a.txt" browses "/tmp" with name "a.txt"; "/a.txt" browses "/"; "a.txt" keeps
    // the current folder.
    const size_t slash = initialName.find_last_of('/');
    if (slash != std::string::npos) {
        dialog.browse(slash == 0 ? "/" : initialName.substr(0, slash));
    }
    dialog.setFileName(slash == std::string::npos ? initialName : initialName.substr(slash + 1));
}

FileChooser::Mode modeOf(const FileDialogRequest& request) {
    if (!request.open) {
        return FileChooser::Mode::Save;
    }
    return request.multiSelect ? FileChooser::Mode::OpenMany : FileChooser::Mode::OpenOne;
}

} // namespace

std::unique_ptr<FileChooser> makeFileDialog(const FileDialogRequest& request,
                                            MessageBoxes& messages) {
    auto dialog = std::make_unique<FileChooser>(modeOf(request), messages, request.owner);
    dialog->setConfirmOverwrite(request.overwritePrompt);
    // The starting folder first: it is the one listed.
    startAt(*dialog, request.initialName);
    dialog->setNameFilters(parseFilter(request.filter));
    dialog->setDefaultSuffix(suffixFromDefaultExtension(request.defaultSuffix));
    if (!request.title.empty()) {
        dialog->setWindowTitle(toQString(request.title));
    }
    if (request.panel) {
        addChoicePanel(*dialog, *request.panel);
    }
    return dialog;
}

int panelChoice(const FileChooser& dialog) {
    const auto* box = dialog.findChild<QGroupBox*>(QString::fromLatin1(kPanelName));
    if (!box) {
        return -1;
    }
    // checkedId is -1 when no button is checked.
    const auto* group = box->findChild<QButtonGroup*>();
    return group ? group->checkedId() : -1;
}

FileDialogResult QtFileDialogs::run(const FileDialogRequest& request) {
    auto dialog = makeFileDialog(request, messages_);
    FileDialogResult result;
    result.accepted = dialog->exec() == QDialog::Accepted;
    // The choice is read whether the dialog was accepted or cancelled; paths only on acceptance.
    result.panelChoice = panelChoice(*dialog);
    if (result.accepted) {
        result.paths = dialog->chosenPaths();
    }
    return result;
}

FolderDialog::FolderDialog(const FolderRequest& request, MessageBoxes& messages)
    : FileChooser(Mode::Folder, messages, request.owner), allowReadOnly_(request.allowReadOnly) {
    setNameFilters({NameFilter{std::string(loadString(kDirectoriesString)), {}}});
    setLabels(qtString(kDirectoryLabelString), QStringLiteral("&OK"), qtString(kCancelString));
    if (!request.title.empty()) {
        setWindowTitle(toQString(request.title));
    }
    // Called once here so the edit shows the starting folder before any browsing.
    browsingChanged();
}

// The folder selected in the list (one just made is), else the one browsed.
void FolderDialog::browsingChanged() {
    const std::vector<std::string> selected = selectedNames(true);
    fileNameEdit()->setText(
        toQString(selected.size() == 1 ? pathInFolder(folder(), selected.front()) : folder()));
}

void FolderDialog::accept() {
    // When browseTypedFolder returns true the dialog stays open.
    if (browseTypedFolder()) {
        return;
    }
    // Blanks at the ends go unless the text as typed names an existing folder, then a leading "~"
    // is expanded; acceptFolder resolves relative text inside the browsed folder.
    const std::string text =
        withHomeFolder(folderTextAsTyped(toUtf8(fileNameEdit()->text()), folder()));
    const FolderAcceptance acceptance =
        acceptFolder(text, allowReadOnly_, messages(), this, folder());
    // The edit is rewritten on refusal too, showing the text acceptFolder reported.
    if (!acceptance.text.empty()) {
        fileNameEdit()->setText(toQString(acceptance.text));
    }
    if (acceptance.accepted) {
        chosen_ = acceptance.text;
        // chosen_ holds the absolute form; closing goes through QDialog::done rather than
        // FileChooser's accept.
        QDialog::done(QDialog::Accepted);
    }
}

std::optional<std::string> QtFolderPicker::pick(const FolderRequest& request) {
    FolderDialog dialog(request, messages_);
    // Cancel gives nullopt; acceptance gives the folder accept stored.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.chosenFolder();
}

} // namespace pw::ui
