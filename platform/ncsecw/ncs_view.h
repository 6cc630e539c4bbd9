#pragma once

#include "ncs_ecw.h"

#include <string>

namespace ncsecw {

// One open view with its file information, closed (freeing the decoder's
// cache) when the object goes. A view that opens but gives no file
// information is closed at once and the object stays empty.
class FileView {
public:
    FileView() = default;
    explicit FileView(const std::string& path) { open(path); }
    ~FileView() { close(); }
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    // Closes any view held, then opens one on path; true when both the open
    // and the file information succeeded.
    bool open(const std::string& path);
    void close();

    bool isOpen() const { return view_ != nullptr; }
    NcsFileView* view() const { return view_; }
    // Valid while the view is open.
    const NcsFileInfo& info() const { return *info_; }

private:
    NcsFileView* view_ = nullptr;
    NcsFileInfo* info_ = nullptr;
};

} // namespace ncsecw
