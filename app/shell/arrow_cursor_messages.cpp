#include "arrow_cursor_messages.h"

#include <QCursor>
#include <QGuiApplication>

#include <vector>

namespace raster {

// Pops every override cursor off Qt's stack, shows the box, then pushes them back bottom first. A
// stack of wait under busy is lifted as busy, wait and restored as wait, busy.
pw::ui::Answer ArrowCursorMessages::show(const pw::ui::MessageRequest& request) {
    std::vector<QCursor> lifted;
    while (const QCursor* cursor = QGuiApplication::overrideCursor()) {
        lifted.push_back(*cursor);
        QGuiApplication::restoreOverrideCursor();
    }
    const pw::ui::Answer answer = boxes_.show(request);
    for (auto it = lifted.rbegin(); it != lifted.rend(); ++it) {
        QGuiApplication::setOverrideCursor(*it);
    }
    return answer;
}

} // namespace raster
