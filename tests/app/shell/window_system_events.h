#pragma once

class QWidget;

namespace raster::testing {

// Asks for a window's close as a window manager does (its close button):
// the request is queued with the window system's events and delivered when
// the program next handles them; a window that a modal one blocks at that
// moment never sees it.
void closeAsWindowManager(QWidget& window);

} // namespace raster::testing
