#pragma once

class QWidget;

namespace pw::ui {

// Qt drops a window manager's request to close a window that a modal
// window blocks (a message box, a window-modal progress window) before the
// program sees it. On X11 this keeps such a request (the window manager's
// WM_DELETE_WINDOW message) and closes the window as soon as nothing
// blocks it any more, after the modal window has gone; on other platforms
// it does nothing. What keeps the request lives as a child of the window.
void keepBlockedCloses(QWidget& window);

} // namespace pw::ui
