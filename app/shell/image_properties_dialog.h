#pragma once

#include "dialog.h"

#include <memory>
#include <string>
#include <vector>

class CRasterImage;

namespace raster {

class CHistoryComboBox;

// Control ids of the dialog.
namespace imageprops {
inline constexpr int kPaths = 1161;
inline constexpr int kPixelSizeX = 1007;
inline constexpr int kPixelSizeY = 1005;
inline constexpr int kLowerLeftX = 1000;
inline constexpr int kLowerLeftY = 1002;
inline constexpr int kUpperRightX = 1008;
inline constexpr int kUpperRightY = 1006;
inline constexpr int kRotation = 1017;
inline constexpr int kWidth = 1003;
inline constexpr int kHeight = 1004;
inline constexpr int kShowPerPixel = 1137;
inline constexpr int kShowUpperRight = 1136;
inline constexpr int kExplanation = 1104;
inline constexpr int kFormat = 1062;
inline constexpr int kEncoding = 1138;
inline constexpr int kColourType = 1139;
inline constexpr int kPixelType = 1140;
inline constexpr int kTransparency = 1141;
inline constexpr int kTileX = 1069;
inline constexpr int kTileY = 1070;
inline constexpr int kRowLabel = 1142;
inline constexpr int kReset = 1001;
inline constexpr int kApply = 1151;
} // namespace imageprops

// What the imaging library knows of an image file and where it lies on the
// map. Editable for the TIFF creator's image; read-only when asked or when
// it stands for several files, then showing the file's own georeferencing.
class CImagePropertiesDlg : public pw::ui::Dialog {
public:
    CImagePropertiesDlg(CRasterImage& target, const std::vector<std::string>& paths, bool readOnly,
                        QWidget* parent, pw::ui::MessageBoxes& messages);
    ~CImagePropertiesDlg() override;

    bool readOnly() const { return readOnly_; }

protected:
    bool onInitDialog() override;
    void doDataExchange(pw::ui::DataExchange& dx) override;
    void onOK() override;
    void onCancel() override { endDialog(pw::ui::kIdCancel); }

private:
    void FillFields();
    void ShowRows();
    void ComputeUpperRight();
    void ComputePixelSize();
    void OnReset();
    bool OnApply();
    void OnPathSelection();
    void TakeGeoReference(const CRasterImage& image);
    // Says whether the target's georeferencing is the file's own, edited, or
    // missing from the file.
    void ExplainGeoReference();

    CRasterImage* target_;
    std::unique_ptr<CRasterImage> fileImage_;
    const std::vector<std::string>& paths_;
    CHistoryComboBox* pathsBox_ = nullptr;
    std::string path_;
    bool readOnly_;
    double pixelSizeX_ = 1.0, pixelSizeY_ = 1.0;
    double lowerLeftX_ = 0, lowerLeftY_ = 0;
    double upperRightX_ = 0, upperRightY_ = 0;
    double rotation_ = 0;
    int width_ = 0, height_ = 0;
    int showUpperRight_ = 0;
    std::string explanation_;
    std::string format_, encoding_, colourType_, pixelType_, transparency_;
    std::string tileX_, tileY_;
    std::string rowLabel_;
};

} // namespace raster
