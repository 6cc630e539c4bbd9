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

    // Called for Return or Enter, unless a name is being edited in place.
    void setReturnAction(std::function<void()> action) { returnAction_ = std::move(action); }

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
};

} // namespace pw::ui
