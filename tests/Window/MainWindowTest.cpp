// The main window on an X server of its own: real key and mouse events sent with xdotool reach
// the window procedure as the player's messages, and the procedure hands them to the input
// handlers with the codes the player uses.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Option/Option.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Port/Window/Window.h"
#include "Win32/TavelorinM.h"
#include "XServer.h"

using namespace Port;

std::string XWindowIdOf(SDL_Window* window);

namespace {

struct Seen {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
std::vector<Seen> g_seen;        // every message the procedure received
std::vector<std::string> g_io;   // what it handed to the input handlers and the window functions
bool g_createdInsideCreate = false;

void TakeInput();
void Observe(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_CREATE) g_createdInsideCreate = g_MainWindow.window == nullptr;
    g_seen.push_back({message, wParam, lParam});
    // What the message before this one did, so that the log keeps the order of the messages.
    TakeInput();
    if (message == WM_CHAR) g_io.push_back("char " + std::to_string(wParam));
}

std::string Hex(int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned>(v));
    return b;
}

// What the procedure handed to the input state since the last look, read back from the input
// state itself: the key and button it last saw go down, and, once latched as a game step
// would, the keys and buttons released, the wheel and the pointer.
int32_t g_pointerX = -1, g_pointerY = -1;
void TakeInput() {
    const int32_t key = IO_GetPendingKeyboardLastKey();
    const int32_t button = IO_GetPendingMouseLastButton();
    IO_SetKeyboardLastKey(0);
    IO_ForgetMouseLastButton();
    IO_StartStep();
    if (key) g_io.push_back("down " + Hex(key));
    if (button) g_io.push_back("mdown " + std::to_string(button));
    for (int32_t k = 0; k < kIO_KeyCount; ++k)
        if (IO_CheckKeyReleased(k)) g_io.push_back("up " + Hex(k));
    for (int32_t b = 1; b <= 3; ++b)
        if (IO_CheckMouseReleased(b, 0)) g_io.push_back("mup " + std::to_string(b));
    if (IO_CheckWheelUp(0)) g_io.push_back("wheel up");
    if (IO_CheckWheelDown(0)) g_io.push_back("wheel down");
    if (IO_GetPointerX() != g_pointerX || IO_GetPointerY() != g_pointerY) {
        g_pointerX = IO_GetPointerX();
        g_pointerY = IO_GetPointerY();
        g_io.push_back("move " + std::to_string(g_pointerX) + "," + std::to_string(g_pointerY));
    }
}

// The log as it stands after the last message.
const std::vector<std::string>& Io() {
    TakeInput();
    return g_io;
}

// Only the input-handler entries of kind (a prefix such as "down", "up", "char", "m", "wheel").
std::vector<std::string> Only(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const auto& s : Io())
        for (const auto& p : prefixes)
            if (s.compare(0, p.size(), p) == 0) {
                out.push_back(s);
                break;
            }
    return out;
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override { Make(0x20, 320, 240); }

    void Make(uint32_t flags, int32_t w, int32_t h) {
        g_seen.clear();
        g_io.clear();
        GR_Window_Set_Fullscreen(false);
        Run_ResetFrameState();
        g_createdInsideCreate = false;
        g_GameFile.windowFlags = flags;
        IO_Clear();
        g_Options.allowFullScreenSwitch = true;
        MainWindow_SetObserver(Observe);
        Console_SetCapture(&trace_);
        ASSERT_TRUE(CreateMainWindow(w, h)) << SDL_GetError();
        Console_SetCapture(nullptr);
        run_flag = 1;
    }

    void TearDown() override {
        Console_SetCapture(nullptr);
        MainWindow_Destroy();
        FlushMessages();
        MainWindow_SetObserver(nullptr);
        g_Options.allowFullScreenSwitch = true;
        IO_Clear();
        // SDL stays up for the life of the test program: stopping it would unload the X
        // libraries that still own the allocations the leak check is told to ignore.
        g_GameFile.windowFlags = 0;
        run_flag = 0;
    }

    // Puts the pointer in the window and the keyboard focus on it, then forgets what that did.
    void Focus() {
        const std::string id = XWindowIdOf(MainWindow_GetSDLWindow());
        ASSERT_FALSE(id.empty());
        ASSERT_EQ(xtest::Xdo({"mousemove", "--window", id, "5", "5"}), 0);
        ASSERT_EQ(xtest::Xdo({"windowfocus", "--sync", id}), 0);
        Settle();
    }

    // Pumps until nothing more arrives for a while.
    void Settle() {
        for (int quiet = 0; quiet < 20;) {
            size_t before = g_seen.size();
            ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            quiet = g_seen.size() == before ? quiet + 1 : 0;
        }
        g_seen.clear();
        TakeInput();
        TakeInput();
        g_io.clear();
    }

    // Pumps until pred holds or two seconds passed.
    bool PumpUntil(const std::function<bool()>& pred) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            ProcessMessages();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pred();
    }

    bool PumpFor(size_t n, const std::vector<std::string>& kinds) {
        return PumpUntil([&] { return Only(kinds).size() >= n; });
    }

    std::string trace_;
};

