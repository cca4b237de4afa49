// The window and message-queue layer over SDL2.
//
// The player is written against a window with a window procedure and a message queue: input
// arrives as key, character and mouse messages with packed wParam/lParam words, and a few
// messages (create, focus, cursor, system commands) are handed straight to the procedure. This
// layer keeps that model: SDL events are turned into messages with the numbers of Messages.h,
// queued in arrival order and handed to the procedure of the window's class by DispatchMessage.
//
// Messages that the system hands to the procedure at once (WM_CREATE, WM_DESTROY, focus and
// activation, WM_SETCURSOR, WM_CLOSE and WM_SYSCOMMAND) are sent from inside the call that
// causes them: CreateWindow, DestroyWindow, PeekMessage or DefWindowProc.
//
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "Port/Window/Messages.h"

struct SDL_Window;

namespace Port {

class TWindow;
struct Cursor;

using WindowProc = intptr_t (*)(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct Message {
    TWindow* window = nullptr;  // null for WM_QUIT and thread messages
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t time = 0;  // milliseconds since the layer started
    // Text that the keyboard typed with this key-down; TranslateMessage turns it into character
    // messages. At most two UTF-16 units (one character).
    char16_t text[2] = {0, 0};
    uint8_t textLength = 0;
    bool fromInput = false;  // made from an SDL input event (mouse messages then get WM_SETCURSOR)
};

struct WindowClass {
    std::string name;
    WindowProc proc = nullptr;
    uint32_t style = 0;
    int32_t icon = 0;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// ---- classes and windows
bool RegisterWindowClass(const WindowClass& cls);
bool UnregisterWindowClass(const std::string& name);

// Makes the window hidden, with an OpenGL-capable SDL window behind it (the drawing layer makes
// its OpenGL 2.1 context on it), sends WM_CREATE to the class procedure and answers the window;
// a procedure that answers -1 to WM_CREATE destroys it again and null is answered. x, y, width
// and height are the outer rectangle, as AdjustWindowRect gives it. The style picks the SDL
// decoration: WS_POPUP none, WS_THICKFRAME resizable, otherwise a fixed frame.
TWindow* CreateWindow(const std::string& className, const char* utf8Title, uint32_t style, int32_t x, int32_t y,
                      int32_t width, int32_t height);
// Sends WM_DESTROY, then removes the SDL window. Messages still queued for it are dropped when
// they are retrieved.
bool DestroyWindow(TWindow* window);
bool IsWindow(TWindow* window);
// Showing a window for the first time activates it (WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS).
void ShowWindow(TWindow* window, bool show);
void UpdateWindow(TWindow* window);
bool SetWindowText(TWindow* window, const char* utf8);
std::string GetWindowText(TWindow* window);
SDL_Window* GetSDLWindow(TWindow* window);
// The X11 window id behind the window; 0 when there is none (no window, or not on X11).
uint32_t GetNativeWindowId(TWindow* window);
uint32_t GetWindowStyle(TWindow* window);
// The client area's size and its top-left on the desktop, as the window system has them now
// (not as last asked for); false without a window.
bool ClientSizeOf(SDL_Window* window, int32_t* width, int32_t* height);
bool ClientOriginOf(SDL_Window* window, int32_t* x, int32_t* y);
// The same for a window of the layer: the client area's top-left on the desktop and its size.
bool GetWindowPosition(TWindow* window, int32_t* x, int32_t* y);
bool SetWindowPosition(TWindow* window, int32_t x, int32_t y);
bool GetClientSize(TWindow* window, int32_t* width, int32_t* height);
// The frame the window manager draws around the client area (0 where there is none).
bool GetWindowBorders(TWindow* window, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
TWindow* GetActiveWindow();

// The frame that a style adds around the client area. The window manager draws decorations
// outside the SDL window, so the outer rectangle is the client rectangle for every style.
Rect AdjustWindowRect(Rect client, uint32_t style);
// The size of the first display; false when there is no display.
bool GetScreenSize(int32_t* width, int32_t* height);
// Why the last of InitVideo, GetScreenSize and CreateWindow failed, in SDL's words where it
// gave any; empty while none has failed.
const std::string& WindowError();

// ---- the queue
// Takes the next message. The SDL events waiting are turned into messages first, so a message
// posted now goes behind input that already arrived. remove=false leaves it queued.
bool PeekMessage(Message* out, bool remove);
void PostMessage(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostQuitMessage(int32_t exitCode);
intptr_t SendMessage(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Key-downs become character messages, queued right behind them: the typed text (WM_CHAR, or
// WM_SYSCHAR while Alt is held), and Backspace, Tab, Enter and Escape as codes 8, 9, 13 and 27.
// Answers whether a character was queued.
bool TranslateMessage(const Message& msg);
intptr_t DispatchMessage(const Message& msg);
// What the system does with a message the procedure passes on: WM_SYSCHAR becomes
// WM_SYSCOMMAND(SC_KEYMENU, character), SC_CLOSE becomes WM_CLOSE, WM_CLOSE destroys the window.
intptr_t DefWindowProc(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Number of messages waiting in the queue (SDL events not yet taken are not counted).
size_t QueuedMessageCount();
// Drops every queued message and SDL event (tests).
void FlushMessages();

// ---- key state
// Whether the key (a Windows key code; 1, 2 and 4 the mouse buttons) is held now or went down
// since the last question about it. Read from the events the queue has taken in.
bool GetAsyncKeyState(int32_t vk);
// Num Lock's toggle as SDL's modifier state has it; ToggleNumLock flips it for this process
// only (the keyboard of the rest of the desktop is left alone).
bool GetNumLock();
void ToggleNumLock();

// ---- keyboard hook
// Seen by the hook for every key event before it is queued (the WH_KEYBOARD_LL information).
struct KeyboardHookInfo {
    uint32_t vkCode = 0;    // the side-specific code (VK_LSHIFT, not VK_SHIFT)
    uint32_t scanCode = 0;
    uint32_t flags = 0;     // kHookExtended, kHookAltDown, kHookUp
    uint32_t time = 0;
};
constexpr uint32_t kHookExtended = 0x01;
constexpr uint32_t kHookAltDown = 0x20;
constexpr uint32_t kHookUp = 0x80;
// wParam: the key message (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP); lParam: the
// address of a KeyboardHookInfo. A non-zero answer swallows the key: no message is queued.
using KeyboardHookFn = intptr_t (*)(int code, uintptr_t wParam, intptr_t lParam);
using HookHandle = int32_t;  // 0: none
HookHandle SetKeyboardHook(KeyboardHookFn proc);
bool RemoveKeyboardHook(HookHandle hook);
// Hands the event to the hook installed before this one; 0 when there is none.
intptr_t CallNextHook(HookHandle hook, int code, uintptr_t wParam, intptr_t lParam);

// ---- cursors
enum class CursorShape {
    Arrow, Cross, IBeam, SizeNESW, SizeNS, SizeNWSE, SizeWE, UpArrow, Wait, Hand, No, AppStarting, Help, SizeAll
};
// The shared system cursor of that shape; null when SDL has none.
Cursor* LoadSystemCursor(CursorShape shape);
// Shows the cursor over the windows; null hides it. Answers the previous one.
Cursor* SetCursor(Cursor* cursor);
Cursor* GetCursor();
CursorShape GetCursorShape(Cursor* cursor);

// ---- clipboard (UTF-8 text); false when there is no video part or the system refused
bool SetClipboardText(const char* utf8);
// "" when the clipboard holds no text.
std::string GetClipboardText();
// Whether the clipboard holds text; the empty text this process put there counts.
bool HasClipboardText();

// ---- SDL
// Starts SDL's video part on first use; false (with the SDL error in *error) when it cannot.
// Without SDL_VIDEODRIVER naming one, a driver that shows nothing (SDL's fallback when no
// display answers) is refused: the error is then "no display (DISPLAY is not set)" or
// "cannot open display NAME".
bool InitVideo(std::string* error = nullptr);
// Why InitVideo refused the driver SDL fell back to; "" when it did not.
const std::string& NoDisplayReason();
// True when no window anybody sees can open: the video part cannot start, or it runs on a
// driver that shows nothing (the user's own choice). Before the video part runs, SDL's video
// is started once to find out and stopped again.
bool NoDisplay();
// Destroys every window, cursor and hook and stops SDL's video part.
void Shutdown();
// Makes every shared library loaded so far stay loaded until exit (see Window.cpp).
void KeepLoadedLibrariesResident();

}  // namespace Port
