/*
 * Wraps QListWidget in list box calls that take and return row indexes, giving -1 for an index out
 * of range. Each call that changes rows, selection or the current row holds a ProgramChange while
 * it works; that raises programChanges_, and the relay of itemSelectionChanged stays silent until
 * the count is back at zero. Right-button presses go to rightButtonDown and never reach the list's
 * selection handling.
 */
#include "list_box.h"

#include <QMouseEvent>

namespace pw::ui {
namespace {

constexpr int kValueRole = Qt::UserRole + 1;

} // namespace

// Guards one program-made change for its scope; a counter rather than a flag lets guards nest.
class ListBox::ProgramChange {
public:
    explicit ProgramChange(ListBox& list) : list_(list) { ++list_.programChanges_; }
    ~ProgramChange() { --list_.programChanges_; }
    ProgramChange(const ProgramChange&) = delete;
    ProgramChange& operator=(const ProgramChange&) = delete;

private:
    ListBox& list_;
};

ListBox::ListBox(QWidget* parent, bool extendedSelection) : QListWidget(parent) {
    setSelectionMode(extendedSelection ? ExtendedSelection : SingleSelection);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        // Qt emits itemSelectionChanged synchronously inside the guarded call, so the count is
        // still above zero then.
        if (programChanges_ == 0) {
            emit selectionChanged();
        }
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit doubleClicked(); });
}

int ListBox::addString(const QString& text) {
    return insertString(-1, text);
}

int ListBox::insertString(int index, const QString& text) {
    if (index == -1) {
        // -1 becomes count(), and count() itself is a valid index that appends; on an empty list 0
        // and -1 both give 0.
        index = count();
    }
    if (index < 0 || index > count()) {
        return -1;
    }
    const ProgramChange change(*this);
    insertItem(index, text);
    return index;
}

int ListBox::deleteString(int index) {
    if (index < 0 || index >= count()) {
        return -1;
    }
    const ProgramChange change(*this);
    // takeItem hands ownership back, so the row is deleted here.
    delete takeItem(index);
    return count();
}

void ListBox::resetContent() {
    const ProgramChange change(*this);
    clear();
}

QString ListBox::getText(int index) const {
    const QListWidgetItem* row = item(index);
    return row ? row->text() : QString();
}

quintptr ListBox::itemValue(int index) const {
    const QListWidgetItem* row = item(index);
    return row ? row->data(kValueRole).value<quintptr>() : 0;
}

void ListBox::setItemValue(int index, quintptr value) {
    if (QListWidgetItem* row = item(index)) {
        row->setData(kValueRole, QVariant::fromValue(value));
    }
}

bool ListBox::getSel(int index) const {
    const QListWidgetItem* row = item(index);
    return row && row->isSelected();
}

int ListBox::setSel(int index, bool select) {
    if (index < -1 || index >= count()) {
        return -1;
    }
    const ProgramChange change(*this);
    if (index == -1) {
        if (select) {
            selectAll();
        } else {
            clearSelection();
        }
        return 0;
    }
    // In single selection a selected row first clears any other, so only one stays selected.
    if (selectionMode() == SingleSelection && select) {
        clearSelection();
    }
    item(index)->setSelected(select);
    return 0;
}

int ListBox::getSelCount() const {
    return static_cast<int>(getSelItems().size());
}

std::vector<int> ListBox::getSelItems() const {
    std::vector<int> rows;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->isSelected()) {
            rows.push_back(i);
        }
    }
    return rows;
}

int ListBox::setCaretIndex(int index) {
    if (index < 0 || index >= count()) {
        return -1;
    }
    const ProgramChange change(*this);
    const QModelIndex target = model()->index(index, 0);
    // NoUpdate moves the current row without touching the selection.
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    scrollTo(target);
    return 0;
}

void ListBox::setHorizontalExtent(int pixels) {
    horizontalExtent_ = pixels;
    layOutAtExtent();
}

void ListBox::layOutAtExtent() {
    // Rows of uniform size are measured by one of them, and the scroll range
    // would follow that one: a grid as wide as the extent makes every row
    // that wide, so the range follows the extent.
    QSize grid;
    // With no extent or no rows the grid is an invalid size, which sets back the default layout.
    if (horizontalExtent_ > 0 && count() > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        grid = QSize(horizontalExtent_,
                     itemDelegate()->sizeHint(option, model()->index(0, 0)).height());
    }
    // Setting the grid only when it differs avoids a needless relayout.
    if (grid != gridSize()) {
        setGridSize(grid);
    }
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The press is accepted and not passed on, so the current row and selection stay as they
        // were.
        rightButtonDown(event->position().toPoint());
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
    // Drags with only the right button are swallowed so they cannot extend a selection.
    if ((event->buttons() & Qt::RightButton) && !(event->buttons() & Qt::LeftButton)) {
        event->accept();
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

} // namespace pw::ui
