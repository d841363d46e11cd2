// On X11 the window manager owns iconifying and desktops: a _NET_ACTIVE_WINDOW request sent to
// the root window (EWMH) makes it de-iconify and activate the window, and _NET_WM_DESKTOP puts it
// on every desktop, so that no desktop is without it. Qt's own activateWindow() does not serve:
// it waits until the window is mapped again, which an iconified window or one on another desktop
// never is by itself. Qt reports no move to another desktop, so the property changes that tell
// of one (_NET_WM_DESKTOP on the window, _NET_CURRENT_DESKTOP on the root) are watched here.
#include "host/window_to_front.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace selvana::host
{

namespace
{

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, strlen(name), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

class DesktopWatch : public QAbstractNativeEventFilter
{
  public:
    DesktopWatch(xcb_connection_t *connection, QWidget *window, std::function<void()> moved)
        : window_(window), moved_(std::move(moved)),
          root_(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root),
          windowDesktop_(atom(connection, "_NET_WM_DESKTOP")),
          currentDesktop_(atom(connection, "_NET_CURRENT_DESKTOP"))
    {
    }
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
            return false;
        auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
        bool ours = window_->windowHandle() && change->window == window_->winId() &&
                    change->atom == windowDesktop_;
        if (ours || (change->window == root_ && change->atom == currentDesktop_))
            moved_();
        return false;
    }

  private:
    QWidget *window_;
    std::function<void()> moved_;
    xcb_window_t root_;
    xcb_atom_t windowDesktop_;
    xcb_atom_t currentDesktop_;
};

} // namespace

void watchWindowDesktop(QWidget *window, std::function<void()> moved)
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // Lives as long as the window; the window lives until the process ends.
    auto *watch = new DesktopWatch(connection, window, std::move(moved));
    QCoreApplication::instance()->installNativeEventFilter(watch);
    QObject::connect(window, &QObject::destroyed, [watch] {
        QCoreApplication::instance()->removeNativeEventFilter(watch);
        delete watch;
    });
}

void requestWindowToFront(QWidget *window)
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window->windowHandle()) { // Wayland, offscreen: Qt's own request
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
        return;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto ask = [&](const char *type, uint32_t first, uint32_t second) {
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = static_cast<xcb_window_t>(window->winId());
        request.type = atom(connection, type);
        request.data.data32[0] = first;
        request.data.data32[1] = second;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&request));
    };
    // On every desktop (a window manager does not switch desktops to activate a window), then
    // de-iconified and active; 2 says a pager asks, i.e. the user.
    ask("_NET_WM_DESKTOP", 0xFFFFFFFF, 2);
    ask("_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

} // namespace selvana::host
