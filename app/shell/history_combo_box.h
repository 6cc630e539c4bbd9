#pragma once

#include "item_widths.h"

#include "combo_box.h"

namespace raster {

// A sorted drop-down list whose horizontal extent follows its widest item.
// On drop-down it drops the lines marked with item data 1 (except the
// selected one) and, with one or two lines left that the dropped list is
// too narrow for, raises the item height until close-up so that the
// horizontal scroll bar does not hide them. It keeps both notifications to
// itself.
class CHistoryComboBox : public pw::ui::ComboBox {
    Q_OBJECT
public:
    explicit CHistoryComboBox(QWidget* parent);

    int insertString(int index, const QString& text) override;
    int deleteString(int index) override;
    void resetContent() override;

protected:
    void onDropDown() override;
    void onCloseUp() override;

private:
    ItemWidths widths_;
};

// Inserts at index the width of text in the control's font plus 6 pixels;
// shared by the list controls that keep their extent as wide as their items.
void MeasureItem(ItemWidths& widths, const QWidget& control, int index, const QString& text);

} // namespace raster
