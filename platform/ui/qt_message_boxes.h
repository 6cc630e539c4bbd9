#pragma once

#include "message_boxes.h"

namespace pw::ui {

// Message boxes as QMessageBox windows, captioned with the product name.
class QtMessageBoxes : public MessageBoxes {
public:
    Answer show(const MessageRequest& request) override;
};

} // namespace pw::ui
