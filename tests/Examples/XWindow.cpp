/*
 * Sends a close message to a window or reads one of its pixels, each over a display connection
 * opened and closed within the call, so calls share no state.
 */
#include "tests/Examples/XWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace xwin {

namespace {
Window IdOf(const std::string& windowId) { return static_cast<Window>(std::strtoul(windowId.c_str(), nullptr, 10)); }
}  // namespace

bool SendClose(const std::string& windowId) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = IdOf(windowId);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With no event mask, the server delivers the event to the client that created the window.
    bool ok = XSendEvent(d, e.xclient.window, False, NoEventMask, &e) != 0;
    XFlush(d);
    XCloseDisplay(d);
    return ok;
}

int64_t Pixel(const std::string& windowId, int x, int y) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return -1;
    int64_t out = -1;
    XImage* img = XGetImage(d, IdOf(windowId), x, y, 1, 1, AllPlanes, ZPixmap);
    if (img) {
        // Keeping the low 24 bits drops any padding or alpha byte and leaves -1 free to mean
        // failure.
        out = static_cast<int64_t>(XGetPixel(img, 0, 0) & 0xFFFFFF);
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return out;
}

}  // namespace xwin
