// A window of another client of the test's X server, for tests that move the focus away from
// the player to another program.
#pragma once
#include <string>

namespace xwin {

class OtherWindow {
public:
    // Opens a connection, makes a small window and waits until it is mapped.
    OtherWindow();
    ~OtherWindow();
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;
    // The window id in decimal, as xdotool takes it; empty when no window could be made.
    std::string Id() const;

private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace xwin
