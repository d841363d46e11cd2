// The X screen the application will show on, read with a connection of its own before Qt opens
// one: its height and the desktop's Xft.dpi resource (in the RESOURCE_MANAGER string on the
// first screen's root window, as xrdb writes it).
#include "host/screen_scale.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace selvana::host
{

namespace
{

struct ConnectionCloser {
    void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};
struct ReplyFree {
    void operator()(void *reply) const { std::free(reply); }
};

std::optional<double> xftDpiIn(const std::string &resources)
{
    std::istringstream lines(resources);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Xft.dpi:", 0) != 0)
            continue;
        char *end = nullptr;
        double dpi = std::strtod(line.c_str() + 8, &end);
        if (end != line.c_str() + 8 && dpi > 0)
            return dpi;
    }
    return std::nullopt;
}

} // namespace

DesktopScreen readDesktopScreen()
{
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(
        xcb_connect(nullptr, &screenNumber));
    if (xcb_connection_has_error(connection.get()))
        return {};
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    xcb_window_t firstRoot = it.data ? it.data->root : XCB_NONE;
    DesktopScreen screen;
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
        if (i == screenNumber)
            screen.height = it.data->height_in_pixels;
    xcb_get_property_cookie_t cookie = xcb_get_property(
        connection.get(), 0, firstRoot, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16);
    std::unique_ptr<xcb_get_property_reply_t, ReplyFree> reply(
        xcb_get_property_reply(connection.get(), cookie, nullptr));
    if (reply && reply->format == 8) {
        auto *text = static_cast<const char *>(xcb_get_property_value(reply.get()));
        screen.xftDpi =
            xftDpiIn(std::string(text, size_t(xcb_get_property_value_length(reply.get()))));
    }
    return screen;
}

} // namespace selvana::host
