// The main window, its procedure, the keyboard hook, the message pump and the clock.
#include "Files/Run/Win32/Run_WindowM.h"

#include <algorithm>

#include "Files/Base/Console.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Debug/Win32/Debug_MainM.h"
#include "Files/Function/InputQuery.h"
#include "Files/Function/Zuno_Functions.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/Option.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/Platform.h"
#include "Port/Clock/Clock.h"
#include "Win32/TavelorinM.h"

using namespace Port;

MainWindowState g_MainWindow;

namespace {

MainWindowObserver g_observer = nullptr;

uint64_t g_clockOrigin = 0;

// Left or right from the key message itself: the scan code tells the two Shift keys apart,
// the extended bit the two Ctrl and Alt keys. (Asking whether the left key is down would
// answer "no" for the release of the left key, which is already up by then.)
int32_t SideOf(uintptr_t key, intptr_t lParam) {
    const uint32_t scan = (static_cast<uint32_t>(lParam) >> 16) & 0xFFu;
    const bool extended = (lParam & KF_EXTENDED) != 0;
    switch (key) {
    case VK_SHIFT: return scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return static_cast<int32_t>(key);
    }
}

int32_t SignedLo(intptr_t v) { return static_cast<int16_t>(LoWord(static_cast<uintptr_t>(v))); }
int32_t SignedHi(intptr_t v) { return static_cast<int16_t>(HiWord(static_cast<uintptr_t>(v))); }

void LoadStockCursors() {
    static constexpr int kNone = -1;
    static constexpr int kShapes[kStockCursorCount] = {
        static_cast<int>(CursorShape::Arrow),    kNone,
        static_cast<int>(CursorShape::Cross),    static_cast<int>(CursorShape::IBeam),
        static_cast<int>(CursorShape::SizeNESW), static_cast<int>(CursorShape::SizeNS),
        static_cast<int>(CursorShape::SizeNWSE), static_cast<int>(CursorShape::SizeWE),
        static_cast<int>(CursorShape::UpArrow),  static_cast<int>(CursorShape::Wait),
        static_cast<int>(CursorShape::Hand),     static_cast<int>(CursorShape::No),
        static_cast<int>(CursorShape::AppStarting), static_cast<int>(CursorShape::Help),
        static_cast<int>(CursorShape::SizeAll)};
    for (int i = 0; i < kStockCursorCount; ++i)
        g_MainWindow.stockCursors[i] = kShapes[i] == kNone ? nullptr : LoadSystemCursor(static_cast<CursorShape>(kShapes[i]));
}

}  // namespace

void MainWindow_SetObserver(MainWindowObserver observer) { g_observer = observer; }

// ---------------------------------------------------------------- window

bool CreateMainWindow(int32_t width, int32_t height) {
    MainWindowState& mw = g_MainWindow;
    if (width <= 0 || height <= 0) return false;
    int32_t screenW = 0, screenH = 0;
    if (!GetScreenSize(&screenW, &screenH)) return false;
    mw.gameWidth = width;
    mw.gameHeight = height;
    mw.clientWidth = std::min(width, screenW);
    mw.clientHeight = std::min(height, screenH);

    const uint32_t flags = g_GameFile.windowFlags;
    if (flags & 0x1) mw.style = WS_POPUP;
    else mw.style = (flags & 0x40) ? WS_OVERLAPPEDWINDOW : WS_CAPTIONED_FIXED;

    Rect r;
    r.left = (screenW - mw.clientWidth) / 2;
    r.top = (screenH - mw.clientHeight) / 2;
    r.right = r.left + mw.clientWidth;
    r.bottom = r.top + mw.clientHeight;
    g_pConsole->Output("AdjustWindowRectEx\n");
    r = AdjustWindowRect(r, mw.style);
    mw.windowWidth = r.right - r.left;
    mw.windowHeight = r.bottom - r.top;

    g_pConsole->Output("RegisterClassEx\n");
    {
        // Registering again (a second window of the run) is refused and changes nothing.
        WindowClass cls;
        cls.name = kMainWindowClass;
        cls.proc = MainWindowProc;
        cls.style = CS_HREDRAW | CS_VREDRAW;
        cls.icon = 152;
        RegisterWindowClass(cls);
    }
    g_pConsole->Output("CreateWindowEx\n");
    TWindow* w = Port::CreateWindow(kMainWindowClass, "", mw.style, r.left, r.top, mw.windowWidth, mw.windowHeight);
    if (!w) return false;
    mw.window = w;
    GR_Window_Set_Caption(kMainWindowCaption);
    // There is no console window here to give the icon to.

    for (int i = 0; i < 10; ++i) {
        ShowWindow(w, true);
        UpdateWindow(w);
        ProcessMessages();
    }
    if (flags & 0x20) {
        mw.currentCursor = LoadSystemCursor(CursorShape::Arrow);
        SetCursor(mw.currentCursor);
        mw.cursorIndex = 0;
    } else {
        SetCursor(nullptr);
        mw.cursorIndex = -1;
    }
    LoadStockCursors();
    return true;
}

bool MainWindow_Exists() { return IsWindow(g_MainWindow.window); }

SDL_Window* MainWindow_GetSDLWindow() { return GetSDLWindow(g_MainWindow.window); }

void MainWindow_PostQuit() { PostMessage(MainWindow_Exists() ? g_MainWindow.window : nullptr, WM_QUIT, 0, 0); }

