#pragma once

#include "item_widths.h"

#include "list_box.h"

namespace raster {

class CRasterCatalogueEditorDlg;

// The editor page's list of catalogue entries: extended selection, a
// horizontal extent that follows the widest row, and right clicks handed to
// the editor page for its context menu.
class CReferenceListBox : public pw::ui::ListBox {
    Q_OBJECT
public:
    explicit CReferenceListBox(QWidget* parent);

    // The editor becomes object when it is an editor page, else null.
    void SetEditor(QObject* object);

    int insertString(int index, const QString& text) override;
    int deleteString(int index) override;
    void resetContent() override;

protected:
    void rightButtonDown(const QPoint& position) override;

private:
    void measured(int index, const QString& text);

    ItemWidths widths_;
    CRasterCatalogueEditorDlg* editor_ = nullptr;
};

} // namespace raster
