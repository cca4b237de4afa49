// Games that talk to the player through the interaction built-ins, played on both executors:
// messages and prompts answered through the dialog seams, the keyboard and mouse built-ins over
// the step's input state, and the joystick built-ins over an SDL virtual joystick.
#include <SDL.h>

#include "Files/Function/InputQuery.h"
#include "Port/Ui/Ui.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Steps.h"
#include "GameSupport.h"

using game::Ev;
using Lines = std::vector<std::string>;

namespace {

class InteractionPlay : public game::SaveAreaTest {};

// One step's code, then the game ends.
std::string OneStep(const std::string& folder, const std::string& code, const std::string& init = "") {
    game::Game g;
    g.Object("o", {Ev(3, 0, code + "; game_end()")});
    g.Room("r", {{0, 0, 0, ""}}, init);
    return g.Write(folder);
}

TEST_F(InteractionPlay, MessagesQuestionsAndPromptsGoThroughTheDialogs) {
    const std::string file = OneStep(dir.path,
        "show_message(3); show_message(2.5); show_message(\"a#b\\#c\");"
        "show_debug_message(get_string(\"name?\", 7));"
        "show_debug_message(get_integer(\"count?\", 7.6));"
        "show_debug_message(get_integer(\"typed?\", 0));"
        "show_debug_message(string_length(get_string(\"long\", string_repeat(\"x\", 3000))));"
        "show_debug_message(show_question(\"sure?\"));"
        "show_debug_message(get_open_filename(\"Text|*.txt\", \"\") == \"\")");
    std::vector<std::string> shown, proposed;
    auto seams = [&] {
        shown.clear();
        proposed.clear();
        Dialogs_SetResponder([&](const DialogRequest& q) {
            shown.push_back(q.text);
            return 0;
        });
        // The prompts are answered by control id: Cancel, except for the one asking "typed?".
        Ui_SetResponder([&](UiForm& form) {
            if (UiControl* question = form.Find(kUiQuestionText)) {
                shown.push_back(question->text);
                return kUiNo;
            }
            UiControl* edit = form.Find(kUiQueryEdit);
            proposed.push_back(edit->text);
            if (form.Find(kUiQueryPrompt)->text != "typed?") return kUiCancel;
            edit->text = "12abc";
            return kUiOk;
        });
    };
    // Without zenity the open dialog asks for the name through the prompt too.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    game::Played p = game::PlayBoth(file, nullptr, seams);
    setenv("PATH", oldPath.c_str(), 1);
    Ui_SetResponder(nullptr);
    EXPECT_TRUE(p.ended) << p.trace;
    EXPECT_EQ(p.out, (Lines{"7.00", "8", "12", "2050", "0", "1"})) << p.trace;
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "3");
    EXPECT_EQ(shown[1], "2.50");
    EXPECT_EQ(shown[2], "a\rb#c");
    EXPECT_EQ(shown[3], "sure?");
    // The last is the open dialog's prompt for a name (no zenity here), cancelled.
    ASSERT_EQ(proposed.size(), 5u);
    EXPECT_EQ(proposed[4], "");
    EXPECT_EQ(proposed[0], "7.00");
    EXPECT_EQ(proposed[1], "8");
    EXPECT_EQ(proposed[3].size(), 2050u);
}

// What is typed for get_integer counts up to the end of its leading decimal number: no
// hexadecimal, no named values.
TEST_F(InteractionPlay, GetIntegerReadsTheLeadingDecimalNumberTyped) {
    const std::vector<std::pair<std::string, std::string>> typed = {
        {"0x1A", "0"}, {"inf", "0"}, {"nan", "0"}, {" -2.5e1z", "-25"}, {"1e", "1"}, {"+7.", "7"}, {"", "0"}};
    std::string code;
    for (const auto& t : typed) code += "show_debug_message(get_integer(\"" + t.first + "\", 5));";
    const std::string file = OneStep(dir.path, code);
    // Each prompt is answered with its own text.
    auto seams = [] {
        Ui_SetResponder([](UiForm& form) {
            form.Find(kUiQueryEdit)->text = form.Find(kUiQueryPrompt)->text;
            return kUiOk;
        });
    };
    game::Played p = game::PlayBoth(file, nullptr, seams);
    Ui_SetResponder(nullptr);
    Lines expected;
    for (const auto& t : typed) expected.push_back(t.second);
    EXPECT_EQ(p.out, expected) << p.trace;
}

