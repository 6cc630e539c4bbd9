#pragma once

#include "imaging_library.h"

namespace pw::help {
class HelpService;
}
namespace pw::ui {
class MessageBoxes;
}

namespace raster {

class CRasterCatalogueEditorDlg;
class CRasterTiffConverterDlg;
class RecentCatalogues;

// The application object: loads the two plug-in modules when made, binds
// the help, makes the pages and runs the sheet, and on destruction deletes
// the pages before it unloads the modules it loaded.
class CRasterApp {
public:
    CRasterApp(ImagingLibrary& imaging, pw::help::HelpService& help, pw::ui::MessageBoxes& messages,
               RecentCatalogues& recent);
    ~CRasterApp();
    CRasterApp(const CRasterApp&) = delete;
    CRasterApp& operator=(const CRasterApp&) = delete;

    // Runs the sheet until Exit; false: the program ends afterwards.
    bool InitInstance();

    CRasterCatalogueEditorDlg* editorPage() const { return editorPage_; }
    CRasterTiffConverterDlg* tiffPage() const { return tiffPage_; }

private:
    ImagingLibrary& imaging_;
    pw::help::HelpService& help_;
    pw::ui::MessageBoxes& messages_;
    RecentCatalogues& recent_;
    CRasterTiffConverterDlg* tiffPage_ = nullptr;
    CRasterCatalogueEditorDlg* editorPage_ = nullptr;
    PxModuleHandle correlationModule_ = nullptr;
    PxModuleHandle lzwDecoderModule_ = nullptr;
};

} // namespace raster
