// Real keys and mouse events sent to the player's window reach the input state that the game
// latches each step, and through it the keyboard and mouse events and variables of a game.
#include "tests/Play/PlaySupport.h"

#include "Files/IO/IO_Main.h"

using game::Ev;
using play::Lines;

namespace {

class InputPlay : public play::PlayTest {};

// The game reports each key and button change with the variables that follow it. Every report
// is one step's doing, and the test waits for it before it sends more, so the output is the
// same however the steps fall.
std::string InputGame(const std::string& folder) {
    game::Game g;
    int32_t box = play::BoxSprite(g);
    g.Script("report",
             "show_debug_message(argument0 + \" key:\"); show_debug_message(keyboard_key);"
             "show_debug_message(\"lastkey:\"); show_debug_message(keyboard_lastkey)");
    g.Script("mouse",
             "show_debug_message(argument0); show_debug_message(\"mouse_x:\"); show_debug_message(mouse_x);"
             "show_debug_message(\"mouse_y:\"); show_debug_message(mouse_y);"
             "show_debug_message(\"mouse_button:\"); show_debug_message(mouse_button);"
             "show_debug_message(\"mouse_lastbutton:\"); show_debug_message(mouse_lastbutton)");
    std::vector<tavw::ObjectEventDesc> events = {
        Ev(0, 0, "show_debug_message(\"ready\")"),
        play::ProbeEvent(),
        // F1 types nothing: it shows what was typed before it.
        Ev(9, 112,
           "show_debug_message(\"string: \" + keyboard_string); show_debug_message(\"lastchar: \" + keyboard_lastchar);"
           "show_debug_message(\"lastkey:\"); show_debug_message(keyboard_lastkey)"),
        Ev(9, 27, "show_debug_message(\"escape\"); game_end()"),
        Ev(6, 53, "mouse(\"left pressed\")"),
        Ev(6, 54, "mouse(\"right pressed\")"),
        Ev(6, 55, "mouse(\"middle pressed\")"),
        Ev(6, 56, "mouse(\"left released\")"),
        Ev(6, 57, "mouse(\"right released\")"),
        Ev(6, 58, "mouse(\"middle released\")"),
        Ev(6, 60, "show_debug_message(\"wheel up\")"),
        Ev(6, 61, "show_debug_message(\"wheel down\")"),
    };
    // The modifier keys of both sides: pressed, held (reported on the first step only) and
    // released, each on its own code.
    const std::pair<int, const char*> modifiers[] = {{160, "lshift"}, {161, "rshift"}, {162, "lcontrol"},
                                                      {163, "rcontrol"}, {164, "lalt"},   {165, "ralt"}};
    for (const auto& [code, name] : modifiers) {
        const std::string n = name, held = "global.held" + std::to_string(code);
        events.push_back(Ev(5, code, "if (" + held + " == 0) { " + held + " = 1; show_debug_message(\"held " + n + "\") }"));
        events.push_back(Ev(9, code, "report(\"press " + n + "\")"));
        events.push_back(Ev(10, code, held + " = 0; report(\"release " + n + "\")"));
    }
    int32_t watch = g.Object("watch", events);
    tavw::ObjectDesc target;
    target.name = "target";
    target.sprite = box;
    target.events = {Ev(6, 10, "show_debug_message(\"target entered\")"), Ev(6, 11, "show_debug_message(\"target left\")"),
                     Ev(6, 4, "show_debug_message(\"target pressed\")"), Ev(6, 7, "show_debug_message(\"target released\")")};
    int32_t t = g.w.Section<tavw::ObjectSection>().Add(target);
    std::string init;
    for (const auto& m : modifiers) init += "global.held" + std::to_string(m.first) + " = 0;";
    int32_t room = g.Room("r", {{0, 0, watch, ""}, {200, 150, t, ""}}, init);
    play::Pace(g, room);
    return g.Write(folder);
}

TEST_F(InputPlay, KeysButtonsAndTheWheelReachTheGameAndItsVariables) {
    const std::string file = InputGame(dir.path);
    play::Player p;
    ASSERT_TRUE(p.Start(file, {}, home.path, dir.path));
    ASSERT_TRUE(p.WaitFor("ready", play::kStartSeconds)) << p.Output() << p.Errors();
    ASSERT_TRUE(p.Focus(1, 1)) << p.Output();
    ASSERT_TRUE(p.Probe()) << p.Output();

    // Left down, right down, left up, right up: the left key's release must not be taken for
    // the right one, which is still held, and the current key stays the right one.
    struct Pair {
        const char *left, *right, *l, *r;
        int lcode, rcode;
    };
    const Pair pairs[] = {{"Shift_L", "Shift_R", "lshift", "rshift", 160, 161},
                          {"Control_L", "Control_R", "lcontrol", "rcontrol", 162, 163},
                          {"Alt_L", "Alt_R", "lalt", "ralt", 164, 165}};
    Lines expected = {"ready"};
    for (const Pair& c : pairs) {
        SCOPED_TRACE(c.left);
        const std::string l = c.l, r = c.r, lc = std::to_string(c.lcode), rc = std::to_string(c.rcode);
        ASSERT_TRUE(p.SendAndWait({"keydown", c.left}, "lastkey: " + lc)) << p.Output();
        ASSERT_TRUE(p.SendAndWait({"keydown", c.right}, "lastkey: " + rc)) << p.Output();
        ASSERT_TRUE(p.SendAndWait({"keyup", c.left}, "release " + l + " key: " + rc)) << p.Output();
        ASSERT_TRUE(p.SendAndWait({"keyup", c.right}, "release " + r + " key: 0")) << p.Output();
        const Lines steps = {"held " + l,
                             "press " + l + " key: " + lc,
                             "lastkey: " + lc,
                             "held " + r,
                             "press " + r + " key: " + rc,
                             "lastkey: " + rc,
                             "release " + l + " key: " + rc,
                             "lastkey: " + rc,
                             "release " + r + " key: 0",
                             "lastkey: " + rc};
        expected.insert(expected.end(), steps.begin(), steps.end());
    }

    // Typed characters, a backspace among them, build the keyboard string.
    ASSERT_TRUE(play::Xdo({"type", "--delay", "30", "abcx"}));
    ASSERT_TRUE(play::Xdo({"key", "BackSpace"}));
    ASSERT_TRUE(play::Xdo({"type", "--delay", "30", "1 2"}));
    ASSERT_TRUE(p.SendAndWait({"key", "F1"}, "lastkey: 112")) << p.Output();
    expected.insert(expected.end(), {"string: abc1 2", "lastchar: 2", "lastkey: 112"});

    // The three buttons and the wheel, at a pointer position the game sees in its variables.
    const std::string id = p.Window();
    ASSERT_TRUE(play::Xdo({"mousemove", "--window", id, "120", "90"}));
    struct Button {
        const char *xbutton, *name, *number;
    };
    const Button buttons[] = {{"1", "left", "1"}, {"3", "right", "2"}, {"2", "middle", "3"}};
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        const std::string name = b.name;
        ASSERT_TRUE(p.SendAndWait({"mousedown", b.xbutton}, name + " pressed")) << p.Output();
        ASSERT_TRUE(p.WaitFor("mouse_lastbutton: " + std::string(b.number))) << p.Output();
        ASSERT_TRUE(p.SendAndWait({"mouseup", b.xbutton}, name + " released")) << p.Output();
        ASSERT_TRUE(p.WaitFor("mouse_lastbutton: " + std::string(b.number))) << p.Output();
        const Lines lines = {name + " pressed", "mouse_x: 120", "mouse_y: 90", "mouse_button: " + std::string(b.number),
                             "mouse_lastbutton: " + std::string(b.number), name + " released", "mouse_x: 120",
                             "mouse_y: 90", "mouse_button: 0", "mouse_lastbutton: " + std::string(b.number)};
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    ASSERT_TRUE(p.SendAndWait({"click", "4"}, "wheel up")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"click", "5"}, "wheel down")) << p.Output();
    expected.insert(expected.end(), {"wheel up", "wheel down"});

    // The pointer over an instance's box: entering, a click on it and leaving again.
    ASSERT_TRUE(p.SendAndWait({"mousemove", "--window", id, "205", "158"}, "target entered")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"mousedown", "1"}, "left pressed")) << p.Output();
    ASSERT_TRUE(p.WaitFor("mouse_lastbutton: 1")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"mouseup", "1"}, "left released")) << p.Output();
    ASSERT_TRUE(p.WaitFor("mouse_lastbutton: 1")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"mousemove", "--window", id, "300", "300"}, "target left")) << p.Output();
    expected.insert(expected.end(), {"target entered", "target pressed", "left pressed", "mouse_x: 205", "mouse_y: 158",
                                     "mouse_button: 1", "mouse_lastbutton: 1", "target released", "left released",
                                     "mouse_x: 205", "mouse_y: 158", "mouse_button: 0", "mouse_lastbutton: 1",
                                     "target left"});

    ASSERT_TRUE(p.SendAndWait({"key", "Escape"}, "escape")) << p.Output();
    expected.push_back("escape");
    EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
    EXPECT_EQ(play::Joined(p.GameLines()), play::Joined(expected)) << p.Output() << p.Errors();
}

}  // namespace

namespace {

// The same variables inside the test program, on both executors: mouse_x and mouse_y are the
// pointer of the step's latch, not of the message that arrived since.
TEST_F(InputPlay, MouseVariablesReadThePointerOfTheStep) {
    game::Game g;
    g.Object("reader", {Ev(3, 0,
                           "show_debug_message(mouse_x); show_debug_message(mouse_y);"
                           "global.n += 1; if (global.n == 3) game_end()")});
    g.Room("r", {{0, 0, 0, ""}}, "global.n = 0");
    game::Played p = game::PlayBoth(g.Write(dir.path), [](int frame) {
        if (frame == 0) IO_SetPendingPointer(5, 6);
        if (frame == 1) IO_SetPendingPointer(33, 44);
        if (frame == 2) IO_SetPendingPointer(600, 7);
    });
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"5", "6", "33", "44", "600", "7"})) << p.trace;
}

}  // namespace
