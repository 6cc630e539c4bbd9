#pragma once

#include "file_filter.h"
#include "folder_listing.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace pw::ui {

class MessageBoxes;

// The file dialog of the program, over the file system's own bytes, so that
// it lists and hands out names in any encoding: the browsed folder with a
// button to its parent, the folder's entries (folders first), the file-name
// edit, the file types and the accept and cancel buttons, with room for a
// panel below. In folder mode it lists folders only.
class FileChooser : public QDialog {
public:
    enum class Mode { OpenOne, OpenMany, Save, Folder };

    FileChooser(Mode mode, MessageBoxes& messages, QWidget* owner);

    Mode mode() const { return mode_; }
    void setNameFilters(std::vector<NameFilter> filters);
    int nameFilterCount() const;
    void selectNameFilter(int index);
    // Appended with a '.' to a name saved without one; empty: nothing.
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
    // The names listed now.
    std::vector<std::string> offeredNames() const;
    // Starts with a name in the file-name edit.
    void setFileName(const std::string& name);

    QLineEdit* fileNameEdit() const { return fileName_; }
    QListWidget* entryList() const { return entries_; }
    QPushButton* acceptButton() const { return accept_; }
    // A widget below the dialog's own controls, across its width.
    void addPanel(QWidget* panel);

    // The files chosen, once accepted, in the order they were named.
    const std::vector<std::string>& chosenPaths() const { return chosen_; }

    // Takes the names in the file-name edit: one that names a folder is
    // browsed into; open modes need existing files, save appends the default
    // suffix and asks before replacing a file.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    // After the browsed folder or the selection changed.
    virtual void browsingChanged() {}
    // With the focus in the folder line, browses to the folder typed there:
    // accepting then goes no further.
    bool browseTypedFolder();
    MessageBoxes& messages() const { return messages_; }

private:
    void showEntries();
    void selectionChanged();
    void activated(QListWidgetItem* item);
    bool confirmChoice(std::vector<std::string>& paths);

    Mode mode_;
    MessageBoxes& messages_;
    std::vector<NameFilter> filters_;
    std::string defaultSuffix_;
    bool confirmOverwrite_ = false;
    std::string folder_;
    // The browsed folder's entries, read when it is browsed or first shown.
    std::vector<FolderEntry> listing_;
    bool listed_ = false;
    std::vector<std::string> chosen_;

    QGridLayout* grid_;
    QLineEdit* lookIn_;
    QListWidget* entries_;
    QLabel* fileNameLabel_;
    QLineEdit* fileName_;
    QComboBox* types_;
    QPushButton* accept_;
    QPushButton* reject_;
};

} // namespace pw::ui
