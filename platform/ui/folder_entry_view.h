#pragma once

#include "folder_listing.h"

#include <QTreeWidget>

#include <functional>
#include <string>

namespace pw::ui {

// The chooser's list of a folder's entries in columns of name, size and
// date, sorted by a click on a column's header; folders stand before files
// (after them in descending order). Each row keeps its name's bytes.
class FolderEntryView : public QTreeWidget {
public:
    explicit FolderEntryView(QWidget* parent);

    // Called for Return or Enter, and for Backspace, unless a name is being
    // edited in place.
    void setKeyActions(std::function<void()> onReturn, std::function<void()> onBackspace) {
        returnAction_ = std::move(onReturn);
        backspaceAction_ = std::move(onBackspace);
    }

    // One row per entry.
    void showEntries(const std::vector<const FolderEntry*>& entries);
    // The row of a name, null when it is not listed.
    QTreeWidgetItem* itemNamed(const std::string& name) const;

    static std::string nameOf(const QTreeWidgetItem& item);
    static bool isFolderItem(const QTreeWidgetItem& item);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> returnAction_;
    std::function<void()> backspaceAction_;
};

} // namespace pw::ui
