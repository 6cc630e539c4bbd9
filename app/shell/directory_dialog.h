#pragma once

#include <string>

namespace pw::ui {
class FolderPicker;
}

namespace raster {

// The folder picker: accepts an existing folder (read-only ones only when
// allowed) and makes it the working folder.
class CDirectoryDialog {
public:
    CDirectoryDialog(std::string title, bool allowReadOnly, pw::ui::FolderPicker& picker);

    // IDOK (1) when a folder was accepted, else IDCANCEL (2).
    int DoModal();
    std::string GetDirectory() const { return folder_; }

private:
    std::string title_;
    bool allowReadOnly_;
    pw::ui::FolderPicker& picker_;
    std::string folder_;
};

} // namespace raster
