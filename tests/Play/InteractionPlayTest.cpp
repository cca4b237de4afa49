// The keyboard and mouse built-ins in the player program, driven by real X events: the checks
// of a step, the wheel, keys the game itself presses, and the waits, which end on a key, a click
// or the window closing.
#include "tests/Examples/XWindow.h"
#include "tests/Play/PlaySupport.h"

#include <sys/stat.h>

#include <filesystem>

#include "Port/Dialogs/Dialogs.h"

using game::Ev;
using play::Lines;

namespace {

class InteractionPlay : public play::PlayTest {};

const std::string kIdle = "k0=1 k1=0 kA=0 k256=0 dA=0 m-1=0 m0=1 m3=0 m4=0";

std::string InteractionGame(const std::string& folder) {
    game::Game g;
    g.Object("o", {
        Ev(0, 0, "global.last = \"\"; show_debug_message(\"ready\")"),
        play::ProbeEvent(),
        Ev(3, 0,
           "var s; s = \"k0=\" + string(keyboard_check(0)) + \" k1=\" + string(keyboard_check(1))"
           " + \" kA=\" + string(keyboard_check(65)) + \" k256=\" + string(keyboard_check(256))"
           " + \" dA=\" + string(keyboard_check_direct(65)) + \" m-1=\" + string(mouse_check_button(-1))"
           " + \" m0=\" + string(mouse_check_button(0)) + \" m3=\" + string(mouse_check_button(3))"
           " + \" m4=\" + string(mouse_check_button(4));"
           "if (s != global.last) { show_debug_message(s); global.last = s }"
           "if (mouse_wheel_up()) show_debug_message(\"wheel up\");"
           "if (mouse_wheel_down()) show_debug_message(\"wheel down\")"),
        Ev(9, 116, "keyboard_key_press(75); keyboard_key_release(75)"),  // F5
        Ev(9, 75, "show_debug_message(\"K pressed\")"),
        Ev(10, 75, "show_debug_message(\"K released\")"),
        Ev(9, 114, "show_debug_message(\"waiting\"); keyboard_wait(); show_debug_message(\"waited\")"),  // F3
        Ev(9, 117, "show_debug_message(\"mouse waiting\"); mouse_wait(); show_debug_message(\"mouse waited\")"),  // F6
    });
    int32_t room = g.Room("r", {{0, 0, 0, ""}});
    play::Pace(g, room);
    return g.Write(folder);
}

TEST_F(InteractionPlay, ChecksWheelSimulatedKeysAndWaitsSeeTheRealDevices) {
    const std::string file = InteractionGame(dir.path);
    play::Player p;
    ASSERT_TRUE(p.Start(file, {}, home.path, dir.path));
    ASSERT_TRUE(p.WaitFor("ready", play::kStartSeconds)) << p.Output() << p.Errors();
    ASSERT_TRUE(p.Focus(1, 1)) << p.Output();
    ASSERT_TRUE(p.Probe()) << p.Output();

    // A held key, then the middle button alone: the group codes 0 and 1 (keys) and -1 and 0
    // (buttons) follow them, and codes outside the range never hold.
    ASSERT_TRUE(p.SendAndWait({"keydown", "a"}, "k0=0 k1=1 kA=1 k256=0 dA=1 m-1=0 m0=1 m3=0 m4=0")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"keyup", "a"}, kIdle)) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"mousedown", "2"}, "k0=1 k1=0 kA=0 k256=0 dA=0 m-1=1 m0=0 m3=1 m4=0")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"mouseup", "2"}, kIdle)) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"click", "4"}, "wheel up")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"click", "5"}, "wheel down")) << p.Output();

    // Keys the game presses itself come back through its own queue.
    ASSERT_TRUE(p.SendAndWait({"key", "F5"}, "K pressed")) << p.Output();
    ASSERT_TRUE(p.WaitFor("K released")) << p.Output();

    // The waits: a key ends keyboard_wait; mouse_wait wants a click made after it began.
    ASSERT_TRUE(p.SendAndWait({"key", "F3"}, "waiting")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"key", "b"}, "waited")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"key", "F6"}, "mouse waiting")) << p.Output();
    ASSERT_TRUE(p.SendAndWait({"click", "1"}, "mouse waited")) << p.Output();

    // Closing the window ends a wait and the game.
    ASSERT_TRUE(p.SendAndWait({"key", "F3"}, "waiting")) << p.Output();
    ASSERT_TRUE(xwin::SendClose(p.Window()));
    ASSERT_TRUE(p.WaitFor("waited")) << p.Output();
    EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
}

