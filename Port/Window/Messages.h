// Message numbers, virtual-key codes and the other numbers of the message queue. These values
// reach game code (key codes, through the input state) and the player's window procedure, so
// they keep the numbers the player was written against.
#pragma once
#include <cstdint>

namespace Port {

// ---- window messages
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_SETICON = 0x0080;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_SIZING = 0x0214;

// ---- WM_SYSCOMMAND commands
constexpr uintptr_t SC_CLOSE = 0xF060;
constexpr uintptr_t SC_KEYMENU = 0xF100;

// ---- WM_ACTIVATE states (low word of wParam)
constexpr uintptr_t WA_INACTIVE = 0;
constexpr uintptr_t WA_ACTIVE = 1;

// ---- WM_SETCURSOR hit-test code of the client area (low word of lParam)
constexpr intptr_t HTCLIENT = 1;

// ---- WM_SETICON
constexpr uintptr_t ICON_BIG = 1;

// ---- mouse-message key flags (wParam of mouse messages)
constexpr uintptr_t MK_LBUTTON = 0x0001;
constexpr uintptr_t MK_RBUTTON = 0x0002;
constexpr uintptr_t MK_SHIFT = 0x0004;
constexpr uintptr_t MK_CONTROL = 0x0008;
constexpr uintptr_t MK_MBUTTON = 0x0010;

// One notch of the wheel.
constexpr int32_t WHEEL_DELTA = 120;

// ---- key-message lParam bits
constexpr intptr_t KF_EXTENDED = 1 << 24;    // right Ctrl, right Alt, the arrow block, ...
constexpr intptr_t KF_ALTDOWN = 1 << 29;     // Alt is held (the context code)
constexpr intptr_t KF_REPEAT = 1 << 30;      // the key was already down
constexpr intptr_t KF_UP = intptr_t(1) << 31;  // the key is being released

// ---- window styles the player uses
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000u;   // caption, system menu, sizing frame, both boxes
constexpr uint32_t WS_CAPTIONED_FIXED = 0x00CA0000u;    // caption, system menu and minimise box

// ---- class styles
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;

// ---- keyboard hook
constexpr int WH_KEYBOARD_LL = 13;
constexpr int HC_ACTION = 0;

// ---- virtual-key codes
constexpr int32_t VK_LBUTTON = 0x01;
constexpr int32_t VK_RBUTTON = 0x02;
constexpr int32_t VK_MBUTTON = 0x04;
constexpr int32_t VK_BACK = 0x08;
constexpr int32_t VK_TAB = 0x09;
constexpr int32_t VK_CLEAR = 0x0C;
constexpr int32_t VK_RETURN = 0x0D;
constexpr int32_t VK_SHIFT = 0x10;
constexpr int32_t VK_CONTROL = 0x11;
constexpr int32_t VK_MENU = 0x12;  // Alt
constexpr int32_t VK_PAUSE = 0x13;
constexpr int32_t VK_CAPITAL = 0x14;
constexpr int32_t VK_ESCAPE = 0x1B;
constexpr int32_t VK_SPACE = 0x20;
constexpr int32_t VK_PRIOR = 0x21;
constexpr int32_t VK_NEXT = 0x22;
constexpr int32_t VK_END = 0x23;
constexpr int32_t VK_HOME = 0x24;
constexpr int32_t VK_LEFT = 0x25;
constexpr int32_t VK_UP = 0x26;
constexpr int32_t VK_RIGHT = 0x27;
constexpr int32_t VK_DOWN = 0x28;
constexpr int32_t VK_SELECT = 0x29;
constexpr int32_t VK_PRINT = 0x2A;
constexpr int32_t VK_EXECUTE = 0x2B;
constexpr int32_t VK_SNAPSHOT = 0x2C;
constexpr int32_t VK_INSERT = 0x2D;
constexpr int32_t VK_DELETE = 0x2E;
constexpr int32_t VK_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
constexpr int32_t VK_LWIN = 0x5B;
constexpr int32_t VK_RWIN = 0x5C;
constexpr int32_t VK_APPS = 0x5D;
constexpr int32_t VK_SLEEP = 0x5F;
constexpr int32_t VK_NUMPAD0 = 0x60;  // .. VK_NUMPAD9 = 0x69
constexpr int32_t VK_MULTIPLY = 0x6A;
constexpr int32_t VK_ADD = 0x6B;
constexpr int32_t VK_SEPARATOR = 0x6C;
constexpr int32_t VK_SUBTRACT = 0x6D;
constexpr int32_t VK_DECIMAL = 0x6E;
constexpr int32_t VK_DIVIDE = 0x6F;
constexpr int32_t VK_F1 = 0x70;  // .. VK_F24 = 0x87
constexpr int32_t VK_F10 = 0x79;
constexpr int32_t VK_F24 = 0x87;
constexpr int32_t VK_NUMLOCK = 0x90;
constexpr int32_t VK_SCROLL = 0x91;
constexpr int32_t VK_LSHIFT = 0xA0;
constexpr int32_t VK_RSHIFT = 0xA1;
constexpr int32_t VK_LCONTROL = 0xA2;
constexpr int32_t VK_RCONTROL = 0xA3;
constexpr int32_t VK_LMENU = 0xA4;
constexpr int32_t VK_RMENU = 0xA5;
constexpr int32_t VK_VOLUME_MUTE = 0xAD;
constexpr int32_t VK_VOLUME_DOWN = 0xAE;
constexpr int32_t VK_VOLUME_UP = 0xAF;
constexpr int32_t VK_OEM_1 = 0xBA;       // ;:
constexpr int32_t VK_OEM_PLUS = 0xBB;    // =+
constexpr int32_t VK_OEM_COMMA = 0xBC;   // ,<
constexpr int32_t VK_OEM_MINUS = 0xBD;   // -_
constexpr int32_t VK_OEM_PERIOD = 0xBE;  // .>
constexpr int32_t VK_OEM_2 = 0xBF;       // /?
constexpr int32_t VK_OEM_3 = 0xC0;       // `~
constexpr int32_t VK_OEM_4 = 0xDB;       // [{
constexpr int32_t VK_OEM_5 = 0xDC;       // \|
constexpr int32_t VK_OEM_6 = 0xDD;       // ]}
constexpr int32_t VK_OEM_7 = 0xDE;       // '"
constexpr int32_t VK_OEM_102 = 0xE2;     // the extra key beside left Shift

// Packs two 16-bit halves the way mouse and size messages carry them.
constexpr intptr_t MakeLParam(int32_t lo, int32_t hi) {
    return static_cast<intptr_t>(static_cast<uint32_t>((static_cast<uint32_t>(hi) & 0xFFFFu) << 16 |
                                                       (static_cast<uint32_t>(lo) & 0xFFFFu)));
}
constexpr uint16_t LoWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFFu); }
constexpr uint16_t HiWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFFu); }

}  // namespace Port
