/*
 * Helpers of the EditorPage fixture that drive the page as a user would. A scripted file-dialog
 * answer is queued with chose before the button that opens the dialog is clicked, and the list and
 * catalogue are read back as row texts and stored paths. A global test environment for the
 * georeferencing module is registered when the test binary starts.
 */
#include "editor_page_fixture.h"

#include "qt_text.h"

#include <QItemSelectionModel>

namespace raster::testing {
namespace {

// Google Test takes ownership of the environment and runs its SetUp before any test.
const ::testing::Environment* const kGeoModule =
    ::testing::AddGlobalTestEnvironment(new editor_test::GeoModuleEnvironment);

} // namespace

pw::ui::FileDialogResult chose(std::vector<std::string> paths, int panelChoice) {
    pw::ui::FileDialogResult result;
    result.accepted = true;
    result.paths = std::move(paths);
    result.panelChoice = panelChoice;
    return result;
}

void EditorPage::select(const std::vector<int>& rows) {
    CReferenceListBox& list = page_->references();
    // Clearing first makes the selection exactly the given rows.
    list.clearSelection();
    for (int row : rows) {
        list.selectionModel()->setCurrentIndex(list.model()->index(row, 0),
                                               QItemSelectionModel::Select);
    }
}

std::vector<std::string> EditorPage::rows() {
    std::vector<std::string> texts;
    for (int i = 0; i < page_->references().getCount(); ++i) {
        texts.push_back(pw::ui::toUtf8(page_->references().getText(i)));
    }
    return texts;
}

std::vector<std::string> EditorPage::storedPaths() {
    std::vector<std::string> paths;
    const CRasterCatalogue* catalogue = documents_.Current();
    // With no current catalogue the list is empty.
    for (int i = 0; catalogue && i < catalogue->GetCount(); ++i) {
        paths.push_back(catalogue->GetAt(i)->GetStoredPath());
    }
    return paths;
}

void EditorPage::addThroughPage(const std::vector<std::string>& paths, bool insert,
                                int panelChoice) {
    // The answer is queued before the click because the click opens the dialog at once.
    files_.answer(chose(paths, panelChoice));
    click(insert ? editor::kInsert : editor::kAddToEnd);
}

void EditorPage::newCatalogueWith(int count, const std::string& name) {
    click(editor::kNew);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        // Each image is placed 40 units to the right of the one before.
        paths.push_back(image(name + std::to_string(i) + ".tif", 40.0 * i, 0));
    }
    // With a count of 0 no dialog is scripted and Add is never clicked, so the new catalogue stays
    // empty.
    if (count > 0) {
        addThroughPage(paths);
    }
}

} // namespace raster::testing