// ---------------------------------------------------------------- creation

TEST_F(MainWindow, CreateMessageArrivesBeforeCreationReturns) {
    EXPECT_TRUE(g_createdInsideCreate);
    EXPECT_NE(g_MainWindow.keyboardHook, 0);
    EXPECT_EQ(trace_, "AdjustWindowRectEx\nRegisterClassEx\nCreateWindowEx\n");
    EXPECT_EQ(GetWindowText(g_MainWindow.window), "Tavelorin");
    SDL_Window* sdl = MainWindow_GetSDLWindow();
    ASSERT_NE(sdl, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
    // The drawing layer's context: OpenGL 2.1 on this window.
    SDL_GLContext gl = SDL_GL_CreateContext(sdl);
    ASSERT_NE(gl, nullptr) << SDL_GetError();
    int major = 0, minor = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    EXPECT_EQ(major * 10 + minor, 21);
    SDL_GL_DeleteContext(gl);
}

TEST_F(MainWindow, StyleSizeAndCursorFollowTheGeneralChunk) {
    struct Case {
        uint32_t flags;
        int32_t w, h;
        uint32_t style;
        uint32_t sdlFlag;  // the SDL decoration that stands for the style
        int32_t clientW, clientH, x, y;
        int32_t cursorIndex;
    };
    const Case cases[] = {
        {0x00, 640, 480, WS_CAPTIONED_FIXED, 0, 640, 480, 640, 300, -1},
        {0x40, 640, 480, WS_OVERLAPPEDWINDOW, SDL_WINDOW_RESIZABLE, 640, 480, 640, 300, -1},
        {0x41, 640, 480, WS_POPUP, SDL_WINDOW_BORDERLESS, 640, 480, 640, 300, -1},
        {0x21, 4000, 3000, WS_POPUP, SDL_WINDOW_BORDERLESS, 1920, 1080, 0, 0, 0},
        {0x20, 1921, 100, WS_CAPTIONED_FIXED, 0, 1920, 100, 0, 490, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        MainWindow_Destroy();
        FlushMessages();
        Make(c.flags, c.w, c.h);
        EXPECT_EQ(g_MainWindow.style, c.style);
        EXPECT_EQ(GetWindowStyle(g_MainWindow.window), c.style);
        const uint32_t f = SDL_GetWindowFlags(MainWindow_GetSDLWindow());
        EXPECT_EQ(f & (SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS), c.sdlFlag);
        EXPECT_EQ(g_MainWindow.gameWidth, c.w);
        EXPECT_EQ(g_MainWindow.clientWidth, c.clientW);
        EXPECT_EQ(g_MainWindow.clientHeight, c.clientH);
        int32_t cw = 0, ch = 0, x = -1, y = -1;
        GetClientSize(g_MainWindow.window, &cw, &ch);
        GetWindowPosition(g_MainWindow.window, &x, &y);
        EXPECT_EQ(cw, c.clientW);
        EXPECT_EQ(ch, c.clientH);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(g_MainWindow.cursorIndex, c.cursorIndex);
        EXPECT_EQ(g_MainWindow.currentCursor != nullptr, c.cursorIndex == 0);
    }
    EXPECT_FALSE(CreateMainWindow(0, 480));
    EXPECT_FALSE(CreateMainWindow(640, -1));
}

TEST_F(MainWindow, StockCursorsAndTheClientAreaCursor) {
    const CursorShape shapes[kStockCursorCount] = {
        CursorShape::Arrow, CursorShape::Arrow /* none */, CursorShape::Cross, CursorShape::IBeam,
        CursorShape::SizeNESW, CursorShape::SizeNS, CursorShape::SizeNWSE, CursorShape::SizeWE,
        CursorShape::UpArrow, CursorShape::Wait, CursorShape::Hand, CursorShape::No,
        CursorShape::AppStarting, CursorShape::Help, CursorShape::SizeAll};
    for (int i = 0; i < kStockCursorCount; ++i) {
        SCOPED_TRACE(i);
        if (i == 1) {
            EXPECT_EQ(g_MainWindow.stockCursors[i], nullptr);
            continue;
        }
        ASSERT_NE(g_MainWindow.stockCursors[i], nullptr);
        EXPECT_EQ(GetCursorShape(g_MainWindow.stockCursors[i]), shapes[i]);
    }
    // In the client area the procedure shows the current cursor; null hides it.
    g_MainWindow.currentCursor = g_MainWindow.stockCursors[2];
    EXPECT_EQ(SendMessage(g_MainWindow.window, WM_SETCURSOR, 0, MakeLParam(HTCLIENT, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(GetCursor(), g_MainWindow.stockCursors[2]);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    g_MainWindow.currentCursor = nullptr;
    SendMessage(g_MainWindow.window, WM_SETCURSOR, 0, MakeLParam(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // Outside the client area the system decides.
    EXPECT_EQ(SendMessage(g_MainWindow.window, WM_SETCURSOR, 0, MakeLParam(2, WM_MOUSEMOVE)), 0);
}

// Game code picks the cursor by the script constants; a value outside their table is only kept.
TEST_F(MainWindow, CursorConstantsPickStockCursors) {
    struct Case {
        int32_t value;
        bool shown;
        CursorShape shape;
    } cases[] = {{-20, true, CursorShape::Help},  {0, true, CursorShape::Arrow},     {-3, true, CursorShape::Cross},
                 {-15, true, CursorShape::No},    {-21, true, CursorShape::Hand},    {-22, true, CursorShape::SizeAll},
                 {-1, false, CursorShape::Arrow}, {-5, false, CursorShape::Arrow}};
    for (const Case& c : cases) {
        GR_Window_Set_Cursor(c.value);
        EXPECT_EQ(GR_Window_Get_Cursor(), c.value);
        EXPECT_EQ(GetCursor(), g_MainWindow.currentCursor) << c.value;
        if (c.shown) {
            ASSERT_NE(GetCursor(), nullptr) << c.value;
            EXPECT_EQ(GetCursorShape(GetCursor()), c.shape) << c.value;
        } else {
            EXPECT_EQ(GetCursor(), nullptr) << c.value;
        }
    }
    GR_Window_Set_Cursor(-3);
    GR_Window_Set_Cursor(7);
    EXPECT_EQ(GR_Window_Get_Cursor(), 7);
    EXPECT_EQ(GetCursorShape(GetCursor()), CursorShape::Cross);
}

// ---------------------------------------------------------------- keys

TEST_F(MainWindow, LeftAndRightModifiersArePressedAndReleasedOnTheirSide) {
    Focus();
    struct Pair {
        const char *left, *right;
        int32_t generic, l, r;
    };
    const Pair pairs[] = {
        {"Shift_L", "Shift_R", VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
        {"Control_L", "Control_R", VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
        {"Alt_L", "Alt_R", VK_MENU, VK_LMENU, VK_RMENU},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.left);
        TakeInput();
        g_io.clear();
        g_seen.clear();
        // Left down, right down, left up, right up: the left release must not be taken for the
        // right key, which is still held.
        ASSERT_EQ(xtest::Xdo({"keydown", p.left, "keydown", p.right, "keyup", p.left, "keyup", p.right}), 0);
        ASSERT_TRUE(PumpFor(4, {"down", "up"}));
        EXPECT_EQ(Only({"down", "up"}), (std::vector<std::string>{"down " + Hex(p.l), "down " + Hex(p.r), "up " + Hex(p.l),
                                                                  "up " + Hex(p.r)}));
        // The messages themselves carry the shared code; the side is in lParam.
        std::vector<Seen> keys;
        for (const Seen& s : g_seen)
            if (s.message >= WM_KEYDOWN && s.message <= WM_SYSKEYUP && s.message != WM_CHAR && s.message != WM_SYSCHAR) keys.push_back(s);
        ASSERT_EQ(keys.size(), 4u);
        for (const Seen& s : keys) EXPECT_EQ(s.wParam, static_cast<uintptr_t>(p.generic));
        const bool sys = p.generic == VK_MENU;
        EXPECT_EQ(keys[0].message, sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
        EXPECT_EQ(keys[3].message, sys ? WM_SYSKEYUP : WM_KEYUP);
        EXPECT_EQ(keys[0].lParam & (KF_UP | KF_REPEAT), 0);
        EXPECT_EQ(keys[2].lParam & (KF_UP | KF_REPEAT), KF_UP | KF_REPEAT);
        EXPECT_EQ(keys[0].lParam & 0xFFFF, 1);
    }
}

TEST_F(MainWindow, TypedTextAndControlKeysBecomeCharacters) {
    Focus();
    ASSERT_EQ(xtest::Xdo({"type", "--delay", "10", "Az1 !"}), 0);
    ASSERT_EQ(xtest::Xdo({"key", "--delay", "10", "BackSpace", "Tab", "Return", "Escape", "KP_Enter"}), 0);
    ASSERT_TRUE(PumpFor(10, {"char"}));
    EXPECT_EQ(Only({"char"}), (std::vector<std::string>{"char 65", "char 122", "char 49", "char 32", "char 33", "char 8", "char 9",
                                                        "char 13", "char 27", "char 13"}));
    // Each character comes right after its key-down.
    size_t chars = 0;
    for (size_t i = 0; i < g_seen.size(); ++i)
        if (g_seen[i].message == WM_CHAR) {
            ++chars;
            ASSERT_GT(i, 0u);
            EXPECT_EQ(g_seen[i - 1].message, WM_KEYDOWN);
            EXPECT_EQ(g_seen[i].lParam, g_seen[i - 1].lParam);
        }
    EXPECT_EQ(chars, 10u);
    // Letters use their capital code, digits their own.
    auto downs = Only({"down"});
    EXPECT_NE(std::find(downs.begin(), downs.end(), "down 41"), downs.end());  // A
    EXPECT_NE(std::find(downs.begin(), downs.end(), "down 5A"), downs.end());  // z
    EXPECT_NE(std::find(downs.begin(), downs.end(), "down 31"), downs.end());  // 1
    EXPECT_NE(std::find(downs.begin(), downs.end(), "down 08"), downs.end());  // Backspace
}

TEST_F(MainWindow, AutoRepeatRepeatsTheKeyAndItsCharacter) {
    SDL_Window* sdl = MainWindow_GetSDLWindow();
    auto key = [&](uint32_t type, SDL_Scancode sc, SDL_Keycode sym, bool repeat) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(sdl);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    };
    auto text = [&](const char* t) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(sdl);
        std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
        SDL_PushEvent(&e);
    };
    Settle();
    key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false);
    key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
    key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
    key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, false);
    key(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q, false);
    text("q");
    key(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q, true);
    text("q");
    key(SDL_KEYUP, SDL_SCANCODE_Q, SDLK_q, false);
    ProcessMessages();
    EXPECT_EQ(Io(), (std::vector<std::string>{"down 08", "char 8", "down 08", "char 8", "down 08", "char 8", "up 08", "down 51",
                                              "char 113", "down 51", "char 113", "up 51"}));
    std::vector<intptr_t> downs;
    for (const Seen& s : g_seen)
        if (s.message == WM_KEYDOWN) downs.push_back(s.lParam & KF_REPEAT);
    EXPECT_EQ(downs, (std::vector<intptr_t>{0, KF_REPEAT, KF_REPEAT, 0, KF_REPEAT}));
}

TEST_F(MainWindow, AltEnterSwitchesFullScreenWhenTheOptionsAllowIt) {
    Focus();
    // The switch is asked of the drawing layer, which the frame loop applies at its next frame.
    ASSERT_EQ(xtest::Xdo({"key", "alt+Return"}), 0);
    ASSERT_TRUE(PumpUntil([] { return GR_Window_Get_Fullscreen(); }));
    EXPECT_TRUE(Run_DisplaySwitchPending());
    // It came as the system command that the typed character makes.
    std::vector<uint32_t> order;
    for (const Seen& s : g_seen)
        if (s.message == WM_SYSKEYDOWN || s.message == WM_SYSCHAR || s.message == WM_SYSCOMMAND) order.push_back(s.message);
    EXPECT_EQ(order, (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSCOMMAND}));
    bool command = false;
    for (const Seen& s : g_seen)
        if (s.message == WM_SYSCOMMAND) command = s.wParam == SC_KEYMENU && s.lParam == 13;
    EXPECT_TRUE(command);
    EXPECT_TRUE(PumpUntil([] { return Only({"up"}).size() >= 2; }));

    ASSERT_EQ(xtest::Xdo({"key", "alt+Return"}), 0);
    ASSERT_TRUE(PumpUntil([] { return !GR_Window_Get_Fullscreen(); }));

    g_Options.allowFullScreenSwitch = false;
    TakeInput();
    g_io.clear();
    ASSERT_EQ(xtest::Xdo({"key", "alt+Return"}), 0);
    ASSERT_TRUE(PumpFor(2, {"up"}));
    EXPECT_FALSE(GR_Window_Get_Fullscreen());
}

TEST_F(MainWindow, WindowsKeysAreSwallowedOnlyInFullScreenWithFocus) {
    Focus();
    struct Case {
        uint8_t fullScreen, focus;
        bool passes;
    };
    const Case cases[] = {{0, 1, true}, {1, 1, false}, {1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fullScreen) + std::to_string(c.focus));
        g_MainWindow.inFullScreen = c.fullScreen;
        g_MainWindow.hasFocus = c.focus;
        TakeInput();
        g_io.clear();
        // The right Windows key is not on the test server's keyboard map: it comes as SDL
        // events, the left one from the X server.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(MainWindow_GetSDLWindow());
        e.key.keysym.scancode = SDL_SCANCODE_RGUI;
        e.key.keysym.sym = SDLK_RGUI;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
        ASSERT_EQ(xtest::Xdo({"key", "Super_L", "x"}), 0);
        // The x afterwards shows that the Windows keys had their chance to arrive.
        ASSERT_TRUE(PumpUntil([] { return !Only({"up 58"}).empty(); }));
        auto keys = Only({"down", "up"});
        std::vector<std::string> expect;
        if (c.passes) expect = {"down 5C", "up 5C", "down 5B", "up 5B"};
        expect.push_back("down 58");
        expect.push_back("up 58");
        EXPECT_EQ(keys, expect);
    }
}

// ---------------------------------------------------------------- mouse

TEST_F(MainWindow, PointerButtonsAndWheel) {
    Focus();
    const std::string id = XWindowIdOf(MainWindow_GetSDLWindow());
    ASSERT_EQ(xtest::Xdo({"mousemove", "--window", id, "30", "40"}), 0);
    ASSERT_TRUE(PumpUntil([] { return !Io().empty() && Io().back() == "move 30,40"; }));
    // The cursor is asked for before the move is handed out.
    for (size_t i = 0; i < g_seen.size(); ++i)
        if (g_seen[i].message == WM_MOUSEMOVE) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(g_seen[i - 1].message, WM_SETCURSOR);
        }
    EXPECT_EQ(g_seen.back().lParam, MakeLParam(30, 40));
    TakeInput();
    g_io.clear();
    g_seen.clear();
    ASSERT_EQ(xtest::Xdo({"click", "1", "click", "3", "click", "2", "click", "4", "click", "5", "click", "5"}), 0);
    ASSERT_TRUE(PumpFor(9, {"m", "wheel"}));
    EXPECT_EQ(Only({"mdown", "mup", "wheel"}),
              (std::vector<std::string>{"mdown 1", "mup 1", "mdown 2", "mup 2", "mdown 3", "mup 3", "wheel up",
                                        "wheel down", "wheel down"}));
    std::vector<int16_t> deltas;
    for (const Seen& s : g_seen)
        if (s.message == WM_MOUSEWHEEL) deltas.push_back(static_cast<int16_t>(HiWord(s.wParam)));
    EXPECT_EQ(deltas, (std::vector<int16_t>{120, -120, -120}));
    for (const Seen& s : g_seen)
        if (s.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(s.wParam & MK_LBUTTON, MK_LBUTTON);
        }
}

TEST_F(MainWindow, WheelIsTakenByTheInputStateAndAnswersZero) {
    EXPECT_EQ(SendMessage(g_MainWindow.window, WM_MOUSEWHEEL, uintptr_t(120) << 16, 0), 0);
    EXPECT_EQ(SendMessage(g_MainWindow.window, WM_MOUSEWHEEL, uintptr_t(static_cast<uint16_t>(-240)) << 16, 0), 0);
    EXPECT_EQ(Only({"wheel"}), (std::vector<std::string>{"wheel up", "wheel down"}));
    // A message that is no turn of the wheel either way is left to the default procedure.
    EXPECT_EQ(SendMessage(g_MainWindow.window, WM_MOUSEWHEEL, 0, 0), 1);
}

// ---------------------------------------------------------------- quit, close and focus

TEST_F(MainWindow, QuitStopsThePumpAndLeavesLaterMessagesQueued) {
    Focus();
    ASSERT_EQ(xtest::Xdo({"key", "a"}), 0);
    // Take the key into the queue without handing it out, then ask to quit behind it.
    for (int i = 0; i < 400 && QueuedMessageCount() < 2; ++i) {
        Message m;
        PeekMessage(&m, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(QueuedMessageCount(), 2u);
    MainWindow_PostQuit();
    ASSERT_EQ(xtest::Xdo({"key", "b"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProcessMessages();
    EXPECT_EQ(run_flag, 0);
    EXPECT_EQ(Only({"down", "up", "char"}), (std::vector<std::string>{"down 41", "char 97", "up 41"}));
    // b is still waiting; the next pump hands it out.
    run_flag = 1;
    TakeInput();
    g_io.clear();
    ASSERT_TRUE(PumpFor(3, {"down", "up", "char"}));
    EXPECT_EQ(Only({"down", "up", "char"}), (std::vector<std::string>{"down 42", "char 98", "up 42"}));
    EXPECT_EQ(run_flag, 1);
}

TEST_F(MainWindow, PostedQuitOrder) {
    Settle();
    PostMessage(g_MainWindow.window, WM_CHAR, 'x', 0);
    PostQuitMessage(0);
    PostMessage(g_MainWindow.window, WM_CHAR, 'y', 0);
    ProcessMessages();
    EXPECT_EQ(run_flag, 0);
    EXPECT_EQ(Io(), (std::vector<std::string>{"char 120"}));
    EXPECT_EQ(QueuedMessageCount(), 1u);
    ProcessMessages();
    EXPECT_EQ(Io(), (std::vector<std::string>{"char 120", "char 121"}));
}

TEST_F(MainWindow, CloseBoxDestroysTheWindowAndEndsTheLoop) {
    Settle();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(MainWindow_GetSDLWindow());
    SDL_PushEvent(&e);
    std::string console;
    Console_SetCapture(&console);
    ProcessMessages();
    Console_SetCapture(nullptr);
    // Going away is no pause: the window was not left for another program.
    EXPECT_EQ(console, "");
    EXPECT_EQ(run_flag, 0);
    EXPECT_FALSE(MainWindow_Exists());
    std::vector<uint32_t> order;
    for (const Seen& s : g_seen) order.push_back(s.message);
    EXPECT_EQ(order, (std::vector<uint32_t>{WM_SYSCOMMAND, WM_CLOSE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_DESTROY}));
}

TEST_F(MainWindow, LosingTheFocusToAnotherProgramRaisesThePauseEvent) {
    Settle();
    EXPECT_EQ(g_MainWindow.hasFocus, 1);
    std::string console;
    Console_SetCapture(&console);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(MainWindow_GetSDLWindow());
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    ProcessMessages();
    EXPECT_EQ(console, "OS has raised a pause event\n");
    EXPECT_EQ(g_MainWindow.hasFocus, 0);
    EXPECT_EQ(g_MainWindow.applicationActive, 0);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&e);
    ProcessMessages();
    EXPECT_EQ(g_MainWindow.hasFocus, 1);
    EXPECT_EQ(g_MainWindow.applicationActive, 1);
    EXPECT_EQ(GetActiveWindow(), g_MainWindow.window);
    // Deactivation in favour of a window of this program is no pause.
    console.clear();
    SendMessage(g_MainWindow.window, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<intptr_t>(g_MainWindow.window));
    Console_SetCapture(nullptr);
    EXPECT_EQ(console, "");
}

}  // namespace
