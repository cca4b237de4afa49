// The miscellaneous built-ins in the player program: a game packed by tavpack runs script text
// and files, reaches variables by name and performs events through its parents, on both
// executors; a game's clipboard, window handle and title seen from outside with xclip and
// xdotool; the achievement cache that a run leaves in the save area.
#include <filesystem>

#include "tests/Play/PlaySupport.h"

namespace {

constexpr const char* kDescription = R"desc(# Code run from text, variables by name, events along the parent chain.
[general]
name = TavelorinMiscGame
display_name = "Misc Game"
width = 160
height = 120
room_order = 0

[options]
show_errors = 0

[script say]
show_debug_message(argument0 + " = " + string(argument1))

[script run_text]
say("execute_string", execute_string("return argument0 + 1", 41))
say("argument0 after", argument0)
say("no arguments", execute_string("return argument0 + argument15"))
say("nested", execute_string("return execute_string(" + chr(34) + "return argument0 * 2" + chr(34) + ", argument0) + 1", 20))
say("compile error", execute_string("x = ;"))
say("not a string", execute_string(5))
say("self", execute_string("hp = 12; return hp + x"))
say("hp", hp)
say("execute_file", execute_file("code.txt", 2))
t = file_text_open_write("saved.txt")
file_text_write_string(t, "return 7 * argument0")
file_text_close(t)
say("execute_file saved", execute_file("saved.txt", 6))
say("execute_file outside", execute_file("/etc/passwd"))

[script by_name]
variable_global_set("level_name", "cave")
say("global.level_name", global.level_name)
say("variable_global_get", variable_global_get("level_name"))
say("variable_global_exists", variable_global_exists("never_written"))
variable_local_set("coins", 4)
say("coins", coins)
say("variable_local_exists", variable_local_exists("coins"))
variable_local_set("x", 33)
say("x", x)
say("variable_local_get(x)", variable_local_get("x"))
variable_global_array2_set("grid", 1, 2, "cell")
say("grid element 32002", variable_global_array_get("grid", 32002))
say("grid[1, 2]", global.grid[1, 2])
say("index 32000", variable_local_array_get("coins", 32000))
variable_global_array2_set("g2", 1, -1, 9)
say("negative index", variable_global_array_get("g2", 31999))
variable_local_array_set("row", 3, "r3")
say("row[3]", row[3])
say("row by two indices", variable_local_array2_get("row", 0, 3))
say("execute_string by name", execute_string("return variable_global_get(" + chr(34) + "level_name" + chr(34) + ")"))

[script events]
global.chain = ""
i = instance_create(0, 0, child)
with (i) event_user(3)
say("event_inherited", global.chain)
global.chain = ""
event_perform_object(grand, 7, 13)
say("event_perform_object", global.chain)
global.chain = ""
event_perform(11, 0)
event_perform(-1, 0)
event_perform(100000, 0)
say("event_perform outside", "[" + global.chain + "]")
with (i) event_perform(7, 13)
say("event_perform", global.chain)
global.chain = ""
event_user(3)
say("event_user without a handler", "[" + global.chain + "]")

[object grand]
event_source = 7 13 "global.chain += \"g\""

[object parent]
parent = 0
event_source = 7 13 "global.chain += \"p\"; event_inherited()"

[object child]
parent = 1
event_source = 7 13 "global.chain += \"c\"; event_inherited()"

[object reporter]
event_source = 0 0 "run_text(\"outer\"); by_name(); events(); game_end()"

[room only]
speed = 60
instance = 3 0 3 100001
)desc";

const play::Lines kExpected = {
    "execute_string = 42",
    "argument0 after = outer",
    "no arguments = 0",
    "nested = 41",
    "ERROR!!! :: COMPILATION ERROR in string to be executed",
    // A line that ends with ':' is read together with the next one.
    "Error in code at line 1:    x = ;",
    "",
    "at position 5: Unexpected symbol in expression.",
    "compile error = 0",
    "not a string = 0",
    "self = 15",
    "hp = 12",
    "execute_file = 21",
    "execute_file saved = 42",
    "ERROR!!! :: ERROR in",
    "action number 1",
    "of Create Event",
    "for object reporter: ",
    "",
    "Trying to execute non-existing file.",
    "execute_file outside = 0",
    "global.level_name = cave",
    "variable_global_get = cave",
    "variable_global_exists = 1",
    "coins = 4",
    "variable_local_exists = 1",
    "x = 33",
    "variable_local_get(x) = 33",
    "grid element 32002 = cell",
    "grid[1, 2] = cell",
    "ERROR!!! :: ERROR in",
    "action number 1",
    "of Create Event",
    "for object reporter: ",
    "",
    "Array index >= 32000",
    "index 32000 = 0",
    "negative index = 0",
    "row[3] = r3",
    "row by two indices = r3",
    "execute_string by name = cave",
    "event_inherited = cpg",
    "event_perform_object = g",
    "event_perform outside = []",
    "event_perform = cpg",
    "event_user without a handler = []",
};

using MiscPlay = play::PlayTest;

TEST_F(MiscPlay, GameRunsTextAndFilesAndReachesVariablesAndEventsByName) {
    // Lines of a Windows editor, the last without its line end.
    std::ofstream(dir.path + "/code.txt", std::ios::binary) << "var a;\r\na = argument0 * 10;\r\nreturn a + 1";
    ExpectLinesOnBothExecutors(Pack(kDescription, "misc"), kExpected);
}

