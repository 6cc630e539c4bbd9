/*
 * Holds on to a window manager's close request that arrives while a modal window blocks a window,
 * then closes that window once it is unblocked. BlockedCloseKeeper is installed twice: as a native
 * filter for the whole application, where it notes a WM_DELETE_WINDOW message addressed to this
 * window while the blocked flag is set, and as a Qt event filter on the window, where the
 * WindowBlocked and WindowUnblocked events set and clear that flag. Neither filter ever swallows
 * an event.
 */
#include "blocked_close.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace pw::ui {
namespace {

// Passing 0 as only_if_exists makes the server create the atom when it does not exist yet; if
// there is no reply, XCB_ATOM_NONE is returned, and the reply is released with free as xcb
// requires.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

class BlockedCloseKeeper final : public QObject, public QAbstractNativeEventFilter {
public:
    // The window becomes the keeper's parent, so the keeper is deleted along with the window.
    BlockedCloseKeeper(QWidget& window, xcb_connection_t* connection)
        : QObject(&window), window_(window), protocols_(internAtom(connection, "WM_PROTOCOLS")),
          deleteWindow_(internAtom(connection, "WM_DELETE_WINDOW")) {
        window.installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // Sees the window system's events before Qt does, and lets Qt have
    // them all.
    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* /*result*/) override {
        if (blocked_ && eventType == "xcb_generic_event_t" &&
            isCloseRequest(*static_cast<const xcb_generic_event_t*>(message)))
            pending_ = true;
        return false;
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::WindowBlocked) {
            blocked_ = true;
        } else if (event->type() == QEvent::WindowUnblocked) {
            blocked_ = false;
            if (pending_) {
                pending_ = false;
                // Once the modal window's own handling is over.
                QTimer::singleShot(0, &window_, [window = &window_] {
                    if (window->isVisible())
                        window->close();
                });
            }
        }
        return false;
    }

private:
    // internalWinId is 0 until a native window exists, and the check keeps a message for window 0
    // from matching.
    bool isCloseRequest(const xcb_generic_event_t& event) const {
        // The top bit marks an event that another client sent.
        if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        // Format 32 means the message data is read as five 32-bit values, the first naming the
        // protocol.
        return message.format == 32 && message.type == protocols_ &&
               message.data.data32[0] == deleteWindow_ && window_.internalWinId() != 0 &&
               message.window == window_.internalWinId();
    }

    QWidget& window_;
    const xcb_atom_t protocols_;
    const xcb_atom_t deleteWindow_;
    bool blocked_ = false;
    bool pending_ = false;
};

} // namespace

void keepBlockedCloses(QWidget& window) {
    // Without a GUI application, or outside X11, there is no connection and nothing is installed.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection())
        new BlockedCloseKeeper(window, x11->connection());
}

} // namespace pw::ui
