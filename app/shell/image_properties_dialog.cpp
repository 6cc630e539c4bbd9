/*
 * Shows an image file's format facts and lets the user view or edit where the image lies in map
 * coordinates. The constructor lays out every control in dialog units and wires the handlers.
 * onInitDialog opens the file, fills the path list and the fields, and locks the dialog when it is
 * read-only. Values live in members and move to and from the controls through doDataExchange via
 * updateData, so each handler reads the edits, computes, and then writes the results back. Edits
 * go to target_, which is the caller's image when editable and the opened file's image when
 * read-only; fileImage_ holds the file as opened, for Reset and the explanation.
 */
#include "image_properties_dialog.h"

#include "history_combo_box.h"

#include "image_file_open.h"
#include "px_attributes.h"
#include "raster_image.h"

#include "data_exchange.h"
#include "folder_listing.h"
#include "message_boxes.h"
#include "qt_text.h"
#include "string_table.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace raster {
namespace {

using namespace imageprops;

constexpr int kTemplate = 140;
constexpr int kCannotOpenString = 120;
constexpr int kNoGeoEditableString = 160;
constexpr int kOriginalEditableString = 161;
constexpr int kEditedString = 162;
constexpr int kUnknownString = 167;
constexpr int kNotTiledString = 172;
constexpr int kNoTransparencyString = 173;
constexpr int kUpperRightLabelString = 174;
constexpr int kPerPixelLabelString = 175;
constexpr int kNoGeoReadOnlyString = 183;
constexpr int kOriginalReadOnlyString = 184;

constexpr double kDegreesPerRadian = 57.29577951308232;

std::string text(int id) {
    return std::string(pw::ui::loadString(id));
}

// Codes 1 to 4 map onto four consecutive string-table entries; any other code reads as unknown.
std::string pixelTypeText(int code) {
    return code >= 1 && code <= 4 ? text(162 + code) : text(kUnknownString);
}

// The same scheme as pixelTypeText, with its own block of four entries.
std::string colourTypeText(int id) {
    return id >= 1 && id <= 4 ? text(167 + id) : text(kUnknownString);
}

// The six georeferencing edits: typing in any of them enables Apply, and read-only mode locks them
// all.
constexpr int kCoordinateEdits[] = {kLowerLeftX,  kLowerLeftY, kPixelSizeY,
                                    kUpperRightY, kPixelSizeX, kUpperRightX};

} // namespace

