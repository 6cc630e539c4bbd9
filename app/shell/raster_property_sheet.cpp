/*
 * Turns the stock property sheet into the program's main window. The standard button ids are
 * rerouted to About, Exit and Help, OK and Cancel get empty handlers, and every close goes through
 * onClose, which defers to OnExit. closePending_ ties these together, so repeated close requests
 * while one is waiting produce a single OnExit.
 */
#include "raster_property_sheet.h"

#include "about_dialog.h"
#include "artwork.h"
#include "catalogue_changes.h"
#include "version_info.h"

#include "blocked_close.h"
#include "busy_work.h"
#include "help_service.h"
#include "message_boxes.h"
#include "qt_text.h"
#include "string_table.h"

#include <QPointer>

namespace raster {
namespace {

constexpr int kSaveBeforeQuitString = 136;

struct ButtonChange {
    int standardId;
    int leftShift;
    int rightShift;
    int textString;
    int newId;
};

// Each button's left edge moves by leftShift and its right edge by rightShift, so it ends up 25
// pixels wider: an OK button spanning x 300 to 349 ends at 225 to 299.
constexpr ButtonChange kButtonChanges[] = {
    {pw::ui::kIdOk, -75, -50, 194, kAboutCommand},
    {pw::ui::kIdCancel, -50, -25, 195, kExitCommand},
    {pw::ui::kIdHelp, -25, 0, 196, kHelpCommand},
};

} // namespace

CRasterPropertySheet::CRasterPropertySheet(pw::ui::MessageBoxes& messages,
                                           pw::help::HelpService& help, CatalogueChanges& catalogue)
    : PropertySheet(nullptr, messages, pw::ui::qtString(pw::ui::kProductNameString)), help_(help),
      catalogue_(catalogue) {
    onCommand(kAboutCommand, [this] { OnAbout(); });
    onCommand(kExitCommand, [this] { OnExit(); });
    onCommand(kHelpCommand, [this] { help_.showContents(this); });
    // Enter and Escape never close the sheet.
    onCommand(pw::ui::kIdOk, [] {});
    onCommand(pw::ui::kIdCancel, [] {});
    pw::ui::keepBlockedCloses(*this);
}

bool CRasterPropertySheet::onInitDialog() {
    const bool shown = PropertySheet::onInitDialog();
    for (const ButtonChange& change : kButtonChanges) {
        QWidget* button = item(change.standardId);
        // A button the base sheet did not create is skipped.
        if (!button) {
            continue;
        }
        QRect place = button->geometry();
        place.setLeft(place.left() + change.leftShift);
        place.setRight(place.right() + change.rightShift);
        button->setGeometry(place);
        // The new id is the one the handlers registered in the constructor answer to.
        pw::ui::setControlId(button, change.newId);
        setItemText(change.newId, pw::ui::qtString(change.textString));
        button->repaint();
    }
    setWindowIcon(programIcon());
    return shown;
}

void CRasterPropertySheet::onClose() {
    if (closePending_) {
        return;
    }
    closePending_ = true;
    // QPointer becomes null if the sheet is destroyed before the deferred call runs. The flag is
    // cleared before OnExit, so a later close is not ignored.
    pw::ui::whenNoCommandRuns([sheet = QPointer<CRasterPropertySheet>(this)] {
        if (sheet) {
            sheet->closePending_ = false;
            sheet->OnExit();
        }
    });
}

void CRasterPropertySheet::OnAbout() {
    CAboutDlg about(this, messages());
    std::string version;
    // SetVersion is called only when GetVersionString finds a ProductVersion.
    if (GetVersionString("ProductVersion", version)) {
        about.SetVersion(aboutVersionText(version));
    }
    about.doModal();
}

void CRasterPropertySheet::OnExit() {
    // Yes saves and ends only if the save succeeds, No ends without saving, and Cancel or any
    // other answer keeps the sheet open.
    if (catalogue_.isCatalogueModified()) {
        const pw::ui::Answer answer =
            messages().ask(this, kSaveBeforeQuitString, pw::ui::Buttons::YesNoCancel);
        if (answer == pw::ui::Answer::Yes) {
            if (!catalogue_.saveCatalogueAs()) {
                return;
            }
        } else if (answer != pw::ui::Answer::No) {
            return;
        }
    }
    endDialog(0);
}

} // namespace raster
