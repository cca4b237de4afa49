// The window and message-queue layer over SDL2 (see Window.h).
#include "Port/Window/Window.h"

#include "Port/Ui/Ui.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "Platform/Platform.h"

namespace Port {

class TWindow {
public:
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    WindowProc proc = nullptr;
    uint32_t style = 0;
    std::string title;
    bool alive = true;
    bool shownOnce = false;
};

struct Cursor {
    CursorShape shape = CursorShape::Arrow;
    SDL_Cursor* sdl = nullptr;
};

namespace {

struct Hook {
    HookHandle handle;
    KeyboardHookFn proc;
};

struct State {
    std::vector<WindowClass> classes;
    std::vector<std::unique_ptr<TWindow>> windows;
    std::deque<Message> queue;
    std::vector<Hook> hooks;  // oldest first
    HookHandle nextHook = 1;
    std::array<std::unique_ptr<Cursor>, 14> cursors;
    Cursor* current = nullptr;
    bool cursorSet = false;
    TWindow* active = nullptr;
    bool video = false;
    uint32_t buttons = 0;  // MK_ flags of the mouse buttons held
    int32_t mouseX = 0, mouseY = 0;
    // The last SDL event turned into a queued key-down: the text SDL sends right after it
    // belongs to that key.
    bool textGoesToLastKey = false;
    bool lastKeySwallowed = false;
    // The keyboard as the hardware has it, by side-specific code: held now, and went down
    // since GetAsyncKeyState last asked about the key.
    std::array<uint8_t, 256> keyHeld{};
    std::array<uint8_t, 256> keyWentDown{};
};

State& S() {
    static State s;
    return s;
}

std::string& ErrorText() {
    static std::string text;
    return text;
}
// Keeps why a call failed and answers false (or null) for it.
bool Refused(std::string why) {
    ErrorText() = std::move(why);
    return false;
}

uint32_t Now() { return S().video ? SDL_GetTicks() : 0; }

bool Alive(TWindow* w) {
    if (!w) return false;
    for (auto& p : S().windows)
        if (p.get() == w) return p->alive;
    return false;
}

TWindow* FindSdl(uint32_t id) {
    for (auto& p : S().windows)
        if (p->alive && p->sdlId == id) return p.get();
    // Events that name no window (id 0) go to the first live window, as input goes to the
    // window that has the focus.
    if (id == 0)
        for (auto& p : S().windows)
            if (p->alive) return p.get();
    return nullptr;
}

// ---- keys

struct KeyCode {
    int32_t vk = 0;
    uint32_t scan = 0;  // set-1 make code
    bool extended = false;
};

// Make codes of the letter keys A..Z by their place on the keyboard.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

KeyCode FromScancode(SDL_Scancode sc, uint16_t mod) {
    const bool num = (mod & KMOD_NUM) != 0;
    switch (sc) {
    case SDL_SCANCODE_ESCAPE: return {VK_ESCAPE, 0x01, false};
    case SDL_SCANCODE_MINUS: return {VK_OEM_MINUS, 0x0C, false};
    case SDL_SCANCODE_EQUALS: return {VK_OEM_PLUS, 0x0D, false};
    case SDL_SCANCODE_BACKSPACE: return {VK_BACK, 0x0E, false};
    case SDL_SCANCODE_TAB: return {VK_TAB, 0x0F, false};
    case SDL_SCANCODE_LEFTBRACKET: return {VK_OEM_4, 0x1A, false};
    case SDL_SCANCODE_RIGHTBRACKET: return {VK_OEM_6, 0x1B, false};
    case SDL_SCANCODE_RETURN: return {VK_RETURN, 0x1C, false};
    case SDL_SCANCODE_LCTRL: return {VK_LCONTROL, 0x1D, false};
    case SDL_SCANCODE_SEMICOLON: return {VK_OEM_1, 0x27, false};
    case SDL_SCANCODE_APOSTROPHE: return {VK_OEM_7, 0x28, false};
    case SDL_SCANCODE_GRAVE: return {VK_OEM_3, 0x29, false};
    case SDL_SCANCODE_LSHIFT: return {VK_LSHIFT, 0x2A, false};
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return {VK_OEM_5, 0x2B, false};
    case SDL_SCANCODE_COMMA: return {VK_OEM_COMMA, 0x33, false};
    case SDL_SCANCODE_PERIOD: return {VK_OEM_PERIOD, 0x34, false};
    case SDL_SCANCODE_SLASH: return {VK_OEM_2, 0x35, false};
    case SDL_SCANCODE_RSHIFT: return {VK_RSHIFT, 0x36, false};
    case SDL_SCANCODE_KP_MULTIPLY: return {VK_MULTIPLY, 0x37, false};
    case SDL_SCANCODE_LALT: return {VK_LMENU, 0x38, false};
    case SDL_SCANCODE_SPACE: return {VK_SPACE, 0x39, false};
    case SDL_SCANCODE_CAPSLOCK: return {VK_CAPITAL, 0x3A, false};
    case SDL_SCANCODE_NUMLOCKCLEAR: return {VK_NUMLOCK, 0x45, true};
    case SDL_SCANCODE_SCROLLLOCK: return {VK_SCROLL, 0x46, false};
    case SDL_SCANCODE_KP_7: return {num ? VK_NUMPAD0 + 7 : VK_HOME, 0x47, false};
    case SDL_SCANCODE_KP_8: return {num ? VK_NUMPAD0 + 8 : VK_UP, 0x48, false};
    case SDL_SCANCODE_KP_9: return {num ? VK_NUMPAD0 + 9 : VK_PRIOR, 0x49, false};
    case SDL_SCANCODE_KP_MINUS: return {VK_SUBTRACT, 0x4A, false};
    case SDL_SCANCODE_KP_4: return {num ? VK_NUMPAD0 + 4 : VK_LEFT, 0x4B, false};
    case SDL_SCANCODE_KP_5: return {num ? VK_NUMPAD0 + 5 : VK_CLEAR, 0x4C, false};
    case SDL_SCANCODE_KP_6: return {num ? VK_NUMPAD0 + 6 : VK_RIGHT, 0x4D, false};
    case SDL_SCANCODE_KP_PLUS: return {VK_ADD, 0x4E, false};
    case SDL_SCANCODE_KP_1: return {num ? VK_NUMPAD0 + 1 : VK_END, 0x4F, false};
    case SDL_SCANCODE_KP_2: return {num ? VK_NUMPAD0 + 2 : VK_DOWN, 0x50, false};
    case SDL_SCANCODE_KP_3: return {num ? VK_NUMPAD0 + 3 : VK_NEXT, 0x51, false};
    case SDL_SCANCODE_KP_0: return {num ? VK_NUMPAD0 : VK_INSERT, 0x52, false};
    case SDL_SCANCODE_KP_PERIOD: return {num ? VK_DECIMAL : VK_DELETE, 0x53, false};
    case SDL_SCANCODE_NONUSBACKSLASH: return {VK_OEM_102, 0x56, false};
    case SDL_SCANCODE_F11: return {VK_F1 + 10, 0x57, false};
    case SDL_SCANCODE_F12: return {VK_F1 + 11, 0x58, false};
    case SDL_SCANCODE_KP_ENTER: return {VK_RETURN, 0x1C, true};
    case SDL_SCANCODE_RCTRL: return {VK_RCONTROL, 0x1D, true};
    case SDL_SCANCODE_KP_DIVIDE: return {VK_DIVIDE, 0x35, true};
    case SDL_SCANCODE_PRINTSCREEN: return {VK_SNAPSHOT, 0x37, true};
    case SDL_SCANCODE_RALT: return {VK_RMENU, 0x38, true};
    case SDL_SCANCODE_PAUSE: return {VK_PAUSE, 0x45, false};
    case SDL_SCANCODE_HOME: return {VK_HOME, 0x47, true};
    case SDL_SCANCODE_UP: return {VK_UP, 0x48, true};
    case SDL_SCANCODE_PAGEUP: return {VK_PRIOR, 0x49, true};
    case SDL_SCANCODE_LEFT: return {VK_LEFT, 0x4B, true};
    case SDL_SCANCODE_RIGHT: return {VK_RIGHT, 0x4D, true};
    case SDL_SCANCODE_END: return {VK_END, 0x4F, true};
    case SDL_SCANCODE_DOWN: return {VK_DOWN, 0x50, true};
    case SDL_SCANCODE_PAGEDOWN: return {VK_NEXT, 0x51, true};
    case SDL_SCANCODE_INSERT: return {VK_INSERT, 0x52, true};
    case SDL_SCANCODE_DELETE: return {VK_DELETE, 0x53, true};
    case SDL_SCANCODE_LGUI: return {VK_LWIN, 0x5B, true};
    case SDL_SCANCODE_RGUI: return {VK_RWIN, 0x5C, true};
    case SDL_SCANCODE_APPLICATION: return {VK_APPS, 0x5D, true};
    case SDL_SCANCODE_MUTE: return {VK_VOLUME_MUTE, 0x20, true};
    case SDL_SCANCODE_VOLUMEDOWN: return {VK_VOLUME_DOWN, 0x2E, true};
    case SDL_SCANCODE_VOLUMEUP: return {VK_VOLUME_UP, 0x30, true};
    case SDL_SCANCODE_SLEEP: return {VK_SLEEP, 0x5F, true};
    default: break;
    }
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return {'A' + (sc - SDL_SCANCODE_A), kLetterScan[sc - SDL_SCANCODE_A], false};
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return {'1' + (sc - SDL_SCANCODE_1), uint32_t(0x02 + (sc - SDL_SCANCODE_1)), false};
    if (sc == SDL_SCANCODE_0) return {'0', 0x0B, false};
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return {VK_F1 + (sc - SDL_SCANCODE_F1), uint32_t(0x3B + (sc - SDL_SCANCODE_F1)), false};
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return {VK_F1 + 12 + (sc - SDL_SCANCODE_F13), uint32_t(0x64 + (sc - SDL_SCANCODE_F13)), false};
    return {};
}

// Letters and digits follow the keyboard layout (the code of the letter printed on the key);
// every other key keeps its place.
KeyCode KeyFromSdl(const SDL_Keysym& ks) {
    KeyCode k = FromScancode(ks.scancode, ks.mod);
    if (ks.sym >= 'a' && ks.sym <= 'z') k.vk = 'A' + (ks.sym - 'a');
    else if (ks.sym >= '0' && ks.sym <= '9' && !(ks.scancode >= SDL_SCANCODE_KP_1 && ks.scancode <= SDL_SCANCODE_KP_0)) k.vk = ks.sym;
    return k;
}

// The code that key messages carry: both Shift, Ctrl and Alt keys report the shared code; the
// side stays readable from the scan code and the extended bit of lParam.
int32_t GenericCode(int32_t vk) {
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

uintptr_t MouseKeyFlags(uint16_t mod) {
    uintptr_t f = S().buttons;
    if (mod & KMOD_SHIFT) f |= MK_SHIFT;
    if (mod & KMOD_CTRL) f |= MK_CONTROL;
    return f;
}

void Enqueue(const Message& m) { S().queue.push_back(m); }

// What WM_ACTIVATE names as the window that takes the focus from w: the window of ours that has
// it (a dialog's window, which is no TWindow, by its SDL window id), or 0 when the focus went to
// another program. SDL has moved the keyboard focus for the whole batch of events by the time
// the first of them is handed out, so the window that gained it is already known.
intptr_t FocusTaker(const TWindow* w) {
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (!focus || focus == w->sdl) return 0;
    const uint32_t id = SDL_GetWindowID(focus);
    for (auto& p : S().windows)
        if (p->alive && p->sdlId == id) return reinterpret_cast<intptr_t>(p.get());
    return static_cast<intptr_t>(id);
}

// taker: what WM_ACTIVATE names as taking the focus when w loses it (FocusTaker by default).
void Activate(TWindow* w, bool on, const intptr_t* taker = nullptr) {
    State& s = S();
    if (on) {
        if (!Alive(w) || s.active == w) return;
        s.active = w;
        SendMessage(w, WM_ACTIVATEAPP, 1, 0);
        SendMessage(w, WM_ACTIVATE, WA_ACTIVE, 0);
        SendMessage(w, WM_SETFOCUS, 0, 0);
    } else {
        if (s.active != w || !w) return;
        s.active = nullptr;
        SendMessage(w, WM_ACTIVATE, WA_INACTIVE, taker ? *taker : FocusTaker(w));
        SendMessage(w, WM_ACTIVATEAPP, 0, 0);
        SendMessage(w, WM_KILLFOCUS, 0, 0);
    }
}

// Decodes the first character of UTF-8 text into UTF-16 units; answers the bytes used (0 at
// the end or on a broken sequence, which ends the text).
int DecodeUtf8(const unsigned char* p, char16_t out[2], int* units) {
    uint32_t c;
    int n;
    if (p[0] == 0) return 0;
    if (p[0] < 0x80) { c = p[0]; n = 1; }
    else if ((p[0] & 0xE0) == 0xC0) { c = p[0] & 0x1Fu; n = 2; }
    else if ((p[0] & 0xF0) == 0xE0) { c = p[0] & 0x0Fu; n = 3; }
    else if ((p[0] & 0xF8) == 0xF0) { c = p[0] & 0x07u; n = 4; }
    else return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3Fu);
    }
    if (c >= 0x10000) {
        c -= 0x10000;
        out[0] = static_cast<char16_t>(0xD800 + (c >> 10));
        out[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        *units = 2;
    } else {
        out[0] = static_cast<char16_t>(c);
        *units = 1;
    }
    return n;
}

void ConvertKey(const SDL_KeyboardEvent& e) {
    State& s = S();
    s.textGoesToLastKey = false;
    s.lastKeySwallowed = false;
    TWindow* w = FindSdl(e.windowID);
    if (!w) return;
    KeyCode k = KeyFromSdl(e.keysym);
    if (k.vk == 0) return;
    const bool up = e.type == SDL_KEYUP;
    s.keyHeld[k.vk & 255] = up ? 0 : 1;
    if (!up) s.keyWentDown[k.vk & 255] = 1;
    const bool isAlt = k.vk == VK_LMENU || k.vk == VK_RMENU;
    const bool altHeld = isAlt || (e.keysym.mod & KMOD_ALT) != 0;
    const bool sys = altHeld || k.vk == VK_F10;
    const uint32_t msg = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);