// A dialog that cannot be shown is never taken for Yes or OK.
TEST_F(InteractionPlay, DialogsThatCannotBeShownAnswerNoAndCancel) {
    const std::string file = OneStep(dir.path,
        "show_debug_message(show_question(\"sure?\")); show_debug_message(get_string(\"name?\", \"kept\"));"
        "show_debug_message(get_integer(\"n?\", \"41\"))");
    setenv("TAV_NO_DIALOGS", "1", 1);
    game::Played p = game::PlayBoth(file);
    unsetenv("TAV_NO_DIALOGS");
    EXPECT_EQ(p.out, (Lines{"0", "kept", "41"})) << p.trace;
}

TEST_F(InteractionPlay, KeysAndButtonsOfTheStepReachTheChecks) {
    game::Game g;
    g.Script("say", "show_debug_message(argument0 + \" \" + string(argument1))");
    g.Object("o", {Ev(3, 0,
        "if (global.n == 1 || global.n == 2) {"
        " say(\"none\", keyboard_check(0)); say(\"any\", keyboard_check(1)); say(\"A\", keyboard_check(65));"
        " say(\"256\", keyboard_check(256)); say(\"pressedA\", keyboard_check_pressed(65));"
        " say(\"anybutton\", mouse_check_button(-1)); say(\"nobutton\", mouse_check_button(0));"
        " say(\"middle\", mouse_check_button(3)); say(\"b4\", mouse_check_button(4));"
        " say(\"wheel\", mouse_wheel_up()) }"
        "global.n += 1; if (global.n == 3) game_end()")});
    g.Room("r", {{0, 0, 0, ""}}, "global.n = 0");
    game::Played p = game::PlayBoth(g.Write(dir.path), [](int frame) {
        if (frame == 2) {
            IO_OnKeyDown(65);
            IO_OnMouseDown(3, 1, 1);
            int32_t handled = 0;
            IO_OnWheelUp(0, 1, 1, &handled);
        }
    });
    EXPECT_TRUE(p.ended) << p.trace;
    EXPECT_EQ(p.out, (Lines{"none 1", "any 0", "A 0", "256 0", "pressedA 0", "anybutton 0", "nobutton 1", "middle 0",
                            "b4 0", "wheel 0",
                            "none 0", "any 1", "A 1", "256 0", "pressedA 1", "anybutton 1", "nobutton 0", "middle 1",
                            "b4 0", "wheel 1"}))
        << p.trace;
}

