#pragma once

#include "pxf.h"

#include <memory>
#include <string>

namespace pw::ui {
class MessageBoxes;
}

// The first input of a write whose pixels could not be read (a damaged
// file, a decoder that gave up): the write then fails, and the user is told
// which input could not be read rather than that the output could not be
// created.
class UnreadInput {
public:
    // The rows of source, noting path here when a read of them fails.
    Pxf Watch(const Pxf& source, const std::string& path);
    bool Failed() const { return !path_->empty(); }
    // Tells the user which input could not be read (127); false, for the
    // write that failed.
    bool Report(pw::ui::MessageBoxes& messages) const;

private:
    std::shared_ptr<std::string> path_ = std::make_shared<std::string>();
};

// Tells the user that the input at path could not be read (127); false.
bool ReportUnreadInput(const std::string& path, pw::ui::MessageBoxes& messages);