    KeyboardHookInfo info;
    info.vkCode = static_cast<uint32_t>(k.vk);
    info.scanCode = k.scan;
    info.flags = (k.extended ? kHookExtended : 0) | (altHeld ? kHookAltDown : 0) | (up ? kHookUp : 0);
    info.time = Now();
    if (!s.hooks.empty()) {
        intptr_t r = s.hooks.back().proc(HC_ACTION, msg, reinterpret_cast<intptr_t>(&info));
        if (r != 0) {
            s.lastKeySwallowed = !up;
            return;
        }
    }

    Message m;
    m.window = w;
    m.message = msg;
    m.wParam = static_cast<uintptr_t>(GenericCode(k.vk));
    intptr_t lp = 1 | static_cast<intptr_t>(k.scan << 16);
    if (k.extended) lp |= KF_EXTENDED;
    if (altHeld) lp |= KF_ALTDOWN;
    if (up) lp |= KF_REPEAT | KF_UP;
    else if (e.repeat) lp |= KF_REPEAT;
    m.lParam = static_cast<intptr_t>(static_cast<uint32_t>(lp));
    m.time = Now();
    m.fromInput = true;
    Enqueue(m);
    s.textGoesToLastKey = !up;
}

void ConvertText(const SDL_TextInputEvent& e) {
    State& s = S();
    const bool attach = s.textGoesToLastKey && !s.queue.empty();
    const bool swallowed = s.lastKeySwallowed;
    s.textGoesToLastKey = false;
    s.lastKeySwallowed = false;
    if (swallowed) return;
    TWindow* w = FindSdl(e.windowID);
    if (!w) return;
    const auto* p = reinterpret_cast<const unsigned char*>(e.text);
    bool first = true;
    while (*p) {
        char16_t u[2];
        int units = 0;
        int n = DecodeUtf8(p, u, &units);
        if (n == 0) break;
        p += n;
        if (first && attach) {
            Message& key = s.queue.back();
            key.text[0] = u[0];
            key.text[1] = units > 1 ? u[1] : 0;
            key.textLength = static_cast<uint8_t>(units);
        } else {
            // Text with no key of its own (an input method): plain character messages.
            for (int i = 0; i < units; ++i) {
                Message m;
                m.window = w;
                m.message = WM_CHAR;
                m.wParam = u[i];
                m.lParam = 1;
                m.time = Now();
                Enqueue(m);
            }
        }
        first = false;
    }
}

void ConvertMouse(const SDL_Event& e) {
    State& s = S();
    s.textGoesToLastKey = false;
    const uint16_t mod = static_cast<uint16_t>(SDL_GetModState());
    Message m;
    m.time = Now();
    m.fromInput = true;
    if (e.type == SDL_MOUSEMOTION) {
        if (!(m.window = FindSdl(e.motion.windowID))) return;
        s.mouseX = e.motion.x;
        s.mouseY = e.motion.y;
        m.message = WM_MOUSEMOVE;
        m.wParam = MouseKeyFlags(mod);
        m.lParam = MakeLParam(e.motion.x, e.motion.y);
        Enqueue(m);
        return;
    }
    if (e.type == SDL_MOUSEWHEEL) {
        if (!(m.window = FindSdl(e.wheel.windowID))) return;
        int32_t notches = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (notches == 0) return;  // sideways only
        int32_t wx = 0, wy = 0;
        ClientOriginOf(m.window->sdl, &wx, &wy);
        m.message = WM_MOUSEWHEEL;
        const int32_t delta = std::clamp(notches * WHEEL_DELTA, -32768, 32767);
        m.wParam = (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) | MouseKeyFlags(mod);
        m.lParam = MakeLParam(wx + s.mouseX, wy + s.mouseY);
        Enqueue(m);
        return;
    }
    const SDL_MouseButtonEvent& b = e.button;
    if (!(m.window = FindSdl(b.windowID))) return;
    uintptr_t flag;
    uint32_t down, up;
    switch (b.button) {
    case SDL_BUTTON_LEFT: flag = MK_LBUTTON; down = WM_LBUTTONDOWN; up = WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: flag = MK_RBUTTON; down = WM_RBUTTONDOWN; up = WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: flag = MK_MBUTTON; down = WM_MBUTTONDOWN; up = WM_MBUTTONUP; break;
    default: return;
    }
    const bool isDown = e.type == SDL_MOUSEBUTTONDOWN;
    if (isDown) s.buttons |= static_cast<uint32_t>(flag);
    else s.buttons &= ~static_cast<uint32_t>(flag);
    s.mouseX = b.x;
    s.mouseY = b.y;
    m.message = isDown ? down : up;
    m.wParam = MouseKeyFlags(mod);
    m.lParam = MakeLParam(b.x, b.y);
    Enqueue(m);
}

void ConvertEvent(const SDL_Event& e) {
    // Events of a dialog's window belong to the dialog.
    if (Ui_HandleEvent(e)) return;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: ConvertKey(e.key); break;
    case SDL_TEXTINPUT: ConvertText(e.text); break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: ConvertMouse(e); break;
    case SDL_WINDOWEVENT: {
        S().textGoesToLastKey = false;
        TWindow* w = FindSdl(e.window.windowID);
        if (!w) break;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Activate(w, true);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Activate(w, false);
        else if (e.window.event == SDL_WINDOWEVENT_CLOSE) SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    case SDL_QUIT: {
        // The process is asked to stop (a signal, the last window closed): every window is
        // closed as its close box would.
        std::vector<TWindow*> live;
        for (auto& p : S().windows)
            if (p->alive) live.push_back(p.get());
        for (TWindow* w : live)
            if (Alive(w)) SendMessage(w, WM_CLOSE, 0, 0);
        break;
    }
    default: break;
    }
}

void PumpSdl() {
    if (!S().video) return;
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) ConvertEvent(e);
}

