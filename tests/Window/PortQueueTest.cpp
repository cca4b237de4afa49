// The queue and window rules of the window layer that the player leans on without a real
// device: creation refused by the procedure, messages of a destroyed window, the hook chain.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "Port/Window/Window.h"

using namespace Port;

namespace {

// Globals, because Proc has no parameter of the test's own to record through; SetUp resets both so
// that one test's messages and answer don't leak into the next.
std::vector<uint32_t> g_got;
intptr_t g_createAnswer = 0;

// Records the message before answering, so a WM_CREATE that is refused still shows up in g_got.
intptr_t Proc(TWindow* w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    g_got.push_back(msg);
    if (msg == WM_CREATE) return g_createAnswer;
    return DefWindowProc(w, msg, wp, lp);
}

class PortQueue : public ::testing::Test {
protected:
    void SetUp() override {
        g_got.clear();
        g_createAnswer = 0;
        WindowClass c;
        c.name = "PortQueueTest";
        c.proc = Proc;
        RegisterWindowClass(c);
    }
    void TearDown() override {
        FlushMessages();
        UnregisterWindowClass("PortQueueTest");
    }
};

TEST_F(PortQueue, ProcedureCanRefuseCreation) {
    g_createAnswer = -1;
    EXPECT_EQ(CreateWindow("PortQueueTest", "t", 0, 0, 0, 64, 48), nullptr);
    // An exact match: a refused window still gets WM_DESTROY after its WM_CREATE, and nothing else
    // reaches the procedure.
    EXPECT_EQ(g_got, (std::vector<uint32_t>{WM_CREATE, WM_DESTROY}));
    EXPECT_EQ(CreateWindow("NoSuchClass", "t", 0, 0, 0, 64, 48), nullptr);
    EXPECT_EQ(CreateWindow("PortQueueTest", "t", 0, 0, 0, 0, 48), nullptr);
}

TEST_F(PortQueue, MessagesOfADestroyedWindowAreDroppedButQuitIsKept) {
    TWindow* w = CreateWindow("PortQueueTest", "t", 0, 0, 0, 64, 48);
    ASSERT_NE(w, nullptr);
    PostMessage(w, WM_CHAR, 'a', 0);
    PostQuitMessage(3);
    DestroyWindow(w);
    PostMessage(w, WM_CHAR, 'b', 0);  // refused: the window is gone
    Message m;
    // The 'a' was queued ahead of the quit, yet the quit comes out first with its exit code 3 in
    // wParam, since destroying w dropped the 'a'.
    ASSERT_TRUE(PeekMessage(&m, true));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&m, true));
    EXPECT_EQ(DispatchMessage(m), 0);
}

TEST_F(PortQueue, HookChainRunsNewestFirst) {
    // Static, so the lambdas can use them without a capture; they outlive the test body, hence the
    // clear.
    static std::vector<int> order;
    static HookHandle first, second;
    order.clear();
    // The handle is read when the hook runs, by which time the assignment is done.
    first = SetKeyboardHook([](int code, uintptr_t wp, intptr_t lp) -> intptr_t {
        order.push_back(1);
        return CallNextHook(first, code, wp, lp);
    });
    second = SetKeyboardHook([](int code, uintptr_t wp, intptr_t lp) -> intptr_t {
        order.push_back(2);
        return CallNextHook(second, code, wp, lp);
    });
    TWindow* w = CreateWindow("PortQueueTest", "t", 0, 0, 0, 64, 48);
    ASSERT_NE(w, nullptr);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    // The window id ties the pushed event to w.
    e.key.windowID = SDL_GetWindowID(GetSDLWindow(w));
    e.key.keysym.scancode = SDL_SCANCODE_SPACE;
    e.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&e);
    Message m;
    bool key = false;
    while (PeekMessage(&m, true)) key = key || m.message == WM_KEYDOWN;
    EXPECT_TRUE(key);
    // The second hook notes 2, then its CallNextHook reaches the first, which notes 1; a hook run
    // twice would add entries and fail.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    // The older hook goes first, while the newer one is still installed.
    EXPECT_TRUE(RemoveKeyboardHook(first));
    EXPECT_TRUE(RemoveKeyboardHook(second));
    EXPECT_FALSE(RemoveKeyboardHook(second));
    DestroyWindow(w);
}

}  // namespace
