/*
 * Two read-only properties dialogs fill private members and let data exchange move them into the
 * edits. CEntryPropertiesDlg takes its values through Set, which only stores strings, so they
 * reach the controls only through a later data exchange. CCataloguePropertiesDlg reads the count
 * and box from its catalogue in onInitDialog. Both show the box corners in four sideways-scrolling
 * read-only edits: the entry dialog as preformatted texts, the catalogue dialog as doubles.
 */
#include "properties_dialogs.h"

#include "catalogue_tools.h"
#include "plain_text.h"
#include "raster_catalogue.h"
#include "raster_image.h"

#include "data_exchange.h"
#include "message_boxes.h"
#include "qt_text.h"
#include "string_table.h"

#include <QLineEdit>

namespace raster {
namespace {

constexpr int kEntryTemplate = 142;
constexpr int kCatalogueTemplate = 173;
constexpr int kCannotOpenString = 120;
constexpr int kUnknownString = 167;

constexpr int kPropertiesButton = 1001;
constexpr int kEntryName = 1000;
constexpr int kImagePath = 1093;
constexpr int kEntryBox[4] = {1166, 1167, 1168, 1169};
constexpr int kCatalogueBox[4] = {1248, 1249, 1250, 1251};
constexpr int kCount = 1253;

// Builds a fresh string, since AppendFixed6 only appends to the text it is given.
std::string fixed6(double value) {
    std::string text;
    catalogue::AppendFixed6(text, value);
    return text;
}

// A read-only edit that scrolls sideways, for values to read and copy.
void addValueEdit(pw::ui::ControlHost& host, int id, const pw::ui::DluRect& rect) {
    QLineEdit* edit = host.addEdit(id, rect, true);
    // A cursor at 0 shows the start of a long value rather than its end.
    edit->setCursorPosition(0);
}

} // namespace

CEntryPropertiesDlg::CEntryPropertiesDlg(QWidget* parent, pw::ui::MessageBoxes& messages,
                                         CatalogueTools& tools)
    : Dialog(parent, messages, 322, 130,
             pw::ui::qtString(pw::ui::dialogCaptionString(kEntryTemplate))),
      tools_(tools) {
    addGroupBox(1218, QStringLiteral("Reference Information"), {5, 5, 310, 65});
    addLabel(1219, QStringLiteral("Entry Name:"), {15, 18, 100, 10});
    addValueEdit(*this, kEntryName, {135, 15, 170, 14});
    addLabel(1220, QStringLiteral("Lower Left MCS Coordinates:"), {15, 35, 105, 10});
    addLabel(1222, QStringLiteral("X:"), {125, 35, 9, 10});
    addValueEdit(*this, kEntryBox[0], {135, 33, 75, 13});
    addLabel(1223, QStringLiteral("Y:"), {221, 35, 9, 10});
    addValueEdit(*this, kEntryBox[1], {230, 33, 75, 13});
    addLabel(1221, QStringLiteral("Upper Right MCS Coordinates:"), {15, 51, 105, 10});
    addLabel(1224, QStringLiteral("X:"), {125, 51, 9, 10});
    addValueEdit(*this, kEntryBox[2], {135, 49, 75, 13});
    addLabel(1225, QStringLiteral("Y:"), {221, 51, 9, 10});
    addValueEdit(*this, kEntryBox[3], {230, 49, 75, 13});
    addGroupBox(1226, QStringLiteral("Referenced Image File Path"), {5, 75, 310, 30});
    addValueEdit(*this, kImagePath, {10, 86, 245, 14});
    addButton(kPropertiesButton, QStringLiteral("&Properties..."), {260, 85, 50, 15});
    addButton(pw::ui::kIdOk, QStringLiteral("&Close"), {133, 110, 55, 15},
              pw::ui::ButtonKind::Default);
    onCommand(kPropertiesButton, [this] { OnProperties(); });
}

void CEntryPropertiesDlg::Set(const CBoundingBox& box, const std::string& storedPath,
                              const std::string& fullPath) {
    // Each corner is turned into text once, here; changing the box after Set leaves these strings
    // as they were.
    lowerLeftX_ = fixed6(box.minX);
    lowerLeftY_ = fixed6(box.minY);
    upperRightX_ = fixed6(box.maxX);
    upperRightY_ = fixed6(box.maxY);
    // The stored path is shown as the entry's name, while the resolved path is the one Properties
    // opens.
    entryName_ = storedPath;
    imagePath_ = fullPath;
}

bool CEntryPropertiesDlg::onInitDialog() {
    const bool shown = Dialog::onInitDialog();
    // An empty resolved path leaves no image to open, so the edit shows the loaded Unknown string
    // and the Properties button is disabled. updateData(false) then pushes the replaced text into
    // the edit.
    if (imagePath_.empty()) {
        imagePath_ = std::string(pw::ui::loadString(kUnknownString));
        enableItem(kPropertiesButton, false);
        updateData(false);
    }
    // Long paths show their start.
    for (int id : {kEntryName, kImagePath}) {
        if (auto* edit = itemAs<QLineEdit>(id)) {
            edit->setCursorPosition(0);
        }
    }
    return shown;
}

void CEntryPropertiesDlg::doDataExchange(pw::ui::DataExchange& dx) {
    pw::ui::exchangeText(dx, kImagePath, imagePath_);
    pw::ui::exchangeText(dx, kEntryName, entryName_);
    pw::ui::exchangeText(dx, kEntryBox[0], lowerLeftX_);
    pw::ui::exchangeText(dx, kEntryBox[1], lowerLeftY_);
    pw::ui::exchangeText(dx, kEntryBox[2], upperRightX_);
    pw::ui::exchangeText(dx, kEntryBox[3], upperRightY_);
}

void CEntryPropertiesDlg::OnProperties() {
    CRasterImage image;
    // The image is opened afresh on each click from imagePath_, the resolved path, not from the
    // stored entry name.
    if (!image.OpenImage(imagePath_)) {
        // On failure the path is passed as the message's argument, and no properties are shown.
        messages().ask(this, kCannotOpenString, {imagePath_});
        return;
    }
    // The image is a local, so it stays open only for this call; the path goes as a one-element
    // list.
    tools_.ImageProperties(image, {imagePath_}, true, this);
}

CCataloguePropertiesDlg::CCataloguePropertiesDlg(const CRasterCatalogue* catalogue, QWidget* parent,
                                                 pw::ui::MessageBoxes& messages)
    : Dialog(parent, messages, 317, 95,
             pw::ui::qtString(pw::ui::dialogCaptionString(kCatalogueTemplate))),
      catalogue_(catalogue) {
    addGroupBox(1241, QStringLiteral("Bounding Box Containing All Images"), {5, 5, 305, 55});
    addLabel(1242, QStringLiteral("Lower Left MCS Coordinates:"), {12, 22, 108, 10});
    addLabel(1244, QStringLiteral("X:"), {124, 22, 9, 10});
    addValueEdit(*this, kCatalogueBox[0], {134, 20, 75, 13});
    addLabel(1245, QStringLiteral("Y:"), {217, 22, 9, 10});
    addValueEdit(*this, kCatalogueBox[1], {227, 20, 75, 13});
    addLabel(1243, QStringLiteral("Upper Right MCS Coordinates:"), {12, 39, 108, 10});
    addLabel(1246, QStringLiteral("X:"), {124, 39, 9, 10});
    addValueEdit(*this, kCatalogueBox[2], {134, 37, 75, 13});
    addLabel(1247, QStringLiteral("Y:"), {217, 39, 9, 10});
    addValueEdit(*this, kCatalogueBox[3], {227, 37, 75, 13});
    addLabel(1252, QStringLiteral("Number of Referenced Images:"), {5, 65, 110, 10});
    // The label starts at 0; onInitDialog writes the real count when a catalogue is given.
    addLabel(kCount, QStringLiteral("0"), {115, 65, 195, 10});
    addButton(pw::ui::kIdOk, QStringLiteral("&Close"), {255, 75, 55, 15},
              pw::ui::ButtonKind::Default);
}

bool CCataloguePropertiesDlg::onInitDialog() {
    const bool shown = Dialog::onInitDialog();
    // A null catalogue leaves the members untouched, and updateData is not called here.
    if (catalogue_) {
        // The count is turned into text for the label, while the corners are kept as doubles.
        count_ = std::to_string(catalogue_->GetCount());
        const CBoundingBox box = catalogue_->GetBoundingBox();
        minX_ = box.minX;
        minY_ = box.minY;
        maxX_ = box.maxX;
        maxY_ = box.maxY;
        updateData(false);
    }
    return shown;
}

void CCataloguePropertiesDlg::doDataExchange(pw::ui::DataExchange& dx) {
    // Unlike in the entry dialog, the box travels as doubles, so its text is whatever
    // exchangeDouble makes of them.
    pw::ui::exchangeDouble(dx, kCatalogueBox[0], minX_);
    pw::ui::exchangeDouble(dx, kCatalogueBox[1], minY_);
    pw::ui::exchangeDouble(dx, kCatalogueBox[2], maxX_);
    pw::ui::exchangeDouble(dx, kCatalogueBox[3], maxY_);
    pw::ui::exchangeText(dx, kCount, count_);
}

} // namespace raster
