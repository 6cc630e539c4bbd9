/*
 * Wraps a folder picker in a modal-dialog shape. DoModal asks the picker with the stored title and
 * read-only setting, and keeps the accepted folder for GetDirectory.
 */
#include "directory_dialog.h"

#include "dialog.h"
#include "file_dialogs.h"

namespace raster {

CDirectoryDialog::CDirectoryDialog(std::string title, bool allowReadOnly,
                                   pw::ui::FolderPicker& picker)
    : title_(std::move(title)), allowReadOnly_(allowReadOnly), picker_(picker) {}

int CDirectoryDialog::DoModal() {
    pw::ui::FolderRequest request;
    request.title = title_;
    request.allowReadOnly = allowReadOnly_;
    const auto folder = picker_.pick(request);
    // A cancelled pick leaves any folder from an earlier call in place.
    if (!folder) {
        return pw::ui::kIdCancel;
    }
    folder_ = *folder;
    return pw::ui::kIdOk;
}

} // namespace raster