SDL_SystemCursor SdlShape(CursorShape shape) {
    switch (shape) {
    case CursorShape::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
    case CursorShape::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorShape::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorShape::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorShape::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorShape::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorShape::UpArrow: return SDL_SYSTEM_CURSOR_ARROW;  // SDL has no up arrow
    case CursorShape::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    case CursorShape::Hand: return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::No: return SDL_SYSTEM_CURSOR_NO;
    case CursorShape::AppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
    case CursorShape::Help: return SDL_SYSTEM_CURSOR_ARROW;  // nor a help cursor
    case CursorShape::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

void ApplyCursor() {
    State& s = S();
    if (!s.video || !s.cursorSet) return;
    if (s.current && s.current->sdl) {
        SDL_SetCursor(s.current->sdl);
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        SDL_ShowCursor(SDL_DISABLE);
    }
}

}  // namespace

// ---------------------------------------------------------------- SDL

namespace {

// SDL falls back to these when no display answers; they show nothing on any screen.
bool ShowsNothing(const char* driver) {
    if (!driver) return true;
    for (const char* blind : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, blind) == 0) return true;
    return false;
}

// The display the user cannot be shown anything on, in the words of the start-up failure.
std::string DisplayMissing() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return "no display (DISPLAY is not set)";
    return std::string("cannot open display ") + display;
}

