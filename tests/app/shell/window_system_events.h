#pragma once

class QWidget;

namespace raster::testing {

// What the window system sends, queued with its events and delivered when
// the program next handles them, as they come while the program is busy.

// Asks for a window's close as a window manager does (its close button); a
// window that a modal one blocks at that moment never sees it.
void closeAsWindowManager(QWidget& window);

// A left click in the middle of the widget, pressed and released.
void clickAsWindowSystem(QWidget& widget);

} // namespace raster::testing
