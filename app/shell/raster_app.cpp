#include "raster_app.h"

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
                       pw::ui::MessageBoxes& messages, RecentCatalogues& recent)
    : imaging_(imaging), help_(help), messages_(messages), recent_(recent) {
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
}

bool CRasterApp::InitInstance() {
    imaging_.setColourCallback(answerColourSystem);
    help_.bindHelpFile("raster.hlp", 1);
    editorPage_ = new CRasterCatalogueEditorDlg(messages_, recent_);
    tiffPage_ = new CRasterTiffConverterDlg(messages_);

    CRasterPropertySheet sheet(messages_, help_, *editorPage_);
    sheet.addPage(editorPage_);
    sheet.addPage(tiffPage_);
    sheet.doModal();
    return false;
}

} // namespace raster