// Set once InitVideo has refused the driver SDL fell back to; the verdict stands, so the video
// part is not started again for every dialog.
std::string& NoDisplayVerdict() {
    static std::string why;
    return why;
}

}  // namespace

bool InitVideo(std::string* error) {
    State& s = S();
    if (s.video) return true;
    std::string& noDisplay = NoDisplayVerdict();
    if (!noDisplay.empty()) {
        if (error) *error = noDisplay;
        return Refused(noDisplay);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return Refused(std::string("the video system did not start: ") + SDL_GetError());
    }
    // A driver that shows nothing is used only when the user named it: one SDL fell back to
    // would play the game where nobody sees it, and wait at a dialog nobody can answer.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!(asked && *asked) && ShowsNothing(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        noDisplay = DisplayMissing();
        if (error) *error = noDisplay;
        return Refused(noDisplay);
    }
    s.video = true;
    KeepLoadedLibrariesResident();
    Platform_InstallStopSignals();
    SDL_StartTextInput();
    for (auto& c : s.cursors)
        if (c && !c->sdl) c->sdl = SDL_CreateSystemCursor(SdlShape(c->shape));
    ApplyCursor();
    return true;
}

// SDL unloads the GL libraries and the driver when a GL window goes or video stops, and the
// driver and the desktop bus unload libraries of their own. An allocation such a library
// keeps until exit would then be reported by the leak check against an unknown module, which
// no suppression can name, and only when the unload happened to come first. Every library
// loaded so far is made resident instead, so that each report names its library.
void KeepLoadedLibrariesResident() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && *name) {
                if (void* h = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(h);
            }
            return 0;
        },
        nullptr);
}

