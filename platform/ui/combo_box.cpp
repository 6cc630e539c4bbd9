/*
 * Wraps QComboBox with index-based item operations that keep the selection where it was and stay
 * quiet: each change to items or selection runs under a QSignalBlocker, and only activated, which
 * Qt emits for the user's picks, becomes selectionChanged. The item delegate reads the list item
 * height through a reference to itemHeight_, so setListItemHeight takes effect on the next layout
 * without replacing the delegate. showPopup and hidePopup bracket the dropped list with onDropDown
 * and onCloseUp, paired through dropped_.
 */
#include "combo_box.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>

namespace pw::ui {
namespace {

constexpr int kValueRole = Qt::UserRole + 1;

class ItemHeightDelegate : public QStyledItemDelegate {
public:
    // height refers to the owning combo's itemHeight_; the combo is the delegate's parent, so the
    // field outlives the delegate.
    ItemHeightDelegate(QObject* parent, const int& height)
        : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (height_ > 0) {
            size.setHeight(height_);
        }
        return size;
    }

private:
    const int& height_;
};

} // namespace

ComboBox::ComboBox(QWidget* parent, bool sorted) : QComboBox(parent), sorted_(sorted) {
    setItemDelegate(new ItemHeightDelegate(this, itemHeight_));
    view()->setTextElideMode(Qt::ElideNone);
    view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QComboBox::activated, this, [this] { emit selectionChanged(); });
}

int ComboBox::addString(const QString& text) {
    int index = count();
    if (sorted_) {
        index = 0;
        // Linear scan to the first item that sorts after text, so equal texts go after existing
        // ones: with apple and Cherry, adding banana stops at 1, before Cherry.
        while (index < count() &&
               QString::compare(itemText(index), text, Qt::CaseInsensitive) <= 0) {
            ++index;
        }
    }
    return insertString(index, text);
}

int ComboBox::insertString(int index, const QString& text) {
    if (index == -1) {
        index = count();
    }
    if (index < 0 || index > count()) {
        return -1;
    }
    const QSignalBlocker quiet(this);
    const int selected = currentIndex();
    insertItem(index, text);
    // Inserting never selects: keep what was selected before.
    setCurrentIndex(selected < 0 ? -1 : (selected >= index ? selected + 1 : selected));
    return index;
}

int ComboBox::deleteString(int index) {
    if (index < 0 || index >= count()) {
        return -1;
    }
    const QSignalBlocker quiet(this);
    const int selected = currentIndex();
    removeItem(index);
    // Removing the selected item leaves no selection; a selection after the removed item moves
    // down one: selected 2, removing 0, gives 1.
    setCurrentIndex(selected == index ? -1 : (selected > index ? selected - 1 : selected));
    return count();
}

void ComboBox::resetContent() {
    const QSignalBlocker quiet(this);
    clear();
}

int ComboBox::setCurSel(int index) {
    const QSignalBlocker quiet(this);
    if (index < 0 || index >= count()) {
        setCurrentIndex(-1);
        return -1;
    }
    setCurrentIndex(index);
    return index;
}

int ComboBox::findStringExact(int start, const QString& text) const {
    const int n = count();
    for (int step = 1; step <= n; ++step) {
        // The search starts just after start and wraps once around all n items: start 2 of 4
        // checks 3, 0, 1, 2; start -1 begins at 0. With no items the loop does not run.
        const int index = ((start < 0 ? -1 : start) + step) % n;
        if (QString::compare(itemText(index), text, Qt::CaseInsensitive) == 0) {
            return index;
        }
    }
    return -1;
}

quintptr ComboBox::itemValue(int index) const {
    return itemData(index, kValueRole).value<quintptr>();
}

void ComboBox::setItemValue(int index, quintptr value) {
    setItemData(index, QVariant::fromValue(value), kValueRole);
}

void ComboBox::setHorizontalExtent(int pixels) {
    horizontalExtent_ = pixels;
}

int ComboBox::listItemHeight() const {
    if (itemHeight_ > 0) {
        return itemHeight_;
    }
    QStyleOptionViewItem option;
    option.initFrom(view());
    // With no fixed height, asks the delegate for row 0 as the view would draw it, which gives the
    // style's height.
    return itemDelegate()->sizeHint(option, model()->index(0, modelColumn())).height();
}

void ComboBox::setListItemHeight(int pixels) {
    itemHeight_ = pixels;
    // Relayout makes the view ask the delegate again, which now reads the new value.
    view()->doItemsLayout();
}

int ComboBox::droppedWidth() const {
    return width();
}

void ComboBox::showPopup() {
    onDropDown();
    dropped_ = true;
    QComboBox::showPopup();
}

void ComboBox::hidePopup() {
    QComboBox::hidePopup();
    // dropped_ makes onCloseUp fire only after a matching onDropDown, since hidePopup can run when
    // no list was shown.
    if (dropped_) {
        dropped_ = false;
        onCloseUp();
    }
}

} // namespace pw::ui