// Keys F2 (the probe) to F6 ask the game for one thing each; F9 ends it.
constexpr const char* kDesktopDescription = R"desc(# The clipboard, the window handle and the title.
[general]
name = TavelorinDesktopGame
width = 160
height = 120
room_order = 0

[object desk]
event_source = 0 0 "clipboard_set_text(\"from game\"); show_debug_message(\"set \" + string(clipboard_has_text()))"
event_source = 9 113 "show_debug_message(\"probe\")"
event_source = 9 114 "show_debug_message(\"read [\" + clipboard_get_text() + \"]\")"
event_source = 9 115 "clipboard_set_text(\"\"); show_debug_message(\"emptied \" + string(clipboard_has_text()) + \" [\" + clipboard_get_text() + \"]\")"
event_source = 9 116 "show_debug_message(\"handle \" + string(window_handle()))"
event_source = 9 117 "set_application_title(\"Renamed game\"); set_application_title(5); show_debug_message(\"titled\")"
event_source = 9 120 "game_end()"

[room only]
speed = 30
instance = 0 0 0 100001
)desc";

// What xclip reads from the clipboard; -1 as the status when it failed.
int ReadClipboard(std::string* text) {
    return play::RunCapture({"xclip", "-o", "-selection", "clipboard"}, text, 10);
}
// xclip takes the clipboard with the file's text and serves it until someone else takes it.
bool SetClipboard(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return xtest::Run({"xclip", "-i", "-selection", "clipboard", path}) == 0;
}

TEST_F(MiscPlay, ClipboardWindowHandleAndTitleAsOtherProgramsSeeThem) {
    play::Player p;
    ASSERT_TRUE(p.Start(Pack(kDesktopDescription, "desktop"), {}, home.path, dir.path));
    ASSERT_TRUE(p.WaitFor("set 1", play::kStartSeconds)) << p.Output();
    ASSERT_TRUE(p.Focus());
    ASSERT_TRUE(p.Probe());
    std::string text;
    EXPECT_EQ(ReadClipboard(&text), 0);
    EXPECT_EQ(text, "from game");

    const std::string file = dir.path + "/clip.txt";
    ASSERT_TRUE(SetClipboard(file, "from xclip"));
    EXPECT_TRUE(p.SendAndWait({"key", "F3"}, "read [from xclip]")) << p.Output();
    ASSERT_TRUE(SetClipboard(file, ""));
    EXPECT_TRUE(p.SendAndWait({"key", "F3"}, "read []")) << p.Output();
    // The empty text the game puts there is still text, for the game and for xclip.
    EXPECT_TRUE(p.SendAndWait({"key", "F4"}, "emptied 1 []")) << p.Output();
    text.clear();
    EXPECT_EQ(ReadClipboard(&text), 0);
    EXPECT_EQ(text, "");

    // The handle is the X window id that xdotool finds for the player's process.
    const std::string window = p.Window();
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(p.SendAndWait({"key", "F5"}, "handle " + window)) << p.Output();
    EXPECT_TRUE(p.SendAndWait({"key", "F6"}, "titled")) << p.Output();
    std::string title;
    EXPECT_EQ(play::RunCapture({"xdotool", "getwindowname", window}, &title), 0);
    EXPECT_EQ(title, "Renamed game\n");
    ASSERT_TRUE(play::Xdo({"key", "F9"}));
    EXPECT_EQ(p.Finish(), 0) << p.Errors();
}

// A game that ends after a few steps: the achievement cache is read at its start, stepped and
// written at its end.
constexpr const char* kStepsDescription = R"desc([general]
name = TavelorinCacheGame
width = 160
height = 120
room_order = 0

[object stepper]
event_source = 0 0 "steps = 0"
event_source = 3 0 "steps += 1; if (steps == 5) game_end()"

[room only]
speed = 60
instance = 0 0 0 100001
)desc";

std::string Record(int32_t kind, const std::string& name, uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(static_cast<uint32_t>(kind) >> (8 * i)));
    out += name;
    out.push_back('\0');
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

TEST_F(MiscPlay, RunKeepsTheAchievementCacheInTheSaveArea) {
    const std::string game = Pack(kStepsDescription, "cache");
    const std::string folder = home.path + "/TavelorinCacheGame", cache = folder + "/achievementcache.dat";
    std::filesystem::create_directories(folder);
    const std::string two = Record(1, "a", 5) + Record(2, "bc", 0x3f000000u);  // 0.5f
    struct Case {
        const char* what;
        std::string before, after;
    } cases[] = {
        // The head entry is handed on and no answer comes: every entry is still there.
        {"two records", two, two},
        {"an incomplete last record", two + std::string("\x01\0\0\0ab", 6), two},
        // The first step drops kind 0; kind 5 waits behind the pause.
        {"kinds 0 and 5", Record(0, "zero", 1) + Record(5, "five", 2) + Record(1, "one", 3),
         Record(5, "five", 2) + Record(1, "one", 3)},
    };
    for (const Case& c : cases) {
        std::ofstream(cache, std::ios::binary) << c.before;
        play::Player p;
        ASSERT_TRUE(p.Start(game, {}, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Errors();
        EXPECT_TRUE(play::ReadFile(cache) == c.after) << c.what;
    }
}

}  // namespace