void Shutdown() {
    State& s = S();
    KeepLoadedLibrariesResident();
    for (auto& w : s.windows)
        if (w->sdl) SDL_DestroyWindow(w->sdl);
    s.windows.clear();
    for (auto& c : s.cursors) {
        if (c && c->sdl) SDL_FreeCursor(c->sdl);
        c.reset();
    }
    s.queue.clear();
    s.hooks.clear();
    s.classes.clear();
    s.current = nullptr;
    s.cursorSet = false;
    s.active = nullptr;
    s.buttons = 0;
    s.textGoesToLastKey = false;
    s.lastKeySwallowed = false;
    if (s.video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s.video = false;
}

const std::string& WindowError() { return ErrorText(); }

const std::string& NoDisplayReason() { return NoDisplayVerdict(); }

bool NoDisplay() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return ShowsNothing(SDL_GetCurrentVideoDriver());
    if (!NoDisplayVerdict().empty()) return true;
    // Asked before the video part runs (a box before the main window): SDL's video is started
    // to see which driver it takes, and stopped again, so that the box is shown as it would
    // have been. InitVideo is not used: its watchdog thread, just started, would be there when
    // the system's box forks its helper.
    static const bool none = [] {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return true;
        KeepLoadedLibrariesResident();
        const bool blind = ShowsNothing(SDL_GetCurrentVideoDriver());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return blind;
    }();
    return none;
}

