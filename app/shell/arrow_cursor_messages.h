#pragma once

#include "message_boxes.h"

namespace raster {

// Message boxes shown with the normal pointer even while a step runs under
// the wait cursor, so that a question in the middle of a long step looks
// like one.
class ArrowCursorMessages final : public pw::ui::MessageBoxes {
public:
    explicit ArrowCursorMessages(pw::ui::MessageBoxes& boxes) : boxes_(boxes) {}
    pw::ui::Answer show(const pw::ui::MessageRequest& request) override;

private:
    pw::ui::MessageBoxes& boxes_;
};

} // namespace raster
