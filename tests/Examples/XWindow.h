// Small X requests the example tests make of a game's window, kept apart from the X headers
// (they define names such as None and Status that clash with the test framework's).
#pragma once
#include <cstdint>
#include <string>

namespace xwin {

// Asks the window to close as a window manager's close box does (WM_DELETE_WINDOW).
bool SendClose(const std::string& windowId);

// The colour (0xRRGGBB) of a pixel of the window, or -1 when it cannot be read.
int64_t Pixel(const std::string& windowId, int x, int y);

}  // namespace xwin