// ---------------------------------------------------------------- classes and windows

bool RegisterWindowClass(const WindowClass& cls) {
    if (cls.name.empty() || !cls.proc) return false;
    for (auto& c : S().classes)
        if (c.name == cls.name) return false;
    S().classes.push_back(cls);
    return true;
}

bool UnregisterWindowClass(const std::string& name) {
    auto& v = S().classes;
    auto it = std::find_if(v.begin(), v.end(), [&](const WindowClass& c) { return c.name == name; });
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}

TWindow* CreateWindow(const std::string& className, const char* utf8Title, uint32_t style, int32_t x, int32_t y,
                      int32_t width, int32_t height) {
    State& s = S();
    const WindowClass* cls = nullptr;
    for (auto& c : s.classes)
        if (c.name == className) cls = &c;
    if (!cls) {
        Refused("no window class \"" + className + "\"");
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        Refused("the size " + std::to_string(width) + " x " + std::to_string(height) + " is empty");
        return nullptr;
    }
    if (!InitVideo()) return nullptr;

    // The drawing layer makes an OpenGL 2.1 compatibility context on this window; the pixel
    // format is chosen when the window is made.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    else if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* sdl = SDL_CreateWindow(utf8Title ? utf8Title : "", x, y, width, height, flags);
    if (!sdl) {
        Refused(SDL_GetError());
        return nullptr;
    }

    auto w = std::make_unique<TWindow>();
    w->sdl = sdl;
    w->sdlId = SDL_GetWindowID(sdl);
    w->proc = cls->proc;
    w->style = style;
    w->title = utf8Title ? utf8Title : "";
    TWindow* raw = w.get();
    s.windows.push_back(std::move(w));
    if (SendMessage(raw, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(raw);
        Refused("the window procedure refused WM_CREATE");
        return nullptr;
    }
    return raw;
}

bool DestroyWindow(TWindow* w) {
    if (!Alive(w)) return false;
    State& s = S();
    if (s.active == w) {
        // The window goes away: it names itself, since no other program took the focus from it.
        const intptr_t self = reinterpret_cast<intptr_t>(w);
        Activate(w, false, &self);
    }
    SendMessage(w, WM_DESTROY, 0, 0);
    w->alive = false;
    if (w->sdl) {
        const uint32_t id = w->sdlId;
        SDL_DestroyWindow(w->sdl);
        // Destroying queues the window's last events (hidden, focus lost). Left in the queue they
        // would reach a later window that a restarted video system gives the same id.
        SDL_FilterEvents(
            [](void* gone, SDL_Event* e) {
                return e->type == SDL_WINDOWEVENT && e->window.windowID == *static_cast<uint32_t*>(gone) ? 0 : 1;
            },
            const_cast<uint32_t*>(&id));
    }
    w->sdl = nullptr;
    return true;
}

bool IsWindow(TWindow* w) { return Alive(w); }

void ShowWindow(TWindow* w, bool show) {
    if (!Alive(w)) return;
    if (show) {
        SDL_ShowWindow(w->sdl);
        if (!w->shownOnce) {
            w->shownOnce = true;
            Activate(w, true);
        }
    } else {
        SDL_HideWindow(w->sdl);
    }
}

void UpdateWindow(TWindow* w) {
    // Nothing is painted by the system: the drawing layer fills the window every frame.
    (void)w;
}

bool SetWindowText(TWindow* w, const char* utf8) {
    if (!Alive(w)) return false;
    w->title = utf8 ? utf8 : "";
    SDL_SetWindowTitle(w->sdl, w->title.c_str());
    return true;
}

std::string GetWindowText(TWindow* w) { return Alive(w) ? w->title : std::string(); }

SDL_Window* GetSDLWindow(TWindow* w) { return Alive(w) ? w->sdl : nullptr; }

uint32_t GetWindowStyle(TWindow* w) { return Alive(w) ? w->style : 0; }

bool GetWindowPosition(TWindow* w, int32_t* x, int32_t* y) { return Alive(w) && ClientOriginOf(w->sdl, x, y); }

bool SetWindowPosition(TWindow* w, int32_t x, int32_t y) {
    if (!Alive(w)) return false;
    SDL_SetWindowPosition(w->sdl, x, y);
    return true;
}

bool GetClientSize(TWindow* w, int32_t* width, int32_t* height) { return Alive(w) && ClientSizeOf(w->sdl, width, height); }

bool GetWindowBorders(TWindow* w, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    int t = 0, l = 0, b = 0, r = 0;
    const bool ok = Alive(w) && SDL_GetWindowBordersSize(w->sdl, &t, &l, &b, &r) == 0;
    if (!ok) t = l = b = r = 0;
    if (left) *left = l;
    if (top) *top = t;
    if (right) *right = r;
    if (bottom) *bottom = b;
    return ok;
}

TWindow* GetActiveWindow() { return Alive(S().active) ? S().active : nullptr; }

Rect AdjustWindowRect(Rect client, uint32_t style) {
    (void)style;
    return client;
}

bool GetScreenSize(int32_t* width, int32_t* height) {
    if (!InitVideo()) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return Refused(std::string("the screen size is unknown: ") + SDL_GetError());
    if (width) *width = mode.w;
    if (height) *height = mode.h;
    return true;
}

// ---------------------------------------------------------------- the queue

bool PeekMessage(Message* out, bool remove) {
    State& s = S();
    PumpSdl();
    while (!s.queue.empty()) {
        Message m = s.queue.front();
        // A window destroyed after its messages were queued gets none of them.
        if (m.window && !Alive(m.window) && m.message != WM_QUIT) {
            s.queue.pop_front();
            continue;
        }
        if (!remove) {
            if (out) *out = m;
            return true;
        }
        s.queue.pop_front();
        // The key-down that waits for its text is always the last message; once it is taken,
        // text that comes later arrives as plain characters.
        if (s.queue.empty()) s.textGoesToLastKey = false;
        // Before a mouse message from the device is handed out, the window is asked for the
        // cursor to show.
        if (m.fromInput && m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONUP && m.message != WM_MOUSEWHEEL)
            SendMessage(m.window, WM_SETCURSOR, reinterpret_cast<uintptr_t>(m.window),
                        MakeLParam(static_cast<int32_t>(HTCLIENT), static_cast<int32_t>(m.message)));
        if (out) *out = m;
        return true;
    }
    return false;
}

void PostMessage(TWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (w && !Alive(w)) return;
    Message m;
    m.window = w;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = Now();
    S().textGoesToLastKey = false;
    Enqueue(m);
}

void PostQuitMessage(int32_t exitCode) {
    PostMessage(nullptr, WM_QUIT, static_cast<uintptr_t>(static_cast<uint32_t>(exitCode)), 0);
}

intptr_t SendMessage(TWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!Alive(w) || !w->proc) return 0;
    return w->proc(w, message, wParam, lParam);
}

