#pragma once

#include "bounding_box.h"
#include "dialog.h"

#include <string>

class CRasterCatalogue;

namespace raster {

class CatalogueTools;

// One catalogue entry, read-only: its stored path, its rectangle on the map
// and the resolved image path, with a button to the image's own properties.
class CEntryPropertiesDlg : public pw::ui::Dialog {
public:
    CEntryPropertiesDlg(QWidget* parent, pw::ui::MessageBoxes& messages, CatalogueTools& tools);

    // The entry to show: the box as "%lf" texts, the stored path as its
    // name, the full path as the image path ("Unknown" when empty).
    void Set(const CBoundingBox& box, const std::string& storedPath, const std::string& fullPath);

protected:
    bool onInitDialog() override;
    void doDataExchange(pw::ui::DataExchange& dx) override;
    void onOK() override { endDialog(pw::ui::kIdOk); }

private:
    void OnProperties();

    CatalogueTools& tools_;
    std::string imagePath_;
    std::string entryName_;
    std::string lowerLeftX_, lowerLeftY_, upperRightX_, upperRightY_;
};

// The rectangle that holds every image of a catalogue and their number.
class CCataloguePropertiesDlg : public pw::ui::Dialog {
public:
    CCataloguePropertiesDlg(const CRasterCatalogue* catalogue, QWidget* parent,
                            pw::ui::MessageBoxes& messages);

protected:
    bool onInitDialog() override;
    void doDataExchange(pw::ui::DataExchange& dx) override;
    void onOK() override { endDialog(pw::ui::kIdOk); }

private:
    double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    std::string count_;
    const CRasterCatalogue* catalogue_;
};

} // namespace raster