using play::DialogWindow;

// A game whose F3 runs `onF3` and whose Escape ends it; `onCreate` runs before it says "ready".
void F3Game(game::Game& g, const std::string& onCreate, const std::string& onF3) {
    g.Object("o", {Ev(0, 0, onCreate + "show_debug_message(\"ready\")"), play::ProbeEvent(), Ev(9, 114, onF3),
                   Ev(9, 27, "game_end()")});
}

// Starts the game (ended by Escape) and waits until its window takes keys.
bool StartAndProbe(game::Game& g, play::Player& p, const std::string& dir, const std::string& home) {
    int32_t room = g.Room("r", {{0, 0, 0, ""}});
    play::Pace(g, room);
    return p.Start(g.Write(dir), {}, home, dir) && p.WaitFor("ready", play::kStartSeconds) && p.Focus(1, 1) && p.Probe();
}

// Sends the key that opens a dialog, then types the text into the dialog's window and presses
// Enter there.
bool TypeIntoDialog(play::Player& p, const std::string& key, const std::string& text) {
    if (!play::Xdo({"key", key})) return false;
    const std::string dialog = DialogWindow(p, p.Pid());
    if (dialog.empty() || !play::Xdo({"windowfocus", "--sync", dialog})) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return play::Xdo({"type", "--delay", "30", text}) && play::Xdo({"key", "Return"});
}

TEST_F(InteractionPlay, TextTypedIntoThePromptComesBack) {
    game::Game g;
    F3Game(g, "", "show_debug_message(\"got [\" + get_string(\"Your name?\", \"x\") + \"]\")");
    play::Player p;
    ASSERT_TRUE(StartAndProbe(g, p, dir.path, home.path)) << p.Output() << p.Errors();

    // The prompt proposes "x", selected in the field that has the focus: typing replaces it.
    ASSERT_TRUE(TypeIntoDialog(p, "F3", "Ann 1")) << p.Output();
    ASSERT_TRUE(p.WaitFor("got [Ann 1]")) << p.Output() << p.Errors();
    ASSERT_TRUE(p.Focus(1, 1));
    ASSERT_TRUE(play::Xdo({"key", "Escape"}));
    EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
}

