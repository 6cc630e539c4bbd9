#pragma once

#include "catalogue_documents.h"
#include "catalogue_editor_page.h"
#include "editor_test_support.h"
#include "raster_catalogue.h"
#include "recent_catalogues.h"
#include "reference_list_box.h"
#include "shell_fakes.h"

#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace raster::testing {

// The editor page over scripted dialogs and message boxes, shown offscreen,
// with real images placed by the georeferencing module.
class EditorPage : public ::testing::Test {
protected:
    void TearDown() override { page_.reset(); }

    // Makes and shows the page; arguments as on the command line.
    CRasterCatalogueEditorDlg& show(std::vector<std::string> arguments = {}) {
        page_ = std::make_unique<CRasterCatalogueEditorDlg>(
            messages_, EditorServices{documents_, files_, folders_, tools_, std::move(arguments)});
        page_->show();
        return *page_;
    }
    CRasterCatalogueEditorDlg& page() { return *page_; }

    QAbstractButton* button(int id) { return page_->itemAs<QAbstractButton>(id); }
    bool enabled(int id) { return page_->item(id) && page_->item(id)->isEnabled(); }
    // Clicks like the user: nothing happens when the button is disabled.
    void click(int id) {
        QAbstractButton* control = button(id);
        ASSERT_NE(control, nullptr) << id;
        control->click();
    }
    // Selects the rows like the user, the caret on the last of them.
    void select(const std::vector<int>& rows);
    std::vector<int> selectedRows() { return page_->references().getSelItems(); }
    std::vector<std::string> rows();
    std::vector<std::string> storedPaths();

    // A new catalogue with images named name0.tif... added through the page.
    void newCatalogueWith(int count, const std::string& name = "image");
    // Adds the files through "Add to End" or "Insert".
    void addThroughPage(const std::vector<std::string>& paths, bool insert = false,
                        int panelChoice = 2);
    std::string image(const std::string& name, double x = 0, double y = 0) {
        return editor_test::placedTiff(dir_, name, x, y);
    }

    TempFolder dir_;
    RecentCatalogues recent_;
    pw::ui::testing::ScriptedMessageBoxes messages_;
    pw::ui::testing::ScriptedFileDialogs files_;
    pw::ui::testing::ScriptedFolderPicker folders_;
    RecordingTools tools_;
    CatalogueDocuments documents_{recent_, messages_, files_};
    std::unique_ptr<CRasterCatalogueEditorDlg> page_;
};

pw::ui::FileDialogResult chose(std::vector<std::string> paths, int panelChoice = -1);

} // namespace raster::testing
