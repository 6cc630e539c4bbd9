#pragma once

#include "imaging_library.h"

#include <memory>
#include <string>
#include <vector>

namespace pw::help {
class HelpService;
}
namespace pw::ui {
class FileDialogs;
class FolderPicker;
class MessageBoxes;
} // namespace pw::ui

namespace raster {

class CatalogueDocuments;
class CatalogueTools;
class CRasterCatalogueEditorDlg;
class CRasterTiffConverterDlg;
class RecentCatalogues;

// What the pages ask the user with beyond message boxes, the tools they
// start and the program's arguments after its name.
struct ShellServices {
    pw::ui::FileDialogs& files;
    pw::ui::FolderPicker& folders;
    CatalogueTools& tools;
    std::vector<std::string> arguments;
};

// The application object: loads the two plug-in modules when made, binds
// the help, makes the pages and runs the sheet, and on destruction deletes
// the pages before it unloads the modules it loaded, then the current
// catalogue.
class CRasterApp {
public:
    CRasterApp(ImagingLibrary& imaging, pw::help::HelpService& help, pw::ui::MessageBoxes& messages,
               RecentCatalogues& recent, ShellServices services);
    ~CRasterApp();
    CRasterApp(const CRasterApp&) = delete;
    CRasterApp& operator=(const CRasterApp&) = delete;

    // Runs the sheet until Exit; false: the program ends afterwards.
    bool InitInstance();

    CRasterCatalogueEditorDlg* editorPage() const { return editorPage_; }
    CRasterTiffConverterDlg* tiffPage() const { return tiffPage_; }
    CatalogueDocuments& documents() const { return *documents_; }

private:
    ImagingLibrary& imaging_;
    pw::help::HelpService& help_;
    pw::ui::MessageBoxes& messages_;
    RecentCatalogues& recent_;
    ShellServices services_;
    std::unique_ptr<CatalogueDocuments> documents_;
    CRasterTiffConverterDlg* tiffPage_ = nullptr;
    CRasterCatalogueEditorDlg* editorPage_ = nullptr;
    PxModuleHandle correlationModule_ = nullptr;
    PxModuleHandle lzwDecoderModule_ = nullptr;
};

} // namespace raster
