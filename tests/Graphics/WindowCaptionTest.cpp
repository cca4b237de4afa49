// The window caption: kept, shown as the main window's title, read by game code and used by
// message boxes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/Graphics_Install.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Port/Dialogs/Dialogs.h"
#include "Port/Window/Window.h"

namespace {

class WindowCaptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        Console_SetCapture(&trace_);
        Graphics_Install();
        ASSERT_TRUE(CreateMainWindow(64, 48)) << SDL_GetError();
    }
    void TearDown() override {
        MainWindow_Destroy();
        Port::FlushMessages();
        Message_SetCaptionSource(nullptr);
        Dialogs_SetResponder(nullptr);
        GR_Window_Free_Caption();
        Console_SetCapture(nullptr);
    }
    // Calls a registered built-in with string arguments.
    std::string Call(const char* name, const char* arg = nullptr) {
        int32_t index = -1;
        if (!Code_Function_Find(name, &index)) InitGraphicsFunctions();
        EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
        const char* n = nullptr;
        BuiltinRoutine routine = nullptr;
        int32_t argc = 0;
        if (!Code_Function_GetInfo(index, &n, &routine, &argc) || !routine) return "<none>";
        EXPECT_EQ(argc, arg ? 1 : 0) << name;
        ScriptValue args[1] = {};
        if (arg) ScriptValue_SetString(&args[0], arg);
        ScriptValue result = {};
        ScriptValue_SetReal(&result, 0);
        routine(&result, nullptr, nullptr, arg ? 1 : 0, args);
        std::string out = ScriptValue_IsString(&result) ? ScriptValue_Text(&result) : "<real>";
        ScriptValue_Free(&result);
        ScriptValue_Free(&args[0]);
        return out;
    }
    std::string Title() { return Port::GetWindowText(g_MainWindow.window); }

    std::string trace_;
};

TEST_F(WindowCaptionTest, GameCodeSetsTheTitleAndReadsItsCaptionBack) {
    EXPECT_EQ(Title(), kMainWindowCaption);
    EXPECT_STREQ(GR_Window_Get_Caption(), kMainWindowCaption);

    const char* text = "Sc\xC3\xB6re: 10 \xE2\x80\x94 \xE6\x97\xA5";  // non-ASCII UTF-8
    EXPECT_EQ(Call("window_set_caption", text), "<real>");
    EXPECT_EQ(Title(), text);
    EXPECT_EQ(Call("window_get_caption"), text);

    // The kept text handed back in is copied before the old copy goes.
    GR_Window_Set_Caption(GR_Window_Get_Caption());
    EXPECT_EQ(Title(), text);

    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
        GR_Window_Set_Caption("x");
        GR_Window_Set_Caption(empty);
        EXPECT_EQ(Title(), "");
        EXPECT_STREQ(GR_Window_Get_Caption(), "");
    }
}

TEST_F(WindowCaptionTest, MessageBoxesCarryTheCaption) {
    static std::string seen;
    seen = "<not shown>";
    Dialogs_SetResponder([](const DialogRequest& req) {
        seen = req.caption;
        return 0;
    });
    GR_Window_Set_Caption("My Game");
    Message_Show("hello");
    EXPECT_EQ(seen, "My Game");
}

}  // namespace
