#pragma once

#include "file_dialogs.h"
#include "message_boxes.h"

#include <cstdio>

// What the program's batches talk to, for a benchmark without a window.
namespace pwbench {

// Prints every message to the standard error and answers Yes.
class PrintedMessages final : public pw::ui::MessageBoxes {
public:
    pw::ui::Answer show(const pw::ui::MessageRequest& request) override {
        std::fprintf(stderr, "message: %s\n", request.text.c_str());
        return pw::ui::Answer::Yes;
    }
};

// Every file dialog is cancelled.
class NoFileDialogs final : public pw::ui::FileDialogs {
public:
    pw::ui::FileDialogResult run(const pw::ui::FileDialogRequest&) override { return {}; }
};

} // namespace pwbench
