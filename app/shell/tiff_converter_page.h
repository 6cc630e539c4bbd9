#pragma once

#include "property_sheet.h"
#include "raster_image.h"
#include "tiff_creation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pw::ui {
class FileDialogs;
class FolderPicker;
} // namespace pw::ui

namespace raster {

class CatalogueTools;
class CHistoryComboBox;

// What the TIFF creator asks the user with beyond message boxes. The
// question and the progress window default to the program's dialogs.
struct TiffPageServices {
    pw::ui::FileDialogs& files;
    pw::ui::FolderPicker& folders;
    CatalogueTools& tools;
    FileExistsQuestion* question = nullptr;
    std::function<std::unique_ptr<TiffBatchProgress>()> makeProgress;
};

// Control ids of the page.
namespace tiffpage {
inline constexpr int kHistory = 1099;
inline constexpr int kBrowse = 1048;
inline constexpr int kProperties = 1001;
inline constexpr int kCreate = 1053;
inline constexpr int kCount = 1123;
inline constexpr int kStandard = 1143;
inline constexpr int kTiled = 1144;
inline constexpr int kCompressed = 1256;
inline constexpr int kUncompressed = 1155;
} // namespace tiffpage

// The second page of the sheet: the TIFF creator. Picks image files, shows
// or edits their georeferencing and converts them to TIFF with world files.
class CRasterTiffConverterDlg : public pw::ui::PropertyPage {
public:
    CRasterTiffConverterDlg(pw::ui::MessageBoxes& messages, TiffPageServices services);
    ~CRasterTiffConverterDlg() override;

    CRasterImage& image() { return image_; }
    const std::vector<std::string>& paths() const { return paths_; }
    CHistoryComboBox* history() const { return history_; }

protected:
    bool onInitDialog() override;
    void doDataExchange(pw::ui::DataExchange& dx) override;

private:
    void OnBrowse();
    void OnHistorySelection();
    void OnProperties();
    void OnCreate();
    // Looks the line up exactly, adds it with the item data when missing,
    // and selects it.
    void SelectLine(const std::string& line, quintptr data);
    void EnableActions();

    TiffPageServices services_;
    CHistoryComboBox* history_;
    CRasterImage image_;
    std::vector<std::string> paths_;
    std::string count_ = "0";
    int tiled_ = 1;
    int uncompressed_ = 1;
};

} // namespace raster
