/*
 * Feeds a widget's top-level window a close request or a left click through Qt's window-system
 * entry, as the platform would. Each helper first calls winId so the window has a native handle,
 * then queues the events with asynchronous delivery so they arrive only when the event loop next
 * runs.
 */
#include "window_system_events.h"

#include <QEvent>
#include <QPointF>
#include <QWidget>
#include <QWindow>

// Qt's entry for the window system's events, exported by QtGui for its
// platform plug-ins; its header is not installed.
class QWindowSystemInterface {
public:
    // Tag type: as the template argument it selects queued delivery.
    struct AsynchronousDelivery {};
    template <typename Delivery> static bool handleCloseEvent(QWindow* window);
    template <typename Delivery>
    static bool handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                 Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                 Qt::KeyboardModifiers modifiers, Qt::MouseEventSource source);
};

namespace raster::testing {

void closeAsWindowManager(QWidget& window) {
    window.winId(); // makes the window's window-system side
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window.windowHandle());
}

void clickAsWindowSystem(QWidget& widget) {
    QWidget& window = *widget.window();
    window.winId();
    // The event goes to the top-level window's handle, so the position is taken in that window's
    // coordinates.
    const QPointF local = widget.mapTo(&window, widget.rect().center());
    const QPointF global = widget.mapToGlobal(widget.rect().center());
    // The press carries the left button in its state; the release carries no buttons.
    for (const auto& [state, type] :
         {std::pair{Qt::MouseButtons(Qt::LeftButton), QEvent::MouseButtonPress},
          std::pair{Qt::MouseButtons(Qt::NoButton), QEvent::MouseButtonRelease}})
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window.windowHandle(), local, global, state, Qt::LeftButton, type, Qt::NoModifier,
            Qt::MouseEventNotSynthesized);
}

} // namespace raster::testing