void MainWindow_Destroy() {
    if (MainWindow_Exists()) DestroyWindow(g_MainWindow.window);
    if (g_MainWindow.keyboardHook) RemoveKeyboardHook(g_MainWindow.keyboardHook);
    g_MainWindow = MainWindowState{};
}

// ---------------------------------------------------------------- window procedure

intptr_t MainWindowProc(TWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    MainWindowState& mw = g_MainWindow;
    if (g_observer) g_observer(message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        mw.keyboardHook = SetKeyboardHook(KeyboardHookProc);
        break;
    case WM_DESTROY:
        RemoveKeyboardHook(mw.keyboardHook);
        mw.keyboardHook = 0;
        PostQuitMessage(0);
        break;
    case WM_ACTIVATE:
        // lParam names the window of this program that takes the focus: none means another
        // program took it, which the platform services report as a pause.
        if (LoWord(wParam) == WA_INACTIVE && lParam == 0) OS_RaisePauseEvent();
        break;
    case WM_SETFOCUS: mw.hasFocus = 1; return 0;
    case WM_KILLFOCUS: mw.hasFocus = 0; return 0;
    case WM_SIZING: return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_ACTIVATEAPP:
        mw.applicationActive = mw.hasFocus = wParam != 0 ? 1 : 0;
        break;
    case WM_SETCURSOR:
        if (LoWord(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
            SetCursor(mw.currentCursor);
            return 1;
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        IO_OnKeyDown(SideOf(wParam, lParam));
        return 1;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        IO_OnKeyUp(SideOf(wParam, lParam));
        return 1;
    case WM_CHAR:
        IO_OnChar(static_cast<uint16_t>(wParam));
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0u) == SC_KEYMENU && lParam == VK_RETURN && g_Options.allowFullScreenSwitch)
            GR_Window_Set_Fullscreen(!GR_Window_Get_Fullscreen());
        break;
    case WM_MOUSEMOVE:
        IO_SetPendingPointer(LoWord(static_cast<uintptr_t>(lParam)), HiWord(static_cast<uintptr_t>(lParam)));
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        IO_OnMouseDown(message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 3, SignedLo(lParam), SignedHi(lParam));
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        IO_OnMouseUp(message == WM_LBUTTONUP ? 1 : message == WM_RBUTTONUP ? 2 : 3);
        break;
    case WM_MOUSEWHEEL: {
        const int16_t delta = static_cast<int16_t>(HiWord(wParam));
        int32_t handled = 0;
        const uint32_t mods = LoWord(wParam);
        if (delta > 0) IO_OnWheelUp(mods, SignedLo(lParam), SignedHi(lParam), &handled);
        else if (delta < 0) IO_OnWheelDown(mods, SignedLo(lParam), SignedHi(lParam), &handled);
        return handled ? 0 : 1;
    }
    default: break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

intptr_t KeyboardHookProc(int code, uintptr_t wParam, intptr_t lParam) {
    if (code == HC_ACTION && (wParam == WM_KEYDOWN || wParam == WM_KEYUP || wParam == WM_SYSKEYDOWN || wParam == WM_SYSKEYUP) &&
        g_MainWindow.hasFocus && g_MainWindow.inFullScreen) {
        const auto* info = reinterpret_cast<const KeyboardHookInfo*>(lParam);
        if (info && (info->vkCode == static_cast<uint32_t>(VK_LWIN) || info->vkCode == static_cast<uint32_t>(VK_RWIN))) return 1;
    }
    return CallNextHook(g_MainWindow.keyboardHook, code, wParam, lParam);
}

// ---------------------------------------------------------------- pump

void ProcessMessages() {
    // The login dialog stays open while the game runs; its own window's events reach it
    // through the window layer, and it is drawn here, once a pump.
    InputQuery_LoginFrame();
    // The debugger's windows likewise, and what was done in them.
    if (debug_flag) Debug_Pump();
    Message m;
    while (PeekMessage(&m, true)) {
        if (m.message == WM_QUIT) {
            run_flag = 0;
            break;
        }
        // The debugger sees every message first in debug mode.
        if (debug_flag && (m.message == WM_KEYDOWN || m.message == WM_MOUSEWHEEL))
            Debug_PreprocessKey(m.message, static_cast<int32_t>(m.wParam), GetAsyncKeyState(VK_CONTROL),
                                (m.lParam & (intptr_t{1} << 30)) != 0, static_cast<int16_t>(HiWord(m.wParam)));
        TranslateMessage(m);
        DispatchMessage(m);
    }
}

// ---------------------------------------------------------------- clock

void Timing_Start() {
    g_clockOrigin = Clock_Counter();
    Support_SetSleepHook(Timing_Sleep);
}

uint64_t Timing_GetMicroseconds() {
    // The counter difference is taken as a signed number and scaled in 128 bits, so neither a
    // counter that went back nor a long run can overflow the product.
    const int64_t diff = static_cast<int64_t>(Clock_Counter() - g_clockOrigin);
    const __int128 us = static_cast<__int128>(diff) * 1000000 / static_cast<__int128>(Clock_Frequency());
    return static_cast<uint64_t>(static_cast<int64_t>(us));
}

void Timing_Sleep(int64_t us) {
    if (us <= 0) return;
    if (us > 3000000) us = 3000000;
    const int64_t start = static_cast<int64_t>(Timing_GetMicroseconds());
    const int64_t end = start + us;
    if (us >= 2000) Clock_SleepMs(static_cast<uint32_t>((us - 1000) / 1000));
    for (;;) {
        ProcessMessages();
        const int64_t now = static_cast<int64_t>(Timing_GetMicroseconds());
        if (now < start || now >= end) break;
    }
}
