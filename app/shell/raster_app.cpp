/*
 * The application's lifetime runs in three stages. Construction loads both plug-ins, and either
 * handle may come back null. InitInstance's modal sheet is the whole session. Destruction frees
 * the pages InitInstance created with new and unloads only the handles that were loaded.
 */
#include "raster_app.h"

#include "catalogue_documents.h"
#include "catalogue_editor_page.h"
#include "raster_property_sheet.h"
#include "tiff_converter_page.h"

#include "help_service.h"

namespace raster {
namespace {

constexpr int kModuleFlags = 1;

int answerColourSystem() {
    return 1;
}

} // namespace

CRasterApp::CRasterApp(ImagingLibrary& imaging, pw::help::HelpService& help,
                       pw::ui::MessageBoxes& messages, RecentCatalogues& recent,
                       ShellServices services)
    : imaging_(imaging), help_(help), messages_(messages), recent_(recent),
      services_(std::move(services)),
      documents_(std::make_unique<CatalogueDocuments>(recent_, messages_, services_.files)) {
    correlationModule_ = imaging_.loadModule("qvcorrw.dll", kModuleFlags);
    lzwDecoderModule_ = imaging_.loadModule("pxlzwdec80.dll", kModuleFlags);
}

CRasterApp::~CRasterApp() {
    delete editorPage_;
    delete tiffPage_;
    for (PxModuleHandle module : {correlationModule_, lzwDecoderModule_}) {
        if (module) {
            imaging_.unloadModule(module);
        }
    }
    documents_->CloseCurrent();
}

bool CRasterApp::InitInstance() {
    imaging_.setColourCallback(answerColourSystem);
    help_.bindHelpFile("raster.hlp", 1);
    editorPage_ = new CRasterCatalogueEditorDlg(
        messages_, EditorServices{*documents_, services_.files, services_.folders, services_.tools,
                                  services_.arguments});
    tiffPage_ = new CRasterTiffConverterDlg(
        messages_,
        TiffPageServices{services_.files, services_.folders, services_.tools, nullptr, {}});

    // The editor page also serves as the sheet's CatalogueChanges, which Exit asks about unsaved
    // changes.
    CRasterPropertySheet sheet(messages_, help_, *editorPage_);
    sheet.addPage(editorPage_);
    sheet.addPage(tiffPage_);
    sheet.doModal();
    return false;
}

} // namespace raster