bool TranslateMessage(const Message& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    char16_t units[2] = {0, 0};
    int count = 0;
    if (msg.textLength) {
        units[0] = msg.text[0];
        units[1] = msg.text[1];
        count = msg.textLength;
    } else {
        switch (msg.wParam) {
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE: units[0] = static_cast<char16_t>(msg.wParam); count = 1; break;
        default: return false;
        }
    }
    const uint32_t charMsg = msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The characters come next, before anything else already queued.
    for (int i = count - 1; i >= 0; --i) {
        Message c;
        c.window = msg.window;
        c.message = charMsg;
        c.wParam = units[i];
        c.lParam = msg.lParam;
        c.time = msg.time;
        S().queue.push_front(c);
    }
    return true;
}

intptr_t DispatchMessage(const Message& msg) {
    if (!msg.window) return 0;
    return SendMessage(msg.window, msg.message, msg.wParam, msg.lParam);
}

intptr_t DefWindowProc(TWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_SYSCHAR: return SendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, static_cast<intptr_t>(wParam));
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0u) == SC_CLOSE) SendMessage(w, WM_CLOSE, 0, 0);
        return 0;
    case WM_CLOSE: DestroyWindow(w); return 0;
    default: (void)lParam; return 0;
    }
}

size_t QueuedMessageCount() { return S().queue.size(); }

