#include "window_manager_close.h"

#include <QWidget>
#include <QWindow>

// Qt's entry for the window system's events, exported by QtGui for its
// platform plug-ins; its header is not installed.
class QWindowSystemInterface {
public:
    struct AsynchronousDelivery {};
    template <typename Delivery> static bool handleCloseEvent(QWindow* window);
};

namespace raster::testing {

void closeAsWindowManager(QWidget& window) {
    window.winId(); // makes the window's window-system side
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window.windowHandle());
}

} // namespace raster::testing
