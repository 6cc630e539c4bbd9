#pragma once

#include "property_sheet.h"

namespace pw::help {
class HelpService;
}

namespace raster {

class CatalogueChanges;

inline constexpr int kAboutCommand = 12000;
inline constexpr int kExitCommand = 12001;
inline constexpr int kHelpCommand = 12002;

// The program's only window: the editor and TIFF pages on one row of tabs,
// with the standard buttons turned into About, Exit and Help. Enter and
// Escape do nothing; Exit, also when the window is closed, asks to save a
// modified catalogue first and is the only way the sheet ends. A close that
// arrives while a command runs (a save that redraws the window between its
// row bands) is kept and acted on once the command is over; on X11 so is one
// that arrives while a modal window (a message box, a batch's progress
// window) blocks the sheet, once that window has gone.
class CRasterPropertySheet : public pw::ui::PropertySheet {
public:
    CRasterPropertySheet(pw::ui::MessageBoxes& messages, pw::help::HelpService& help,
                         CatalogueChanges& catalogue);

protected:
    bool onInitDialog() override;
    void onClose() override;

private:
    void OnAbout();
    void OnExit();

    pw::help::HelpService& help_;
    CatalogueChanges& catalogue_;
    bool closePending_ = false;
};

} // namespace raster