CImagePropertiesDlg::CImagePropertiesDlg(CRasterImage& target,
                                         const std::vector<std::string>& paths, bool readOnly,
                                         QWidget* parent, pw::ui::MessageBoxes& messages)
    : Dialog(parent, messages, 300, 280, pw::ui::qtString(pw::ui::dialogCaptionString(kTemplate))),
      target_(&target), paths_(paths), path_(paths.empty() ? std::string() : paths.front()),
      readOnly_(readOnly || paths.size() > 1) {
    addLabel(1230, QStringLiteral("File:"), {7, 9, 25, 9});
    // Kept as a typed pointer for the list calls made in onInitDialog and OnPathSelection.
    pathsBox_ = place(new CHistoryComboBox(this), kPaths, {35, 7, 258, 14});

    addGroupBox(1231, QStringLiteral("Image Information"), {7, 25, 286, 102});
    const struct {
        int id;
        const char* label;
        int y;
    } facts[] = {{kFormat, "Format:", 37},
                 {kEncoding, "Encoding:", 48},
                 {kColourType, "Color Type:", 59},
                 {kPixelType, "Pixel Type:", 70},
                 {kTransparency, "Transparency Index:", 81}};
    // Caption label ids count up from 1232. Each fact also gets a blank value label under its own
    // id, which data exchange fills.
    int labelId = 1232;
    for (const auto& fact : facts) {
        addLabel(labelId++, QString::fromLatin1(fact.label), {13, fact.y, 80, 9});
        addLabel(fact.id, {}, {95, fact.y, 192, 9});
    }
    addLabel(labelId++, QStringLiteral("Width:"), {13, 95, 80, 9});
    addEdit(kWidth, {95, 93, 60, 12}, true);
    addLabel(labelId++, QStringLiteral("Height:"), {165, 95, 40, 9});
    addEdit(kHeight, {210, 93, 60, 12}, true);
    addLabel(labelId++, QStringLiteral("Tile Width:"), {13, 110, 80, 9});
    addEdit(kTileX, {95, 108, 60, 12}, true);
    addLabel(labelId++, QStringLiteral("Tile Height:"), {165, 110, 40, 9});
    addEdit(kTileY, {210, 108, 60, 12}, true);

    addGroupBox(1245, QStringLiteral("Georeferencing"), {7, 131, 286, 123});
    addLabel(kExplanation, {}, {13, 142, 274, 44})->setWordWrap(true);
    addRadio(kShowPerPixel, QStringLiteral("Show MCS Units Per Pixel"), {13, 188, 130, 12},
             pw::ui::RadioGroup::Start);
    addRadio(kShowUpperRight, QStringLiteral("Show Upper Right Coordinates"), {150, 188, 135, 12},
             pw::ui::RadioGroup::Continue);
    addLabel(1246, QStringLiteral("X"), {125, 203, 70, 9});
    addLabel(1247, QStringLiteral("Y"), {205, 203, 70, 9});
    addLabel(1248, QStringLiteral("Lower Left MCS Coordinates:"), {13, 214, 108, 9});
    addEdit(kLowerLeftX, {125, 212, 75, 12});
    addEdit(kLowerLeftY, {205, 212, 75, 12});
    addLabel(kRowLabel, {}, {13, 227, 108, 9});
    // The per-pixel and upper-right pairs sit on the same row; ShowRows shows one pair and hides
    // the other.
    addEdit(kPixelSizeX, {125, 225, 75, 12});
    addEdit(kPixelSizeY, {205, 225, 75, 12});
    addEdit(kUpperRightX, {125, 225, 75, 12});
    addEdit(kUpperRightY, {205, 225, 75, 12});
    addLabel(1249, QStringLiteral("Rotation (degrees):"), {13, 240, 108, 9});
    addEdit(kRotation, {125, 238, 75, 12}, true);

    addButton(kReset, QStringLiteral("&Reset"), {7, 260, 50, 14});
    addButton(kApply, QStringLiteral("&Apply"), {131, 260, 50, 14});
    addButton(pw::ui::kIdOk, QStringLiteral("&OK"), {187, 260, 50, 14},
              pw::ui::ButtonKind::Default);
    addButton(pw::ui::kIdCancel, QStringLiteral("&Cancel"), {243, 260, 50, 14});

    onCommand(kReset, [this] { OnReset(); });
    onCommand(kApply, [this] { OnApply(); });
    // showUpperRight_ mirrors the radio pair: 0 for per-pixel and 1 for upper-right, the index
    // exchangeRadio uses from kShowPerPixel.
    onCommand(kShowUpperRight, [this] {
        showUpperRight_ = 1;
        ShowRows();
    });
    onCommand(kShowPerPixel, [this] {
        showUpperRight_ = 0;
        ShowRows();
    });
    onSelectionChange(kPaths, [this] { OnPathSelection(); });
    // Apply is switched off only in onInitDialog, so after any coordinate edit it stays enabled.
    for (int id : kCoordinateEdits)
        onEditChange(id, [this] { enableItem(kApply, true); });
    // Finishing an upper-right edit derives the pixel size. Finishing a pixel-size or lower-left
    // edit derives the upper right. This way the hidden pair always agrees with the shown one when
    // the user toggles the radio.
    for (int id : {kUpperRightX, kUpperRightY})
        connect(itemAs<QLineEdit>(id), &QLineEdit::editingFinished, this,
                [this] { ComputePixelSize(); });
    for (int id : {kPixelSizeX, kPixelSizeY, kLowerLeftX, kLowerLeftY})
        connect(itemAs<QLineEdit>(id), &QLineEdit::editingFinished, this,
                [this] { ComputeUpperRight(); });
}

CImagePropertiesDlg::~CImagePropertiesDlg() = default;

bool CImagePropertiesDlg::onInitDialog() {
    // The dialog opens its own copy of the file. If that fails, it reports the path and ends with
    // Cancel before the window is shown.
    fileImage_ = std::make_unique<CRasterImage>();
    if (!fileImage_->OpenImage(path_)) {
        messages().ask(this, kCannotOpenString, {path_});
        endDialog(pw::ui::kIdCancel);
        return false;
    }
    // When read-only, the file's own image becomes the target, so the caller's image is never
    // touched.
    if (readOnly_)
        target_ = fileImage_.get();
    // In the order the file dialog lists names: sheet_2 before sheet_10.
    std::vector<std::string> listed = paths_;
    // The copy is sorted so that paths_ keeps the caller's order; a stable sort keeps equally
    // ranked names in their given order.
    std::stable_sort(listed.begin(), listed.end(), pw::ui::listedBefore);
    for (const std::string& path : listed)
        pathsBox_->insertString(-1, pw::ui::toQString(path));
    pathsBox_->setCurSel(pathsBox_->findStringExact(-1, pw::ui::toQString(path_)));
    FillFields();
    // Disabled after FillFields, so the dialog opens with nothing to apply.
    enableItem(kApply, false);
    if (readOnly_) {
        for (int id : {kReset, int(pw::ui::kIdCancel), kApply})
            showItem(id, false);
        for (int id : kCoordinateEdits)
            itemAs<QLineEdit>(id)->setReadOnly(true);
        // The only button left, in the middle.
        item(pw::ui::kIdOk)->setGeometry(toPixels({125, 260, 50, 14}));
    }
    return true;
}

