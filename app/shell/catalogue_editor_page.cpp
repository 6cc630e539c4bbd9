#include "catalogue_editor_page.h"

#include "qt_text.h"
#include "string_table.h"

namespace raster {
namespace {

constexpr int kTemplate = 130;
constexpr int kWidthDlu = 325;
constexpr int kHeightDlu = 290;

} // namespace

CRasterCatalogueEditorDlg::CRasterCatalogueEditorDlg(pw::ui::MessageBoxes& messages,
                                                     RecentCatalogues& recent)
    : PropertyPage(messages, kWidthDlu, kHeightDlu,
                   pw::ui::qtString(pw::ui::dialogCaptionString(kTemplate))),
      recent_(recent) {}

void CRasterCatalogueEditorDlg::ShowContextMenu(int /*x*/, int /*y*/) {}

} // namespace raster
