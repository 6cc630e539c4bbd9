/*
 * Shows a folder's entries as rows of name, size and date. Each row is an EntryItem holding a copy
 * of its FolderEntry and its position in the list given to showEntries. Size and date text are
 * built only when Qt asks for them. Rows compare by folder flag, then by the sort column's value,
 * with position breaking ties. The name's raw bytes stay under a user role for itemNamed and
 * nameOf, and Return, Enter and plain Backspace go to actions set from outside.
 */
#include "folder_entry_view.h"

#include "qt_text.h"

#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>

#include <algorithm>
#include <tuple>

namespace pw::ui {
namespace {

constexpr int kNameRole = Qt::UserRole;
enum Column { kName, kSize, kModified };

// As desktop file lists show sizes: whole kilobytes, rounded up.
QString sizeText(std::uint64_t bytes) {
    // Adding 1023 before dividing rounds up: 0 bytes gives 0 KB, 1 and 1024 bytes give 1 KB, 1025
    // bytes give 2 KB.
    return QLocale().toString(static_cast<qulonglong>((bytes + 1023) / 1024)) +
           QStringLiteral(" KB");
}

QString dateText(std::int64_t seconds) {
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
}

// A row that sorts by its entry's values; rows of equal value keep the
// listing's order. Its size and date are written when shown.
class EntryItem : public QTreeWidgetItem {
public:
    EntryItem(const FolderEntry& entry, int rank) : entry_(entry), rank_(rank) {}

    const FolderEntry& entry() const { return entry_; }

    // Size and date text are made from the entry on each request rather than stored, so
    // showEntries sets only the name and icon; a folder shows an empty size.
    QVariant data(int column, int role) const override {
        if (column == kSize && role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        }
        if (role != Qt::DisplayRole || column == kName) {
            return QTreeWidgetItem::data(column, role);
        }
        if (column == kSize) {
            return entry_.folder ? QString() : sizeText(entry_.size);
        }
        return dateText(entry_.modified);
    }

    // Folders compare lower whatever the column, so they lead ascending and Qt's reversal puts
    // them last descending. By name, position alone decides, keeping the order the caller passed,
    // which listFolder already sorted by listedBefore.
    bool operator<(const QTreeWidgetItem& other) const override {
        // Every row of this view is an EntryItem made by showEntries, which this cast relies on.
        const auto& that = static_cast<const EntryItem&>(other);
        if (entry_.folder != that.entry_.folder) {
            return entry_.folder;
        }
        switch (treeWidget() ? treeWidget()->sortColumn() : kName) {
        case kSize:
            return std::tie(entry_.size, rank_) < std::tie(that.entry_.size, that.rank_);
        case kModified:
            return std::tie(entry_.modified, rank_) < std::tie(that.entry_.modified, that.rank_);
        default:
            return rank_ < that.rank_;
        }
    }

private:
    FolderEntry entry_;
    int rank_;
};

} // namespace

FolderEntryView::FolderEntryView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(3);
    setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date modified")});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setEditTriggers(NoEditTriggers);
    setSortingEnabled(true);
    sortByColumn(kName, Qt::AscendingOrder);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(kName, QHeaderView::Stretch);
    // Wide enough for large sizes and any date, measured once rather than
    // over every row.
    const int margin = 3 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 16;
    const QDateTime widest(QDate(2000, 12, 28), QTime(23, 58, 58));
    // sizeText(999,999,999,999) gives 976,562,500 KB in an English locale; the column takes that
    // width or its header's, whichever is wider, plus the margin.
    header()->resizeSection(
        kSize, std::max(fontMetrics().horizontalAdvance(sizeText(999'999'999'999)),
                        header()->fontMetrics().horizontalAdvance(headerItem()->text(kSize))) +
                   margin);
    header()->resizeSection(
        kModified,
        std::max(fontMetrics().horizontalAdvance(dateText(widest.toSecsSinceEpoch())),
                 header()->fontMetrics().horizontalAdvance(headerItem()->text(kModified))) +
            margin);
    headerItem()->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
}

void FolderEntryView::showEntries(const std::vector<const FolderEntry*>& entries) {
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    // With signals blocked, clearing and refilling emit no selection or current-row changes to
    // listeners.
    const QSignalBlocker quiet(this);
    clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(entries.size()));
    for (const FolderEntry* entry : entries) {
        auto* item = new EntryItem(*entry, static_cast<int>(items.size()));
        item->setIcon(kName, entry->folder ? folderIcon : fileIcon);
        item->setText(kName, toQString(entry->name));
        // The bytes are kept apart from the shown text, so nameOf returns them exactly as the file
        // system gave them.
        item->setData(kName, kNameRole,
                      QByteArray(entry->name.data(), static_cast<qsizetype>(entry->name.size())));
        items.push_back(item);
    }
    // Sorted once, not row by row as they go in.
    setSortingEnabled(false);
    addTopLevelItems(items);
    // Enabling sorting again sorts all rows once by the column and order last chosen in the
    // header.
    setSortingEnabled(true);
    // The focus starts on the first row, nothing selected, so that keys
    // move from there.
    if (QTreeWidgetItem* first = topLevelItem(0)) {
        setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
    }
}

QTreeWidgetItem* FolderEntryView::itemNamed(const std::string& name) const {
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (nameOf(*topLevelItem(row)) == name) {
            return topLevelItem(row);
        }
    }
    return nullptr;
}

std::string FolderEntryView::nameOf(const QTreeWidgetItem& item) {
    const QByteArray bytes = item.data(kName, kNameRole).toByteArray();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool FolderEntryView::isFolderItem(const QTreeWidgetItem& item) {
    // Only for items of this view: the cast takes the item to be an EntryItem.
    return static_cast<const EntryItem&>(item).entry().folder;
}

void FolderEntryView::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool back = event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier;
    if (!enter && !back) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    // Return ends an edit in place (the editor commits it) and goes no
    // further: never to the dialog's default button.
    event->accept();
    const std::function<void()>& action = enter ? returnAction_ : backspaceAction_;
    // While an in-place editor is open, or when no action was set, the key is still consumed but
    // nothing runs.
    if (state() != EditingState && action) {
        action();
    }
}

} // namespace pw::ui
