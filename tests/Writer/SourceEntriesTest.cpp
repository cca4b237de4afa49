// Source text in a description whose game has compiled code: every piece of it (an event's,
// a script's, a moment's, a room's and an instance's creation code) becomes a code entry of its
// own and plays on the VM, with its description lines in run-time errors and breakpoints. A game
// without compiled code stays a source game that both executors play.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Files/Code/VM.h"
#include "tests/Game/GameSupport.h"
#include "tests/Play/PlaySupport.h"
#include "writer/GameWriter.h"

namespace {

class SourceEntries : public play::PlayTest {
protected:
    int PackCode(const std::string& description, std::string* said, const std::string& name = "game") {
        std::ofstream(dir.path + "/" + name + ".txt") << description;
        return play::RunCapture({"/bin/sh", "-c", "exec \"$0\" \"$1\" -o \"$2\" 2>&1", TAV_BINARY_DIR "/tavpack",
                                 dir.path + "/" + name + ".txt", dir.path + "/" + name + ".win"},
                                said);
    }
    void ExpectLinesOnTheVM(const std::string& game, const play::Lines& expected) {
        play::Player p;
        ASSERT_TRUE(p.Start(game, {}, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Errors();
        EXPECT_EQ(play::Joined(p.GameLines()), play::Joined(expected)) << p.Output();
    }
};

const char* const kEventOnly = R"d(
[general]
room_order = r
[object b]
event_source = 0 0 "show_debug_message(\"b\"); game_end()"
[room r]
instance = 0 0 b 100001
)d";

// The smallest game that mixes compiled code with source: the event's source still runs.
TEST_F(SourceEntries, AnEventFromSourcePlaysBesideCompiledCode) {
    ExpectLinesOnTheVM(Pack(std::string("[script-code unused]\nx = 1\n") + kEventOnly, "mixed"), {"b"});
    // Without compiled code the game carries the source, and both executors play it.
    ExpectLinesOnBothExecutors(Pack(kEventOnly, "source"), {"b"});
}

// Every form of source in one game with a script-code section: the compiled create event
// calls a script given as source and gets its value, starts a time line whose moments are
// source, and makes an instance of an object whose events are source; the room's and the
// instance's creation code are source.
const char* const kEveryForm = R"d(
[general]
room_order = r
[script-code main]
show_debug_message("main " + string(twice(21)))
timeline_index = steps
timeline_running = 1
[script twice]
show_debug_message("script " + string(argument0))
return argument0 * 2
[timeline steps]
moment 1 = "show_debug_message(\"moment 1\")"
moment 3 = "show_debug_message(\"moment 3\"); instance_create(0, 0, ender)"
[object o]
event = 0 0 main
[object ender]
event_source = 0 0 "show_debug_message(\"ender create\"); alarm[0] = 1"
event_source = 2 0 "show_debug_message(\"ender alarm \" + string(twice(2))); game_end()"
[room r]
source = "show_debug_message(\"room creation\")"
instance = 0 0 o 100001 "show_debug_message(\"instance creation\")"
)d";

TEST_F(SourceEntries, EveryFormOfSourcePlaysInAGameWithCompiledCode) {
    ExpectLinesOnTheVM(Pack(kEveryForm, "every"),
                       {"instance creation", "script 21", "main 42", "room creation", "moment 1", "moment 3",
                        "ender create", "script 2", "ender alarm 4"});
}

// A run-time error in an event's one-line source names the description's line (counted from
// 0, as the player's report counts) and shows the line; a breakpoint on a moment's description
// line stops there.
TEST_F(SourceEntries, RunTimeErrorsAndBreakpointsNameTheDescriptionLine) {
    const std::string game = Pack(
        "[general]\nroom_order = r\n"                                                        // 1-2
        "[script-code unused]\nx = 1\n"                                                      // 3-4
        "[object o]\n"                                                                       // 5
        "event_source = 0 0 \"show_debug_message(\\\"before\\\"); n = 1; n = n + \\\"text\\\"; "   // 6
        "show_debug_message(\\\"after\\\")\"\n"
        "[room r]\ninstance = 0 0 o 100001\n",
        "error");
    setenv("TAV_NO_DIALOGS", "1", 1);
    play::Player p;
    ASSERT_TRUE(p.Start(game, {}, home.path, dir.path));
    const int rc = p.Finish(play::kStartSeconds);
    unsetenv("TAV_NO_DIALOGS");
    const std::string out = p.Output();
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("before"), std::string::npos) << out;
    EXPECT_EQ(out.find("after\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" at o_event_0_0 (line 5) - show_debug_message(\"before\"); n = 1; n = n + \"text\"; "
                       "show_debug_message(\"after\")\n"),
              std::string::npos)
        << out;

    const std::string breaks = Pack(
        "[general]\nroom_order = r\n[script-code start]\n"  // 1-3
        "timeline_index = t\ntimeline_running = 1\n"        // 4-5
        "[timeline t]\n"                                    // 6
        "moment 0 = \"show_debug_message(\\\"m0\\\")\"\n"   // 7
        "moment 1 = \"show_debug_message(\\\"m1\\\")\"\n"   // 8
        "moment 2 = \"game_end()\"\n"                       // 9
        "[object o]\nevent = 0 0 start\n[room r]\ninstance = 0 0 o 100001\n",
        "breaks");
    static std::vector<std::string> stops;
    stops.clear();
    game::Played played = game::Play(breaks, {"-bp", "t_moment_1@8"}, nullptr, 200, [] {
        VM_Hooks().breakHook = [](const char* name, int32_t line) {
            stops.push_back(std::string(name) + "@" + std::to_string(line));
        };
    });
    VM_Hooks().breakHook = nullptr;
    VM_ClearBreakpoints();
    EXPECT_EQ(played.out, (std::vector<std::string>{"m0", "m1"})) << played.trace;
    ASSERT_FALSE(stops.empty()) << "the breakpoint never stopped";
    for (const std::string& stop : stops) EXPECT_EQ(stop, "t_moment_1@7");
}

// In a game without compiled code the player compiles each moment itself: a run-time error
// there names the time line and the step on both executors, and the VM names the moment's code
// as a compiled game's moment is named.
TEST_F(SourceEntries, AMomentOfASourceGameIsNamedByItsTimeLineAndStep) {
    const std::string game = Pack(
        "[general]\nroom_order = r\n"
        "[object o]\nevent_source = 0 0 \"timeline_index = steps; timeline_running = 1\"\n"
        "[timeline steps]\n"
        "moment 0 = \"show_debug_message(\\\"m0\\\")\"\n"
        "moment 1 = \"show_debug_message(\\\"m1\\\"); n = 1; n = n + \\\"text\\\"\"\n"
        "moment 2 = \"game_end()\"\n"
        "[room r]\ninstance = 0 0 o 100001\n",
        "sourcemoment");
    setenv("TAV_NO_DIALOGS", "1", 1);
    for (const char* exec : {"", "-oldexec"}) {
        SCOPED_TRACE(*exec ? exec : "VM");
        play::Player p;
        ASSERT_TRUE(p.Start(game, *exec ? std::vector<std::string>{exec} : std::vector<std::string>{}, home.path, dir.path));
        p.Finish(play::kStartSeconds);
        const std::string out = p.Output();
        EXPECT_NE(out.find("ERROR in\naction number 1\nat time step1\nof time line steps:\n"), std::string::npos) << out;
        if (!*exec) EXPECT_NE(out.find(" at steps_moment_1 (line "), std::string::npos) << out;
    }
    unsetenv("TAV_NO_DIALOGS");
}

// The argument counts the player registers are the ones the writer compiles with: the form of
// sprite_add the player takes packs, the other form is refused at pack time, and the built-ins
// only that form has are known.
TEST_F(SourceEntries, ResourceCallsPackAsThePlayerTakesThem) {
    const std::string head = "[general]\nroom_order = r\n[object o]\n";  // lines 1-3
    std::string said;
    EXPECT_EQ(PackCode(head + "event_source = 0 0 \"s = sprite_add(\\\"a.png\\\", 1, 0, 0, 0, 0)\"\n"
                              "event_source = 3 0 \"t = sprite_add_sprite(\\\"a.txt\\\"); sprite_save_strip(t, \\\"b\\\")\"\n"
                              "[room r]\n",
                       &said),
              0)
        << said;
    EXPECT_EQ(PackCode(head + "event_source = 0 0 \"s = sprite_add(\\\"a.png\\\", 1, 0, 0, 0, 0, 0, 0)\"\n[room r]\n",
                       &said),
              1);
    EXPECT_EQ(said.rfind("tavpack: " + dir.path + "/game.txt:4: object o event 0 0: ", 0), 0u) << said;
    EXPECT_NE(said.find("Wrong number of arguments"), std::string::npos) << said;
}

// The game file replaces the old one whole: a reader that holds the old file (here through a
// second link) keeps it as it was, and no temporary is left beside it.
TEST_F(SourceEntries, TheGameFileIsReplacedWhole) {
    const std::string folder = dir.path + "/whole";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/whole.win", held = folder + "/held.win";
    std::ofstream(path) << "old game";
    ASSERT_EQ(link(path.c_str(), held.c_str()), 0);
    tavw::GameWriter w;
    std::string error;
    ASSERT_TRUE(w.WriteFile(path, &error)) << error;
    std::stringstream oldText, newText;
    oldText << std::ifstream(held).rdbuf();
    newText << std::ifstream(path, std::ios::binary).rdbuf();
    EXPECT_EQ(oldText.str(), "old game");
    EXPECT_EQ(newText.str().substr(0, 4), "FORM");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"held.win", "whole.win"}));
}

}  // namespace
