#include "tiff_converter_page.h"

#include "qt_text.h"
#include "string_table.h"

namespace raster {
namespace {

constexpr int kTemplate = 129;
constexpr int kWidthDlu = 325;
constexpr int kHeightDlu = 290;

} // namespace

CRasterTiffConverterDlg::CRasterTiffConverterDlg(pw::ui::MessageBoxes& messages)
    : PropertyPage(messages, kWidthDlu, kHeightDlu,
                   pw::ui::qtString(pw::ui::dialogCaptionString(kTemplate))) {}

} // namespace raster