TEST_F(InteractionPlay, JoysticksAnswerWhatTheDeviceHolds) {
    const std::string code =
        "show_debug_message(joystick_exists(1)); show_debug_message(joystick_exists(3));"
        "show_debug_message(joystick_direction(1)); show_debug_message(joystick_pov(1));"
        "show_debug_message(\"[\" + joystick_name(1) + \"]\"); show_debug_message(joystick_xpos(1));"
        "show_debug_message(joystick_axes(1)); show_debug_message(joystick_buttons(1));"
        "show_debug_message(joystick_has_pov(1)); show_debug_message(joystick_check_button(1, 2));"
        "show_debug_message(joystick_exists(2))";
    const std::string file = OneStep(dir.path, code);
    // Nothing attached.
    game::Played none = game::PlayBoth(file);
    EXPECT_EQ(none.out, (Lines{"0", "0", "101", "-1", "[]", "0", "0", "0", "0", "0", "0"})) << none.trace;

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 4, 1);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* j = SDL_JoystickOpen(device);
    ASSERT_NE(j, nullptr);
    struct Case {
        int16_t x, y;
        uint8_t hat;
        const char *direction, *pov, *xpos;
    };
    const Case cases[] = {{0, 0, SDL_HAT_CENTERED, "101", "-1", "3.05185e-005"},
                          {-32768, -32768, SDL_HAT_UP, "103", "0", "-1"},
                          {32767, 32767, SDL_HAT_LEFT, "99", "270", "1.00003"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        SDL_JoystickSetVirtualAxis(j, 0, c.x);
        SDL_JoystickSetVirtualAxis(j, 1, c.y);
        SDL_JoystickSetVirtualHat(j, 0, c.hat);
        SDL_JoystickSetVirtualButton(j, 1, 1);
        // A virtual device takes the values it was given at its next update: let that happen
        // here, so both runs read them.
        SDL_JoystickUpdate();
        game::Played p = game::PlayBoth(file);
        const std::string name = std::string("[") + SDL_JoystickName(j) + "]";
        // The axis goes 0..65535 over -1 to about 1.00003, so the centre is a little above 0.
        ASSERT_EQ(p.out.size(), 11u) << p.trace;
        EXPECT_EQ(Lines(p.out.begin(), p.out.begin() + 5), (Lines{"1", "1", c.direction, c.pov, name})) << p.trace;
        EXPECT_EQ(p.out[5], c.xpos);
        EXPECT_EQ(Lines(p.out.begin() + 6, p.out.end()), (Lines{"6", "4", "1", "1", "0"}));
    }
    SDL_JoystickClose(j);
    SDL_JoystickDetachVirtual(device);

    // A device without a hat has no POV, whatever else it has.
    const int plain = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 3, 0);
    ASSERT_GE(plain, 0) << SDL_GetError();
    SDL_Joystick* k = SDL_JoystickOpen(plain);
    ASSERT_NE(k, nullptr);
    SDL_JoystickUpdate();
    game::Played p = game::PlayBoth(file);
    ASSERT_EQ(p.out.size(), 11u) << p.trace;
    EXPECT_EQ(p.out[3], "-1") << "joystick_pov";
    EXPECT_EQ(p.out[6], "2") << "joystick_axes";
    EXPECT_EQ(p.out[7], "3") << "joystick_buttons";
    EXPECT_EQ(p.out[8], "0") << "joystick_has_pov";
    SDL_JoystickClose(k);
    SDL_JoystickDetachVirtual(plain);
}

}  // namespace

namespace {

// The file dialogs open only for exactly their number of string arguments; a compiled game can
// call them with any number.
TEST(InteractionBuiltins, FileDialogsOpenOnlyForTheirOwnArgumentCount) {
    Code_Function_Free();
    InitInteractionFunctions();
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);  // no zenity: the prompt would open
    int opened = 0;
    Ui_SetResponder([&](UiForm&) {
        ++opened;
        return kUiCancel;
    });
    struct Case {
        const char* name;
        std::vector<ScriptValue> args;
        int opens;
    };
    auto S = [](const char* t) {
        ScriptValue v{};
        ScriptValue_SetString(&v, t);
        return v;
    };
    ScriptValue real{};
    ScriptValue_SetReal(&real, 1);
    std::vector<Case> cases = {{"get_open_filename", {S("Text|*.txt"), S("a.txt"), S("extra")}, 0},
                               {"get_open_filename", {S("Text|*.txt"), real}, 0},
                               {"get_save_filename_ext", {S("Text|*.txt"), S("a"), S("/tmp")}, 0},
                               {"get_open_filename", {S("Text|*.txt"), S("a.txt")}, 1},
                               {"get_save_filename_ext", {S("Text|*.txt"), S("a"), S("/tmp"), S("t")}, 1}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.args.size()));
        opened = 0;
        int32_t index = -1;
        const char* name = nullptr;
        BuiltinRoutine routine = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Code_Function_Find(c.name, &index) && Code_Function_GetInfo(index, &name, &routine, &argc));
        ScriptValue result{};
        routine(&result, nullptr, nullptr, static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(opened, c.opens);
        EXPECT_TRUE(ScriptValue_IsString(&result));
        EXPECT_STREQ(ScriptValue_Text(&result), "");
        ScriptValue_Free(&result);
        for (ScriptValue& v : c.args) ScriptValue_Free(&v);
    }
    Ui_SetResponder(nullptr);
    setenv("PATH", oldPath.c_str(), 1);
    Code_Function_Free();
}

}  // namespace
