#pragma once

#include "property_sheet.h"

namespace raster {

// The second page of the sheet: the TIFF creator. Its controls come with
// the image output.
class CRasterTiffConverterDlg : public pw::ui::PropertyPage {
public:
    explicit CRasterTiffConverterDlg(pw::ui::MessageBoxes& messages);
};

} // namespace raster