// A top-level window titled `caption` other than the player's main one: the message box. The
// system's box may come from a process of its own, so the window is found by its title.
std::string BoxWindow(play::Player& p, const std::string& caption) {
    const auto deadline = play::Clock::now() + std::chrono::seconds(play::kWaitSeconds);
    const std::string main = p.Window();
    const std::string named = "\"" + caption + "\"";
    while (play::Clock::now() < deadline) {
        std::string out;
        if (play::RunCapture({"xwininfo", "-root", "-children"}, &out) == 0) {
            std::istringstream in(out);
            std::string line;
            while (std::getline(in, line)) {
                const size_t at = line.find("0x");
                if (at == std::string::npos || line.find(named) == std::string::npos) continue;
                const std::string id = std::to_string(std::stoul(line.substr(at), nullptr, 16));
                // A window is listed from its making on; it takes the focus once it is shown.
                std::string state;
                if (id != main && play::RunCapture({"xwininfo", "-id", id}, &state) == 0 &&
                    state.find("IsViewable") != std::string::npos)
                    return id;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
}

// An X server of the test's own without the fonts that the system's message box needs, in
// place of the test program's one while it lives.
class FontlessDisplay : public xtest::OwnDisplay {
public:
    FontlessDisplay() : OwnDisplay("800x600x24", {"-fp", "built-ins"}) {}
};

// show_message waits for its box: the system's on a plain X server, and our own drawn one where
// the system's cannot be shown (no fonts for it); Enter presses its OK and the game goes on.
TEST_F(InteractionPlay, AMessageWaitsInItsBoxUntilItsButtonIsPressed) {
    game::Game g;
    F3Game(g, "window_set_caption(\"Box test\"); ",
           "show_debug_message(\"asking\"); show_message(\"Hello#there\"); show_debug_message(\"answered\")");
    play::Pace(g, g.Room("r", {{0, 0, 0, ""}}));
    const std::string file = g.Write(dir.path);
    for (bool fontless : {false, true}) {
        for (const char* executor : {"", "-oldexec"}) {
            SCOPED_TRACE(std::string(*executor ? executor : "vm") + (fontless ? " drawn box" : " system box"));
            std::unique_ptr<FontlessDisplay> display;
            if (fontless) {
                display = std::make_unique<FontlessDisplay>();
                ASSERT_TRUE(display->Started());
            }
            play::Player p;
            std::vector<std::string> options;
            if (*executor) options.push_back(executor);
            ASSERT_TRUE(p.Start(file, options, home.path, dir.path));
            ASSERT_TRUE(p.WaitFor("ready", play::kStartSeconds) && p.Focus(1, 1) && p.Probe()) << p.Output() << p.Errors();
            ASSERT_TRUE(p.SendAndWait({"key", "F3"}, "asking")) << p.Output();
            const std::string box = BoxWindow(p, "Box test");
            ASSERT_FALSE(box.empty()) << p.Output() << p.Errors();
            // Our own box is a window of the player's process; the system's is not.
            std::string own;
            play::RunCapture({"xdotool", "search", "--pid", std::to_string(p.Pid())}, &own);
            EXPECT_EQ((" " + own + " ").find(box + "\n") != std::string::npos, fontless) << own;
            // Nothing goes on until the button is pressed.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_FALSE(p.WaitFor("answered", 1)) << p.Output();
            ASSERT_TRUE(play::Xdo({"windowfocus", "--sync", box}));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_TRUE(play::Xdo({"key", "Return"}));
            ASSERT_TRUE(p.WaitFor("answered")) << p.Output() << p.Errors();
            ASSERT_TRUE(p.Focus(1, 1));
            ASSERT_TRUE(play::Xdo({"key", "Escape"}));
            EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
            EXPECT_EQ(p.Errors().find("Hello"), std::string::npos) << p.Errors();
        }
    }
}

// Clicks the middle of the login dialog's n-th button: the dialogs lay their buttons out in one
// row of 80-pixel buttons from the window's padding of 8, 8 apart, below the two fields. The
// pointer comes in from outside the button and rests on it for a few of the dialog's frames
// first, as a person's would, so the toolkit sees it hover there before the press.
bool ClickLoginButton(const std::string& window, int n) {
    const std::string x = std::to_string(8 + 40 + n * 88);
    if (!play::Xdo({"mousemove", "--window", window, x, "130"})) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (!play::Xdo({"mousemove", "--window", window, x, "97"})) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return play::Xdo({"click", "1"});
}

// The login dialog stays open while the game runs (a second request meanwhile answers 0); its
// OK or Cancel reaches every instance as asynchronous event 7, subtype 63, with the answer in
// async_load, and a new login can be asked for once that event ran.
TEST_F(InteractionPlay, TheLoginDialogsAnswerReachesTheGameAsAnAsyncEvent) {
    game::Game g;
    g.Object("o", {
        Ev(0, 0, "show_debug_message(\"ready\")"),
        play::ProbeEvent(),
        Ev(9, 115, "show_debug_message(\"login \" + string(get_login_async(\"ann\", \"pw\")));"
                   "show_debug_message(\"again \" + string(get_login_async(\"bob\", \"\")))"),  // F4
        Ev(7, 63, "show_debug_message(\"answer id=\" + string(ds_map_find_value(async_load, \"id\"))"
                  " + \" username=\" + ds_map_find_value(async_load, \"username\")"
                  " + \" password=\" + ds_map_find_value(async_load, \"password\")"
                  " + \" status=\" + string(ds_map_find_value(async_load, \"status\")));"
                  "show_debug_message(\"next \" + string(get_login_async(\"\", \"\")))"),
        Ev(9, 27, "game_end()"),
    });
    play::Pace(g, g.Room("r", {{0, 0, 0, ""}}));
    const std::string file = g.Write(dir.path);
    struct Case {
        const char* executor;
        bool ok;
        const char* answer;
    } cases[] = {{"", true, "answer id=1 username=Bob password=s3cr#t status=1"},
                 {"", false, "answer id=1 username=ann password=pw status=-1"},
                 {"-oldexec", true, "answer id=1 username=Bob password=s3cr#t status=1"},
                 {"-oldexec", false, "answer id=1 username=ann password=pw status=-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(*c.executor ? c.executor : "vm") + (c.ok ? " OK" : " Cancel"));
        play::Player p;
        std::vector<std::string> options;
        if (*c.executor) options.push_back(c.executor);
        ASSERT_TRUE(p.Start(file, options, home.path, dir.path));
        ASSERT_TRUE(p.WaitFor("ready", play::kStartSeconds) && p.Focus(1, 1) && p.Probe()) << p.Output() << p.Errors();
        ASSERT_TRUE(p.SendAndWait({"key", "F4"}, "login 1")) << p.Output();
        ASSERT_TRUE(p.WaitFor("again 0")) << p.Output();
        const std::string login = DialogWindow(p, p.Pid());
        ASSERT_FALSE(login.empty()) << p.Output();
        ASSERT_TRUE(play::Xdo({"windowfocus", "--sync", login}));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (c.ok) {
            // The name field has the focus with "ann" selected; Tab selects the password.
            ASSERT_TRUE(play::Xdo({"type", "--delay", "30", "Bob"}));
            ASSERT_TRUE(play::Xdo({"key", "Tab"}));
            // The password field takes the focus in the dialog's next frame, as a person waits.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ASSERT_TRUE(play::Xdo({"type", "--delay", "30", "s3cr#t"}));
        }
        ASSERT_TRUE(ClickLoginButton(login, c.ok ? 0 : 1));
        ASSERT_TRUE(p.WaitFor(c.answer)) << p.Output() << p.Errors();
        ASSERT_TRUE(p.WaitFor("next 2")) << p.Output();
        ASSERT_TRUE(p.Focus(1, 1));
        ASSERT_TRUE(play::Xdo({"key", "Escape"}));
        EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
        // The whole console: one answer, delivered once.
        EXPECT_EQ(play::Joined(p.GameLines()), play::Joined({"ready", "login 1", "again 0", c.answer, "next 2"}));
    }
}

// A stand-in zenity first on PATH: it records its arguments, one a line, in args-N of the
// folder STUB_DIR names and answers what answer-N holds; without one it cancels.
class FileDialogPlay : public InteractionPlay {
protected:
    void SetUp() override {
        InteractionPlay::SetUp();
        stub = dir.path + "/stub";
        std::filesystem::create_directories(stub);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("STUB_DIR");
        InteractionPlay::TearDown();
    }
    void UseStub() {
        std::ofstream(stub + "/zenity") << "#!/bin/sh\n"
                                           "n=$(cat \"$STUB_DIR/count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$STUB_DIR/count\"\n"
                                           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$STUB_DIR/args-$n\"\n"
                                           "[ -f \"$STUB_DIR/answer-$n\" ] || exit 1\n"
                                           "cat \"$STUB_DIR/answer-$n\"\n";
        chmod((stub + "/zenity").c_str(), 0755);
        setenv("PATH", (stub + ":" + oldPath).c_str(), 1);
        setenv("STUB_DIR", stub.c_str(), 1);
    }
    Lines Args(int n) {
        std::istringstream in(play::ReadFile(stub + "/args-" + std::to_string(n)));
        Lines out;
        std::string line;
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }
    std::string stub, oldPath;
};

const char* kDialogGame =
    "var f, h; f = get_open_filename(\"Text files|*.txt;*.md|All|*.*\", \"notes.txt\");"
    "show_debug_message(\"open [\" + f + \"]\");"
    "if (f != \"\") { h = file_text_open_read(f); show_debug_message(\"read \" + file_text_read_string(h)); file_text_close(h) }"
    "f = get_save_filename_ext(\"Text|*.txt\", \"out.txt\", \"/start\", \"Save it\");"
    "show_debug_message(\"save [\" + f + \"]\");"
    "if (f != \"\") { h = file_text_open_write(f); file_text_write_string(h, \"saved\"); file_text_close(h) }"
    "f = get_open_filename(\"Text|*.txt\", \"x.txt\"); show_debug_message(\"cancel [\" + f + \"]\"); game_end()";

TEST_F(FileDialogPlay, ZenityGetsEveryOptionAndThePickedFilesOpen) {
    UseStub();
    // Both picked files lie outside the game's folder and save area: only the dialogs let them in.
    game::TempDir elsewhere;
    const std::string picked = elsewhere.path + "/Notes.txt", saved = elsewhere.path + "/saved.txt";
    std::ofstream(picked) << "hello\n";
    std::ofstream(stub + "/answer-1") << picked << "\n";
    std::ofstream(stub + "/answer-2") << saved << "\n";
    game::Game g;
    g.Object("o", {Ev(0, 0, kDialogGame)});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path);
    for (const char* executor : {"", "-oldexec"}) {
        SCOPED_TRACE(*executor ? executor : "vm");
        std::filesystem::remove(stub + "/count");
        std::filesystem::remove(saved);
        play::Player p;
        std::vector<std::string> options;
        if (*executor) options.push_back(executor);
        ASSERT_TRUE(p.Start(file, options, home.path, dir.path));
        EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
        EXPECT_EQ(play::Joined(p.GameLines()),
                  play::Joined({"open [" + picked + "]", "read hello", "save [" + saved + "]", "cancel []"}))
            << p.Output() << p.Errors();
        EXPECT_EQ(play::ReadFile(saved), "saved");
        EXPECT_EQ(Args(1), (Lines{"--file-selection", "--filename=notes.txt", "--file-filter=Text files | *.txt *.md",
                                  "--file-filter=All | *.*"}));
        EXPECT_EQ(Args(2), (Lines{"--file-selection", "--save", "--title=Save it", "--filename=/start/out.txt",
                                  "--file-filter=Text | *.txt"}));
        EXPECT_EQ(Args(3), (Lines{"--file-selection", "--filename=x.txt", "--file-filter=Text | *.txt"}));
    }
}

TEST_F(FileDialogPlay, WithoutZenityTheNameIsTypedIntoAPrompt) {
    setenv("PATH", "/usr/bin:/bin", 1);
    ASSERT_FALSE(Dialogs_HaveZenity());
    const std::string picked = dir.path + "/Picked.txt";
    std::ofstream(picked) << "typed\n";
    game::Game g;
    g.Object("o", {Ev(0, 0, "show_debug_message(\"ready\")"), play::ProbeEvent(),
                   Ev(9, 114, "var f, h; f = get_open_filename(\"Text|*.txt\", \"\"); show_debug_message(\"open [\" + f + \"]\");"
                              "if (f != \"\") { h = file_text_open_read(f); show_debug_message(\"read \" + file_text_read_string(h)); file_text_close(h) }"),
                   Ev(9, 27, "game_end()")});
    play::Player p;
    ASSERT_TRUE(StartAndProbe(g, p, dir.path, home.path)) << p.Output() << p.Errors();
    ASSERT_TRUE(TypeIntoDialog(p, "F3", picked)) << p.Output();
    ASSERT_TRUE(p.WaitFor("open [" + picked + "]")) << p.Output() << p.Errors();
    ASSERT_TRUE(p.WaitFor("read typed")) << p.Output();
    ASSERT_TRUE(p.Focus(1, 1));
    ASSERT_TRUE(play::Xdo({"key", "Escape"}));
    EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
}

// Started without a game file (and none beside it), the player asks for one and plays it.
TEST_F(FileDialogPlay, APlayerWithoutAGameFilePlaysTheOneChosen) {
    UseStub();
    game::Game g;
    g.Object("o", {Ev(0, 0, "show_debug_message(\"chosen game runs\"); game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
    const std::string file = g.Write(dir.path, "elsewhere.win");
    std::ofstream(stub + "/answer-1") << file << "\n";
    setenv("XDG_DATA_HOME", home.path.c_str(), 1);
    std::string out;
    EXPECT_EQ(play::RunCapture({TAV_BINARY_DIR "/Tavelorin"}, &out), 0) << out;
    EXPECT_NE(out.find("\nchosen game runs\n"), std::string::npos) << out;
    EXPECT_EQ(Args(1), (Lines{"--file-selection", "--file-filter=All Files (*.*) | *.*"}));
}

}  // namespace

