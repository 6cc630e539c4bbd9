#pragma once

#include "catalogue_changes.h"

#include "property_sheet.h"

namespace raster {

class RecentCatalogues;

// The first page of the sheet: the catalogue editor. Its controls come with
// the catalogue model; until then it holds no catalogue.
class CRasterCatalogueEditorDlg : public pw::ui::PropertyPage, public CatalogueChanges {
public:
    CRasterCatalogueEditorDlg(pw::ui::MessageBoxes& messages, RecentCatalogues& recent);

    bool isCatalogueModified() const override { return false; }
    bool saveCatalogueAs() override { return false; }

    // The reference list's context menu at a point of the list; nothing
    // while no row is selected.
    virtual void ShowContextMenu(int x, int y);

private:
    RecentCatalogues& recent_;
};

} // namespace raster
