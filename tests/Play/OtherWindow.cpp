/*
 * Holds a small mapped window on its own X connection for the object's lifetime; without a display
 * the object stays empty.
 */
#include "tests/Play/OtherWindow.h"

#include <X11/Xlib.h>

namespace xwin {

OtherWindow::OtherWindow() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    display_ = d;
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 300, 80, 60, 0, 0, 0xFFFFFF);
    // Selected before mapping: otherwise MapNotify could be missed and the loop below would block.
    XSelectInput(d, window_, StructureNotifyMask);
    XMapWindow(d, window_);
    for (XEvent e;;) {
        XNextEvent(d, &e);
        if (e.type == MapNotify) break;
    }
}

OtherWindow::~OtherWindow() {
    if (!display_) return;
    Display* d = static_cast<Display*>(display_);
    XDestroyWindow(d, window_);
    XCloseDisplay(d);
}

std::string OtherWindow::Id() const { return display_ ? std::to_string(window_) : std::string(); }

}  // namespace xwin
