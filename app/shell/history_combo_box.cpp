/*
 * Keeps a combo box's horizontal extent at its widest item by measuring each inserted string and
 * forgetting widths on removal. It also trims and resizes the list while it is dropped. Drop-down
 * and close-up are linked through one file-wide remembered height.
 */
#include "history_combo_box.h"

#include <QFontMetrics>

namespace raster {
namespace {

constexpr int kItemPadding = 6;
constexpr int kScrollBarRoom = 15;
constexpr quintptr kSeveralFilesLine = 1;

// The item height remembered while a list is dropped; one for all instances.
int rememberedItemHeight = 0;

} // namespace

void MeasureItem(ItemWidths& widths, const QWidget& control, int index, const QString& text) {
    const int width = QFontMetrics(control.font()).horizontalAdvance(text) + kItemPadding;
    // Stored at the item's own index so that the widths stay parallel to the list.
    widths.insert(index, static_cast<std::uint32_t>(width));
}

CHistoryComboBox::CHistoryComboBox(QWidget* parent) : pw::ui::ComboBox(parent, true) {}

int CHistoryComboBox::insertString(int index, const QString& text) {
    const int inserted = ComboBox::insertString(index, text);
    if (inserted >= 0) {
        MeasureItem(widths_, *this, inserted, text);
        setHorizontalExtent(widths_.maximum());
    }
    return inserted;
}

int CHistoryComboBox::deleteString(int index) {
    const int left = ComboBox::deleteString(index);
    // On the base's -1 result the widths are left alone, so they stay in step with the items.
    if (left != -1) {
        widths_.remove(index);
        setHorizontalExtent(widths_.maximum());
    }
    return left;
}

void CHistoryComboBox::resetContent() {
    ComboBox::resetContent();
    widths_.clear();
    setHorizontalExtent(0);
}

void CHistoryComboBox::onDropDown() {
    int index = 0;
    while (index < getCount()) {
        // Deleting shifts later items down, so the index moves on only when nothing was deleted.
        if (itemValue(index) == kSeveralFilesLine && index != getCurSel()) {
            deleteString(index);
        } else {
            ++index;
        }
    }
    // Cleared first so that close-up restores a height only when this drop-down raised it.
    rememberedItemHeight = 0;
    const int left = getCount();
    if ((left == 1 || left == 2) && droppedWidth() < horizontalExtent()) {
        rememberedItemHeight = listItemHeight();
        setListItemHeight(rememberedItemHeight + kScrollBarRoom);
    }
}

void CHistoryComboBox::onCloseUp() {
    if (rememberedItemHeight != 0) {
        setListItemHeight(rememberedItemHeight);
    }
}

} // namespace raster
