// The display's station claim on X11: the selection `_SELVANA_STATION`, owned by an unmapped
// window of the station on Qt's own X connection. Selections belong to the X server, so one
// claim covers every screen of the display, as the key grabs on every root window do.
// Looking for an owner and taking the selection are two requests: two stations started at once
// could both find it free and both believe they hold it. The server is grabbed around the pair,
// so no other client's request comes between them.
#include "host/station_display.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace selvana::host
{

namespace
{

constexpr char selectionName[] = "_SELVANA_STATION";

template <typename Reply> using ReplyOwner = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    ReplyOwner<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name),
                              nullptr),
        std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t selectionOwner(xcb_connection_t *connection, xcb_atom_t selection)
{
    ReplyOwner<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                      nullptr),
        std::free);
    return reply ? reply->owner : xcb_window_t(XCB_NONE);
}

// An owner must be a window: one that is never mapped and takes no input.
xcb_window_t makeClaimWindow(xcb_connection_t *connection)
{
    xcb_window_t window = xcb_generate_id(connection);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    uint32_t overrideRedirect = 1;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    return window;
}

// Ungrabs the server however the claim goes.
class ServerGrab
{
  public:
    explicit ServerGrab(xcb_connection_t *connection) : connection_(connection)
    {
        xcb_grab_server(connection_);
    }
    ~ServerGrab()
    {
        xcb_ungrab_server(connection_);
        xcb_flush(connection_);
    }
    ServerGrab(const ServerGrab &) = delete;
    ServerGrab &operator=(const ServerGrab &) = delete;

  private:
    xcb_connection_t *connection_;
};

} // namespace

bool claimStationDisplay()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    xcb_atom_t selection = internAtom(connection, selectionName);
    if (selection == XCB_ATOM_NONE)
        return true; // a server that cannot say: the station starts as it did without a claim
    // Lives until the process ends, and the claim with it.
    static xcb_window_t claimWindow = makeClaimWindow(connection);
    ServerGrab grab(connection);
    xcb_window_t owner = selectionOwner(connection, selection);
    if (owner == claimWindow)
        return true;
    if (owner != XCB_NONE)
        return false;
    xcb_set_selection_owner(connection, claimWindow, selection, XCB_CURRENT_TIME);
    return selectionOwner(connection, selection) == claimWindow;
}

} // namespace selvana::host