void CImagePropertiesDlg::doDataExchange(pw::ui::DataExchange& dx) {
    pw::ui::exchangeDouble(dx, kPixelSizeX, pixelSizeX_);
    pw::ui::exchangeDouble(dx, kPixelSizeY, pixelSizeY_);
    pw::ui::exchangeDouble(dx, kLowerLeftX, lowerLeftX_);
    pw::ui::exchangeDouble(dx, kLowerLeftY, lowerLeftY_);
    pw::ui::exchangeDouble(dx, kUpperRightX, upperRightX_);
    pw::ui::exchangeDouble(dx, kUpperRightY, upperRightY_);
    // Runs only when writing to the controls, so updateData(true) reads back just the six
    // coordinates and the radio choice.
    if (!dx.saving()) {
        // Shown in degrees, never read back.
        double degrees = rotation_ * kDegreesPerRadian;
        pw::ui::exchangeDouble(dx, kRotation, degrees);
        pw::ui::exchangeInt(dx, kWidth, width_);
        pw::ui::exchangeInt(dx, kHeight, height_);
        for (auto [id, value] : {std::pair{kExplanation, &explanation_},
                                 {kFormat, &format_},
                                 {kEncoding, &encoding_},
                                 {kColourType, &colourType_},
                                 {kPixelType, &pixelType_},
                                 {kTransparency, &transparency_},
                                 {kTileX, &tileX_},
                                 {kTileY, &tileY_},
                                 {kRowLabel, &rowLabel_}})
            pw::ui::exchangeText(dx, id, *value);
    }
    pw::ui::exchangeRadio(dx, kShowPerPixel, showUpperRight_);
}

void CImagePropertiesDlg::TakeGeoReference(const CRasterImage& image) {
    // A file without georeferencing starts at one unit per pixel, with origin and rotation both 0.
    if (image.IsGeoReferenced()) {
        pixelSizeX_ = image.GetPixelSizeX();
        pixelSizeY_ = image.GetPixelSizeY();
        lowerLeftX_ = image.GetOriginX();
        lowerLeftY_ = image.GetOriginY();
        rotation_ = image.GetRotation();
    } else {
        pixelSizeX_ = pixelSizeY_ = 1.0;
        lowerLeftX_ = lowerLeftY_ = 0;
        rotation_ = 0;
    }
}

void CImagePropertiesDlg::FillFields() {
    // Cleared first, so a file that cannot be read shows blank facts and a 0 by 0 size rather than
    // the previous file's.
    format_ = encoding_ = colourType_ = pixelType_ = transparency_ = tileX_ = tileY_ = {};
    width_ = height_ = 0;
    if (!path_.empty()) {
        PxFileDesc file = OpenImageForReading(path_);
        if (!file.isNull()) {
            const char* format = file.formatName();
            format_ = format ? format : "";
            width_ = file.size().width;
            height_ = file.size().height;
            pixelType_ = pixelTypeText(file.pixelType().code());
            colourType_ = colourTypeText(file.colorSpace().id());
            const char* encoding = file.encodingName();
            encoding_ = encoding ? encoding : "";
            PxAttributeValue tileWidth{}, tileLength{};
            file.getAttribute(TileWidth, &tileWidth);
            file.getAttribute(TileLength, &tileLength);
            // A tile dimension that is missing or 0 counts as untiled.
            if (tileWidth.integer == 0 || tileLength.integer == 0) {
                tileX_ = tileY_ = text(kNotTiledString);
            } else {
                tileX_ = std::to_string(tileWidth.integer);
                tileY_ = std::to_string(tileLength.integer);
            }
            PxAttributeValue transparency{};
            // Only a getAttribute result of 1 shows the index; any other result shows the
            // no-transparency text.
            transparency_ = file.getAttribute(TransparencyIndex, &transparency) == 1
                                ? std::to_string(transparency.integer)
                                : text(kNoTransparencyString);
            file.release();
        }
    }
    // Georeferencing is taken from target_, so an editable dialog shows the caller's current
    // values, which may already differ from the file's.
    TakeGeoReference(*target_);
    ExplainGeoReference();
    // Upper right is lower left plus size times pixel size. For example, width 1000, pixel size
    // 0.5 and lower left 200 give 1000 × 0.5 + 200 = 700.
    upperRightX_ = width_ * pixelSizeX_ + lowerLeftX_;
    upperRightY_ = height_ * pixelSizeY_ + lowerLeftY_;
    ShowRows();
}

