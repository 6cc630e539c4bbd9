#pragma once

#include "file_dialogs.h"

#include <string>
#include <vector>

namespace raster {

// Picks one or more image files and, in its extra panel, the style in which
// their paths go into the catalogue: 0 full path, 1 relative to the
// catalogue file, 2 file name only. A style outside 0 to 2 shows as 2.
class CAddRefDialog {
public:
    CAddRefDialog(bool open, std::string filter, int entryStyle, QWidget* parent,
                  pw::ui::FileDialogs& dialogs);

    // IDOK (1) when files were chosen, else IDCANCEL (2). The panel's
    // choice is read back either way.
    int DoModal();
    const std::vector<std::string>& GetPathNames() const { return paths_; }
    int entryStyle() const { return entryStyle_; }

private:
    bool open_;
    std::string filter_;
    int entryStyle_;
    QWidget* parent_;
    pw::ui::FileDialogs& dialogs_;
    std::vector<std::string> paths_;
};

} // namespace raster
