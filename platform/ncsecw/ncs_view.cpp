/*
 * Holds one decoder view and its file information together: open first releases any view held, and
 * a view whose information cannot be read is closed before open reports failure.
 */
#include "ncs_view.h"

namespace ncsecw {

bool FileView::open(const std::string& path) {
    close();
    NcsFileView* view = nullptr;
    if (NCScbmOpenFileView(path.c_str(), &view, nullptr) != NcsSuccess || !view)
        return false;
    NcsFileInfo* info = nullptr;
    if (NCScbmGetViewFileInfo(view, &info) != NcsSuccess || !info) {
        NCScbmCloseFileViewEx(view, 1);
        return false;
    }
    view_ = view;
    info_ = info;
    return true;
}

void FileView::close() {
    if (view_)
        NCScbmCloseFileViewEx(view_, 1);
    view_ = nullptr;
    info_ = nullptr;
}

} // namespace ncsecw
