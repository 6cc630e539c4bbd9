#pragma once

#include "catalogue_changes.h"

#include "property_sheet.h"

#include <string>
#include <vector>

class QMenu;

namespace pw::ui {
class FileDialogs;
class FolderPicker;
} // namespace pw::ui

namespace raster {

class CatalogueDocuments;
class CatalogueTools;
class CHistoryComboBox;
class CReferenceListBox;

// What the editor page works with.
struct EditorServices {
    CatalogueDocuments& documents;
    pw::ui::FileDialogs& files;
    pw::ui::FolderPicker& folders;
    CatalogueTools& tools;
    // The program's arguments after its name; the first one ending in
    // ".ric" is opened when the page starts.
    std::vector<std::string> arguments;
};

// Control ids of the page.
namespace editor {
inline constexpr int kHistory = 1100;
inline constexpr int kBrowse = 1023;
inline constexpr int kOffline = 1163;
inline constexpr int kOnline = 1164;
inline constexpr int kNew = 1001;
inline constexpr int kSearchPath = 1017;
inline constexpr int kSearchBrowse = 1107;
inline constexpr int kReferences = 1034;
inline constexpr int kAddToEnd = 1027;
inline constexpr int kInsert = 1045;
inline constexpr int kRemove = 1002;
inline constexpr int kMoveUp = 1036;
inline constexpr int kMoveDown = 1037;
inline constexpr int kClearAll = 1010;
inline constexpr int kRefProperties = 1152;
inline constexpr int kImgProperties = 1170;
inline constexpr int kSelection = 1153;
inline constexpr int kSubSample = 1003;
inline constexpr int kMerge = 1004;
inline constexpr int kCreateSdl = 1054;
inline constexpr int kSaveRic = 1025;
inline constexpr int kRicProperties = 1154;
// Context menu commands.
inline constexpr int kMenuProperties = 32776;
inline constexpr int kMenuMoveUp = 32777;
inline constexpr int kMenuMoveDown = 32778;
inline constexpr int kMenuRemove = 32780;
} // namespace editor

// The first page of the sheet: the catalogue editor. It shows the current
// catalogue as a list of references, edits, opens and saves it, and starts
// the tools on it. Offline only the catalogue is edited; online every
// image has been found on the search path and verified.
class CRasterCatalogueEditorDlg : public pw::ui::PropertyPage, public CatalogueChanges {
public:
    CRasterCatalogueEditorDlg(pw::ui::MessageBoxes& messages, EditorServices services);
    ~CRasterCatalogueEditorDlg() override;

    bool isCatalogueModified() const override;
    bool saveCatalogueAs() override;

    // The reference list's context menu at a point of the list; nothing
    // while no row is selected.
    virtual void ShowContextMenu(int x, int y);

    // Opens the catalogue at path and shows it (verifying it when online).
    void OpenAndShow(const std::string& path);
    void UpdateControls();
    void RefillList();
    void RefreshHistory();

    bool isOnline() const { return onlineMode_ == 1; }
    int entryStyle() const { return entryStyle_; }
    const std::string& searchPath() const { return searchPath_; }
    CHistoryComboBox& history() const { return *history_; }
    CReferenceListBox& references() const { return *references_; }

    // The text shown when a folder for the search path holds a ';'.
    static std::string SemicolonFolderText(const std::string& folder);

protected:
    bool onInitDialog() override;
    void doDataExchange(pw::ui::DataExchange& dx) override;
    void onShowWindow(bool shown) override;
    // Shows the menu at a global point and gives the chosen command, 0 for
    // none.
    virtual int TrackMenu(QMenu& menu, const QPoint& globalPosition);

private:
    void EnableCatalogueControls(bool enable);
    void OnHistorySelection();
    // VerifyCatalogue, with a progress window when it takes long.
    bool VerifyShowingProgress();
    void OnModeChange();
    void OnNew();
    void OnAddSearchFolder();
    void OnAddReferences(bool insert);
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void OnClearAll();
    void OnEntryProperties();
    void OnImageProperties();
    void OnCatalogueProperties();
    void OnCreateSdl();
    void OnSave();
    void OnTool(bool merge);
    bool SelectionIsContiguous(const std::vector<int>& rows) const;
    void InsertRow(int index, const void* entry, const std::string& text);

    EditorServices services_;
    CHistoryComboBox* history_;
    CReferenceListBox* references_;
    std::string searchPath_;
    std::string selectionText_;
    int onlineMode_ = 1;
    int entryStyle_ = 2;
};

} // namespace raster