void FlushMessages() {
    if (S().video) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    S().queue.clear();
    S().textGoesToLastKey = false;
}

// ---------------------------------------------------------------- keyboard hook

bool GetAsyncKeyState(int32_t vk) {
    State& s = S();
    if (vk < 0 || vk > 255) return false;
    switch (vk) {
    case VK_LBUTTON: return (s.buttons & MK_LBUTTON) != 0;
    case VK_RBUTTON: return (s.buttons & MK_RBUTTON) != 0;
    case VK_MBUTTON: return (s.buttons & MK_MBUTTON) != 0;
    default: break;
    }
    // The shared code of Shift, Ctrl and Alt answers for either side.
    int32_t sides[2] = {vk, vk};
    if (vk == VK_SHIFT) sides[0] = VK_LSHIFT, sides[1] = VK_RSHIFT;
    if (vk == VK_CONTROL) sides[0] = VK_LCONTROL, sides[1] = VK_RCONTROL;
    if (vk == VK_MENU) sides[0] = VK_LMENU, sides[1] = VK_RMENU;
    bool on = false;
    for (int32_t c : sides) {
        on = on || s.keyHeld[c] || s.keyWentDown[c];
        s.keyWentDown[c] = 0;
    }
    return on;
}

bool GetNumLock() { return S().video && (SDL_GetModState() & KMOD_NUM) != 0; }

void ToggleNumLock() {
    if (!S().video) return;
    SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
}

HookHandle SetKeyboardHook(KeyboardHookFn proc) {
    if (!proc) return 0;
    State& s = S();
    HookHandle h = s.nextHook++;
    s.hooks.push_back({h, proc});
    return h;
}

bool RemoveKeyboardHook(HookHandle hook) {
    auto& v = S().hooks;
    auto it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}

intptr_t CallNextHook(HookHandle hook, int code, uintptr_t wParam, intptr_t lParam) {
    auto& v = S().hooks;
    for (size_t i = v.size(); i-- > 0;)
        if (v[i].handle == hook) return i > 0 ? v[i - 1].proc(code, wParam, lParam) : 0;
    return 0;
}

// ---------------------------------------------------------------- cursors

Cursor* LoadSystemCursor(CursorShape shape) {
    State& s = S();
    auto& slot = s.cursors[static_cast<size_t>(shape)];
    if (!slot) {
        slot = std::make_unique<Cursor>();
        slot->shape = shape;
        if (s.video) slot->sdl = SDL_CreateSystemCursor(SdlShape(shape));
    }
    return slot.get();
}

Cursor* SetCursor(Cursor* cursor) {
    State& s = S();
    Cursor* prev = s.current;
    s.current = cursor;
    s.cursorSet = true;
    ApplyCursor();
    return prev;
}

Cursor* GetCursor() { return S().current; }

namespace {
// SDL answers "no text" for an empty clipboard text, even one this process has just put there;
// a game that set "" still expects the clipboard to hold text.
bool g_emptyTextSet = false;
}  // namespace

bool SetClipboardText(const char* utf8) {
    if (!S().video) return false;
    const char* text = utf8 ? utf8 : "";
    const bool ok = SDL_SetClipboardText(text) == 0;
    if (ok) g_emptyTextSet = *text == 0;
    return ok;
}

bool HasClipboardText() {
    if (!S().video) return false;
    if (SDL_HasClipboardText()) {
        g_emptyTextSet = false;
        return true;
    }
    return g_emptyTextSet;
}

std::string GetClipboardText() {
    if (!S().video || !SDL_HasClipboardText()) return std::string();
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

CursorShape GetCursorShape(Cursor* cursor) { return cursor ? cursor->shape : CursorShape::Arrow; }

}  // namespace Port
