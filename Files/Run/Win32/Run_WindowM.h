// The main window of the player, its window procedure, the keyboard hook, the message pump and
// the microsecond clock with its pumping sleep.
#pragma once
#include <cstdint>

#include "Port/Window/Window.h"

struct SDL_Window;

// The class every main window is made with.
inline constexpr const char* kMainWindowClass = "ZNTavelorinZN";
inline constexpr const char* kMainWindowCaption = "Tavelorin";
constexpr int kStockCursorCount = 15;

// Window state, main thread only.
struct MainWindowState {
    Port::TWindow* window = nullptr;  // null until made
    uint32_t style = 0;
    int32_t clientWidth = 0, clientHeight = 0;  // the game size clamped to the screen
    int32_t windowWidth = 0, windowHeight = 0;  // the outer size
    int32_t gameWidth = 0, gameHeight = 0;      // the general chunk's size, unclamped
    uint8_t hasFocus = 1;
    uint8_t applicationActive = 0;
    uint8_t windowVisible = 1;  // nothing changes it
    uint8_t inFullScreen = 0;   // set and cleared by the display reset
    Port::Cursor* currentCursor = nullptr;  // shown in the client area; null shows none
    int32_t cursorIndex = 0;                // 0 when the window flags show the cursor, else -1
    // In slot order: arrow, none (null), cross, I-beam, size NE-SW, size N-S, size NW-SE,
    // size W-E, up arrow, wait, hand, no, working in background, help, size all.
    Port::Cursor* stockCursors[kStockCursorCount] = {};
    Port::HookHandle keyboardHook = 0;
};
extern MainWindowState g_MainWindow;


// Makes the main window for a game of width x height (the general chunk's window size), shows
// it and loads the stock cursors. False when it cannot be made (or the size is not positive).
bool CreateMainWindow(int32_t width, int32_t height);
bool MainWindow_Exists();
// The SDL window behind the main window, for the drawing layer's OpenGL context; null when
// there is none.
SDL_Window* MainWindow_GetSDLWindow();
// Posts WM_QUIT to the main window: the main loop ends at the next pump.
void MainWindow_PostQuit();
// Destroys the main window (WM_DESTROY posts WM_QUIT) and forgets its state.
void MainWindow_Destroy();

intptr_t MainWindowProc(Port::TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t KeyboardHookProc(int code, uintptr_t wParam, intptr_t lParam);
// Draws the open login dialog, then drains the message queue; WM_QUIT clears run_flag and ends the drain at once, leaving the
// messages behind it queued.
void ProcessMessages();

// Test seam: sees every message the window procedure receives, before it acts.
using MainWindowObserver = void (*)(uint32_t message, uintptr_t wParam, intptr_t lParam);
void MainWindow_SetObserver(MainWindowObserver observer);

// ---- clock
// Sets the clock origin; installs Timing_Sleep as the sleep of Support_Sleep.
void Timing_Start();
// Microseconds since the origin.
uint64_t Timing_GetMicroseconds();
// Waits us microseconds (at most 3 s), pumping messages through the last millisecond or two.
void Timing_Sleep(int64_t us);
