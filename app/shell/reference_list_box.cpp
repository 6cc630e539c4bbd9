/*
 * Keeps an ItemWidths alongside the list's rows so the horizontal extent tracks the widest text.
 * Each insert, delete and reset of the list is mirrored at the same index in widths_ before the
 * extent is updated.
 */
#include "reference_list_box.h"

#include "catalogue_editor_page.h"
#include "history_combo_box.h"

namespace raster {

CReferenceListBox::CReferenceListBox(QWidget* parent) : pw::ui::ListBox(parent, true) {}

void CReferenceListBox::SetEditor(QObject* object) {
    editor_ = dynamic_cast<CRasterCatalogueEditorDlg*>(object);
}

void CReferenceListBox::measured(int index, const QString& text) {
    const int widest = widths_.maximum();
    MeasureItem(widths_, *this, index, text);
    // Laying the rows out again costs as much as measuring one.
    if (widths_.maximum() != widest) {
        setHorizontalExtent(widths_.maximum());
    }
}

int CReferenceListBox::insertString(int index, const QString& text) {
    const int inserted = ListBox::insertString(index, text);
    // The index the base returned is measured, not the requested one, so the widths stay aligned
    // with the rows; a negative result means nothing was inserted.
    if (inserted >= 0) {
        measured(inserted, text);
    }
    return inserted;
}

int CReferenceListBox::deleteString(int index) {
    const int left = ListBox::deleteString(index);
    if (left != -1) {
        widths_.remove(index);
        setHorizontalExtent(widths_.maximum());
    }
    return left;
}

void CReferenceListBox::resetContent() {
    ListBox::resetContent();
    widths_.clear();
    setHorizontalExtent(0);
}

void CReferenceListBox::rightButtonDown(const QPoint& position) {
    if (editor_) {
        editor_->ShowContextMenu(position.x(), position.y());
    }
}

} // namespace raster
