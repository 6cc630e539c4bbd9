/*
 * Wraps the shared file dialog for choosing catalogue entries. DoModal builds a multi-select
 * request that carries the entry-style panel, runs it, and keeps the chosen paths and style for
 * GetPathNames and entryStyle.
 */
#include "add_ref_dialog.h"

#include "dialog.h"
#include "string_table.h"

namespace raster {
namespace {

constexpr int kTitleString = 199;
constexpr int kFilenameOnlyStyle = 2;

pw::ui::ChoicePanel entryStylePanel(int entryStyle) {
    pw::ui::ChoicePanel panel;
    panel.groupId = 1179;
    panel.title = "Catalog Entry Style";
    panel.choices = {{1158, "Full File Path"},
                     {1257, "Path Relative To Raster Catalog File Location"},
                     {1258, "Filename Only "}};
    panel.selected = entryStyle;
    return panel;
}

} // namespace

CAddRefDialog::CAddRefDialog(bool open, std::string filter, int entryStyle, QWidget* parent,
                             pw::ui::FileDialogs& dialogs)
    : open_(open), filter_(std::move(filter)), entryStyle_(entryStyle), parent_(parent),
      dialogs_(dialogs) {}

int CAddRefDialog::DoModal() {
    // A style out of range is stored as 2 before the panel shows it, so entryStyle() then reports
    // 2 as well.
    if (entryStyle_ < 0 || entryStyle_ > kFilenameOnlyStyle) {
        entryStyle_ = kFilenameOnlyStyle;
    }
    pw::ui::FileDialogRequest request;
    request.open = open_;
    request.filter = filter_;
    request.title = std::string(pw::ui::loadString(kTitleString));
    request.multiSelect = true;
    // Files must exist only when opening.
    request.fileMustExist = open_;
    request.panel = entryStylePanel(entryStyle_);
    request.owner = parent_;

    const pw::ui::FileDialogResult result = dialogs_.run(request);
    // A negative panelChoice means the dialog gave no choice. Any other value is kept, even when
    // the dialog was cancelled.
    if (result.panelChoice >= 0) {
        entryStyle_ = result.panelChoice;
    }
    paths_ = result.accepted ? result.paths : std::vector<std::string>{};
    // Accepted with no paths counts as cancel.
    return result.accepted && !paths_.empty() ? pw::ui::kIdOk : pw::ui::kIdCancel;
}

} // namespace raster