void CImagePropertiesDlg::ExplainGeoReference() {
    const CRasterImage& file = *fileImage_;
    if (file.IsGeoReferenced()) {
        // Counts as original only when pixel sizes and origin equal the file's exactly, compared
        // as doubles.
        const bool original = target_->IsGeoReferenced() &&
                              target_->GetPixelSizeX() == file.GetPixelSizeX() &&
                              target_->GetPixelSizeY() == file.GetPixelSizeY() &&
                              target_->GetOriginX() == file.GetOriginX() &&
                              target_->GetOriginY() == file.GetOriginY();
        // "Edited" takes precedence: a changed target reads as edited in either mode.
        explanation_ = text(!original   ? kEditedString
                            : readOnly_ ? kOriginalReadOnlyString
                                        : kOriginalEditableString);
    } else {
        explanation_ = text(readOnly_ ? kNoGeoReadOnlyString : kNoGeoEditableString);
    }
}

void CImagePropertiesDlg::ShowRows() {
    const bool upperRight = showUpperRight_ == 1;
    rowLabel_ = text(upperRight ? kUpperRightLabelString : kPerPixelLabelString);
    showItem(kUpperRightX, upperRight);
    showItem(kUpperRightY, upperRight);
    showItem(kPixelSizeX, !upperRight);
    showItem(kPixelSizeY, !upperRight);
    // Pushes every member to the controls, which also writes the new row label.
    updateData(false);
}

void CImagePropertiesDlg::ComputeUpperRight() {
    // A failed read stops here, so nothing is derived from unreadable input.
    if (!updateData(true))
        return;
    upperRightX_ = width_ * pixelSizeX_ + lowerLeftX_;
    upperRightY_ = height_ * pixelSizeY_ + lowerLeftY_;
    updateData(false);
}

// The inverse of the upper-right sum. For example, lower left 200, upper right 700 and width 1000
// give (700 − 200) / 1000 = 0.5.
void CImagePropertiesDlg::ComputePixelSize() {
    if (!updateData(true))
        return;
    // An empty image has no pixel size to derive.
    if (width_ > 0)
        pixelSizeX_ = (upperRightX_ - lowerLeftX_) / width_;
    if (height_ > 0)
        pixelSizeY_ = (upperRightY_ - lowerLeftY_) / height_;
    updateData(false);
}

void CImagePropertiesDlg::OnReset() {
    // Returns the fields to the file's own georeferencing, or to the neutral defaults when it has
    // none; the target changes only on Apply or OK.
    TakeGeoReference(*fileImage_);
    upperRightX_ = width_ * pixelSizeX_ + lowerLeftX_;
    upperRightY_ = height_ * pixelSizeY_ + lowerLeftY_;
    updateData(false);
}

bool CImagePropertiesDlg::OnApply() {
    if (!updateData(true))
        return false;
    // A zero pixel size is replaced by 1 before being written to the target.
    if (pixelSizeX_ == 0)
        pixelSizeX_ = 1.0;
    if (pixelSizeY_ == 0)
        pixelSizeY_ = 1.0;
    target_->SetPixelSize(pixelSizeX_, pixelSizeY_);
    target_->SetOrigin(lowerLeftX_, lowerLeftY_);
    target_->SetRotation(rotation_);
    // Apply always marks the target as georeferenced, even when the values are still the defaults.
    target_->SetGeoReferenced(true);
    // Re-run so the explanation changes to "edited" or back to "original" to match what was just
    // written.
    ExplainGeoReference();
    updateData(false);
    return true;
}

void CImagePropertiesDlg::onOK() {
    // Read-only skips Apply and simply closes. An editable dialog stays open when the edits cannot
    // be read.
    if (!readOnly_ && !OnApply())
        return;
    endDialog(pw::ui::kIdOk);
}

void CImagePropertiesDlg::OnPathSelection() {
    const int index = pathsBox_->getCurSel();
    if (index < 0)
        return;
    const std::string chosen = pw::ui::toUtf8(pathsBox_->getLBText(index));
    auto opened = std::make_unique<CRasterImage>();
    // The chosen file is opened before anything changes, so a failure keeps the current file and
    // target.
    if (opened->OpenImage(chosen)) {
        path_ = chosen;
        fileImage_ = std::move(opened);
        // The new file becomes the target as well, so the georeferencing shown is that file's own.
        target_ = fileImage_.get();
    } else {
        messages().ask(this, kCannotOpenString, {chosen});
        // An unreadable path is removed from the list, and the selection returns to the current
        // file.
        pathsBox_->deleteString(index);
        pathsBox_->setCurSel(pathsBox_->findStringExact(-1, pw::ui::toQString(path_)));
    }
    FillFields();
}

} // namespace raster
