#pragma once

#include "file_filter.h"
#include "folder_listing.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QToolButton;
class QTreeWidgetItem;

namespace pw::ui {

class FolderEntryView;
class MessageBoxes;

// The file dialog of the program, over the file system's own bytes, so that
// it lists and hands out names in any encoding, and keyed as desktop
// open and save dialogs are: the browsed folder with buttons to its parent
// and (saving or picking a folder) to a new folder named in place, the
// folder's entries in sortable columns of name, size and date (folders
// first), the file-name edit with completion, the file types, a box (and
// Ctrl+H) for hidden files, and the accept and cancel buttons, with room
// for a panel below. In folder mode it lists folders only.
//
// Return and a double click on a folder browse into it; elsewhere Return
// does what the accept button does, also while the completion list shows
// (Return on a row reached with the arrow keys completes the name).
// Backspace in the list and Alt+Up go up a level.
class FileChooser : public QDialog {
public:
    enum class Mode { OpenOne, OpenMany, Save, Folder };

    FileChooser(Mode mode, MessageBoxes& messages, QWidget* owner);

    Mode mode() const { return mode_; }
    void setNameFilters(std::vector<NameFilter> filters);
    int nameFilterCount() const;
    void selectNameFilter(int index);
    // Appended with a '.' to a name without one: saving, always; opening,
    // to a typed name when such a file exists. Empty: nothing.
    void setDefaultSuffix(std::string suffix) { defaultSuffix_ = std::move(suffix); }
    const std::string& defaultSuffix() const { return defaultSuffix_; }
    // Whether saving over an existing file asks first.
    void setConfirmOverwrite(bool confirm) { confirmOverwrite_ = confirm; }
    bool confirmsOverwrite() const { return confirmOverwrite_; }
    void setLabels(const QString& fileName, const QString& accept, const QString& reject);

    // Shows the folder's entries; false, with nothing changed, when the path
    // names no folder.
    bool browse(const std::string& folder);
    const std::string& folder() const { return folder_; }
    // The names listed now, in the order shown.
    std::vector<std::string> offeredNames() const;
    // Starts with a name in the file-name edit.
    void setFileName(const std::string& name);

    QLineEdit* fileNameEdit() const { return fileName_; }
    QAbstractItemView* entryList() const;
    QPushButton* acceptButton() const { return accept_; }
    // A widget below the dialog's own controls, across its width.
    void addPanel(QWidget* panel);

    // The files chosen, once accepted, in the order they were named.
    const std::vector<std::string>& chosenPaths() const { return chosen_; }

    // Takes the names in the file-name edit (the selected entries as they
    // are while the edit shows them): a folder is browsed into, a pattern
    // filters the list; open modes need existing files, save appends the
    // default suffix and asks before replacing a file.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    // After the browsed folder or the selection changed.
    virtual void browsingChanged() {}
    // With the focus in the folder line, browses to the folder typed there:
    // accepting then goes no further.
    bool browseTypedFolder();
    MessageBoxes& messages() const { return messages_; }
    // The selected folders' or files' names, in the order listed.
    std::vector<std::string> selectedNames(bool folders) const;

private:
    // Whether the list offers an entry: by the hidden-files box, the mode
    // and the file type or typed pattern.
    bool offers(const FolderEntry& entry) const;
    void showEntries();
    void completeIn(const std::string& typedFolder);
    void nameEdited(const QString& text);
    void browseParent();
    void selectionChanged();
    void returnInList();
    void doubleClicked(QTreeWidgetItem* item);
    void makeFolder();
    void renamed(QTreeWidgetItem* item);
    void selectEntry(const std::string& name);
    // Whether the name edit still holds what the selection put there.
    bool showsSelection() const;
    std::vector<std::string> namesToAccept() const;
    bool browseOrFilter(const std::string& name);
    bool confirmChoice(std::vector<std::string>& paths, bool typed);

    Mode mode_;
    MessageBoxes& messages_;
    std::vector<NameFilter> filters_;
    // A pattern typed into the name edit, in force until a type is chosen.
    std::optional<NameFilter> typedFilter_;
    std::string defaultSuffix_;
    bool confirmOverwrite_ = false;
    std::string folder_;
    // The browsed folder's entries, read when it is browsed or first shown.
    std::vector<FolderEntry> listing_;
    bool listed_ = false;
    // The folder part of the typed name whose entries complete it.
    std::string completionFolder_;
    // What the selection put into the name edit last, and its names' bytes
    // (in whatever folder is shown when they are accepted, as typed names).
    QString selectionText_;
    std::vector<std::string> selectionNames_;
    std::vector<std::string> chosen_;

    QGridLayout* grid_;
    QLineEdit* lookIn_;
    QToolButton* newFolder_;
    FolderEntryView* entries_;
    QLabel* fileNameLabel_;
    QLineEdit* fileName_;
    QStringListModel* completions_;
    QComboBox* types_;
    QCheckBox* showHidden_;
    QPushButton* accept_;
    QPushButton* reject_;
};

} // namespace pw::ui
