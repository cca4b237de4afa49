// Descriptions packed by the tavpack command and played by the player program: resources named
// in script source and in description lines, the debug-information file beside the game, the
// refusals of descriptions that name what is not there, and sprites and sounds read from files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Base/FileReplace.h"
#include "Files/Code/VM.h"
#include "tests/Examples/XWindow.h"
#include "tests/Game/GameSupport.h"
#include "tests/Play/PlaySupport.h"
#include "tests/Sound/SoundSupport.h"
#include "writer/SoundChunks.h"
#include "writer/TextureChunks.h"

namespace {

class PackedDescription : public play::PlayTest {
protected:
    static std::string ReadAll(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // tavpack's exit code on a description, with what it wrote on either stream.
    int PackCode(const std::string& description, std::string* said, const std::string& name = "game") {
        std::ofstream(dir.path + "/" + name + ".txt") << description;
        return play::RunCapture({"/bin/sh", "-c",
                                 "exec \"$0\" \"$1\" -o \"$2\" 2>&1", TAV_BINARY_DIR "/tavpack",
                                 dir.path + "/" + name + ".txt", dir.path + "/" + name + ".win"},
                                said);
    }
    // One run of the packed game; the player's output.
    std::string PlayOnce(const std::string& game, const std::vector<std::string>& options, int* rc) {
        play::Player p;
        EXPECT_TRUE(p.Start(game, options, home.path, dir.path));
        *rc = p.Finish(play::kStartSeconds);
        return p.Output();
    }
};

// Two of every kind, so that a name taken for 0 shows as the first one's name. The second room
// is the one room_order starts with, and the script-code section finds every name and calls
// the scripts of the description by theirs.
const char* const kNamedGame = R"(
[general]
room_order = r_b

[page]
file = dot.png
[entries]
0 0 1 1 0 0 1 1 1 1 0
[sprite spr_a]
[sprite spr_b]
[background bg_a]
entry = 0
[background bg_b]
entry = 0
[sound snd_a]
tone = 440 0.05
[sound snd_b]
tone = 440 0.05
[font fnt_a]
entry = 0
[font fnt_b]
entry = 0
[path pth_a]
[path pth_b]
[timeline tl_a]
[timeline tl_b]

[script-code nothing]
return 0
[script-code doubled]
return argument0 * 2
[script scr_a]
@nothing
[script scr_b]
@doubled

[script-code report]
show_debug_message(sprite_get_name(spr_b) + " " + background_get_name(bg_b) + " " + sound_get_name(snd_b))
show_debug_message(font_get_name(fnt_b) + " " + path_get_name(pth_b) + " " + timeline_get_name(tl_b))
show_debug_message(script_get_name(scr_b) + " " + room_get_name(r_b) + " " + object_get_name(obj_enemy))
show_debug_message(string(scr_b(21)))
instance_create(0, 0, obj_enemy)

[script-code enemy_create]
show_debug_message("created " + object_get_name(object_index))
game_end()

[object obj_main]
event = 0 0 report
[object obj_enemy]
event = 0 0 enemy_create

[room r_a]
[room r_b]
instance = 0 0 obj_main 100001
)";

TEST_F(PackedDescription, ScriptCodeReadsResourceNamesAsTheirIndices) {
    const uint32_t white = 0xFFFFFFFF;
    snd::WriteFile(dir.path + "/dot.png", tavw::MakePng(1, 1, &white));
    const std::string game = Pack(kNamedGame, "named");
    play::Player p;
    ASSERT_TRUE(p.Start(game, {}, home.path, dir.path));
    EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Errors();
    EXPECT_EQ(play::Joined(p.GameLines()),
              play::Joined({"spr_b bg_b snd_b", "fnt_b pth_b tl_b", "scr_b r_b obj_enemy", "42", "created obj_enemy"}))
        << p.Output();
}

// A run-time error in script-code names the description's line (counted from 0, as the
// player's report counts) and shows its text: the debug-information file beside the game
// carries the code's source and debug pairs.
TEST_F(PackedDescription, ARunTimeErrorNamesTheSourceLine) {
    const std::string description =
        "[general]\nroom_order = r\n"                      // lines 1-2
        "[script-code create]\n"                           // 3
        "a = 1\n"                                          // 4
        "# a comment keeps its line\n"                     // 5
        "show_debug_message(\"before\")\n"                 // 6
        "a = a + \"text\";\n"                              // 7
        "show_debug_message(\"after\")\n"                  // 8
        "[object o]\nevent = 0 0 create\n"
        "[room r]\ninstance = 0 0 o 100001\n";
    const std::string game = Pack(description, "error");
    ASSERT_TRUE(std::ifstream(dir.path + "/error.zndebug").good()) << "no debug-information file beside the game";
    setenv("TAV_NO_DIALOGS", "1", 1);
    int rc = 0;
    const std::string out = PlayOnce(game, {}, &rc);
    unsetenv("TAV_NO_DIALOGS");
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("before"), std::string::npos) << out;
    EXPECT_EQ(out.find("after"), std::string::npos) << out;
    EXPECT_NE(out.find(" at create (line 6) - a = a + \"text\";\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("<unknown source line>"), std::string::npos) << out;

    // Packed again without code from source, the game leaves no stale debug file behind.
    std::string said;
    ASSERT_EQ(PackCode("[general]\nroom_order = r\n[room r]\n", &said, "error"), 0) << said;
    EXPECT_FALSE(std::ifstream(dir.path + "/error.zndebug").good());
}

// A description with rooms must say which room the game starts in: tavpack refuses one without
// room_order, naming the file, and the player refuses a game file with rooms and an empty room
// order (which another writer could make), naming the file and the reason.
TEST_F(PackedDescription, RoomsWithoutARoomOrderAreRefusedAtBothEnds) {
    std::string said, again, none;
    EXPECT_EQ(PackCode("[object o]\nevent_source = 0 0 \"game_end()\"\n[room r]\ninstance = 0 0 o 100001\n", &said), 1);
    EXPECT_EQ(said, "tavpack: " + dir.path + "/game.txt: no room_order in [general]: a game with rooms needs "
                    "room_order = its rooms in play order (the game starts in the first)\n");
    EXPECT_FALSE(std::ifstream(dir.path + "/game.win").good());
    EXPECT_EQ(PackCode("[general]\nname = g\nroom_order =\n[room r]\n", &again), 1);
    EXPECT_EQ(again, "tavpack: " + dir.path + "/game.txt:3: room_order names no room (the game starts in the first one named)\n");
    // No rooms at all: the player would have no room to start in.
    EXPECT_EQ(PackCode("[object o]\n", &none), 1);
    EXPECT_EQ(none, "tavpack: " + dir.path + "/game.txt: the description has no [room]: the game needs a room to start in\n");

    game::Game g;
    g.Object("o", {game::Ev(0, 0, "show_debug_message(\"started\"); game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
    g.w.General().roomOrder.clear();
    const std::string file = g.Write(dir.path, "unordered.win");
    setenv("TAV_NO_DIALOGS", "1", 1);
    int rc = 0;
    const std::string out = PlayOnce(file, {}, &rc);
    unsetenv("TAV_NO_DIALOGS");
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("\nFailed to load the game \"" + file + "\": the room order is empty: no room to start in\n"),
              std::string::npos) << out;
    EXPECT_EQ(out.find("started"), std::string::npos) << out;
}

// A breakpoint set with -bp NAME@LINE, the line as the description counts it, stops at the
// instructions of that line and of no other.
TEST_F(PackedDescription, BreakpointsStopAtTheDescribedLine) {
    const std::string game = Pack(
        "[general]\nroom_order = r\n[script-code create]\n"  // lines 1-3
        "x = 1\n"                                             // 4
        "show_debug_message(\"x\")\n"                         // 5
        "game_end()\n"                                        // 6
        "[object o]\nevent = 0 0 create\n[room r]\ninstance = 0 0 o 100001\n",
        "breaks");
    static std::vector<int32_t> lines;
    lines.clear();
    game::Played p = game::Play(game, {"-bp", "create@5"}, nullptr, 200, [] {
        VM_Hooks().breakHook = [](const char*, int32_t line) { lines.push_back(line); };
    });
    VM_Hooks().breakHook = nullptr;
    VM_ClearBreakpoints();
    EXPECT_EQ(p.out, (std::vector<std::string>{"x"})) << p.trace;
    ASSERT_FALSE(lines.empty()) << "the breakpoint never stopped";
    for (int32_t line : lines) EXPECT_EQ(line, 4);
}

// Every refusal names the description's file and line; nothing is written. Besides names of
// nothing: what the player would take silently or refuse without saying where (a resource name
// given twice, a second code for one event, an instance id given twice, time-line steps that do
// not rise), a source value that runs past its line, and a code section that takes the name of
// the code entry a piece of source becomes.
TEST_F(PackedDescription, DescriptionsThatNameNothingAreRefusedWithTheirLine) {
    const std::string head = "[general]\nroom_order = first\n[room first]\n[sprite spr_a]\n[object a]\n";  // lines 1-5
    struct Case {
        std::string lines;  // from line 6 on
        std::string message;
    } cases[] = {
        {"sprite = spr_b\n", "game.txt:6: there is no sprite named spr_b"},
        {"sprite = 99\n", "game.txt:6: there is no sprite 99"},
        {"mask = 1\n", "game.txt:6: there is no sprite 1"},
        {"parent = 42\n", "game.txt:6: there is no object 42"},
        {"parent = b\n", "game.txt:6: there is no object named b"},
        {"event_source = 4 enemy \"x = 1\"\n", "game.txt:6: there is no object named enemy"},
        {"event = 3 0 missing\n", "game.txt:6: no code entry missing (code sections go first)"},
        {"[room r]\ninstance = 0 0 ob 100001\n", "game.txt:7: there is no object named ob"},
        {"[room r]\ninstance = 0 0 3 100001\n", "game.txt:7: there is no object 3"},
        {"[room r]\nview = 0 1 0 0 64 64 0 0 64 64 32 32 -1 -1 nobody\n", "game.txt:7: there is no object named nobody"},
        {"[room r]\ntile = 0 0 bg 0 0 16 16 0 10000001\n", "game.txt:7: there is no background named bg"},
        {"[object -]\n[room r]\ninstance = 0 0 1 100001\n", "game.txt:8: there is no object 1"},
        {"[object a]\n", "game.txt:6: a second [object a] (the first is at line 5): each resource has a name of its own"},
        {"[sprite spr_a]\n", "game.txt:6: a second [sprite spr_a] (the first is at line 4): each resource has a name of its own"},
        {"event_source = 3 0 \"x = 1\"\nevent_source = 3 0 \"x = 2\"\n",
         "game.txt:7: a second event 3 0 (the first is at line 6): the player would keep only the last one"},
        {"[script-code c]\nx = 1\n[object b]\nevent = 2 1 c\nevent_source = 2 1 \"x = 2\"\n",
         "game.txt:10: a second event 2 1 (the first is at line 9): the player would keep only the last one"},
        {"[room r]\ninstance = 0 0 a 100001\ninstance = 0 0 a 100001\n",
         "game.txt:8: a second instance 100001 (the first is at line 7): each instance has an id of its own"},
        {"[room r]\ninstance = 0 0 a 100002\n[room q]\ninstance = 0 0 a 100002\n",
         "game.txt:9: a second instance 100002 (the first is at line 7): each instance has an id of its own"},
        {"[timeline t]\nmoment 10 = \"x = 1\"\nmoment 5 = \"x = 2\"\n",
         "game.txt:8: moment 5 comes after moment 10 (line 7): a time line's moments go in rising steps"},
        {"[timeline t]\nmoment 5 = \"x = 1\"\nmoment 5 = \"x = 2\"\n",
         "game.txt:8: moment 5 is given twice (the first is at line 7): each step has one moment"},
        {"event_source = 0 0 \"a = 1\nb = 2\"\n",
         "game.txt:6: bad value for event_source: the quoted source does not end on its line (the value is one line; "
         "longer code goes in a [script-code] section)"},
        {"[script-code c]\nx = 1\n[code c]\nexit\n",
         "game.txt:8: a second code section named c: each code entry has a name of its own"},
        {"[object b]\nevent_source = 0 0 \"x = 2\"\n[script-code b_event_0_0]\nx = 1\n",
         "game.txt:7: object b event 0 0: its code entry would be named b_event_0_0, which a code section of the "
         "description already is"},
    };
    for (const Case& c : cases) {
        std::string said;
        EXPECT_EQ(PackCode(head + c.lines, &said), 1) << c.lines;
        EXPECT_EQ(said, "tavpack: " + dir.path + "/" + c.message + "\n") << c.lines;
    }
    std::string said;
    EXPECT_EQ(PackCode("[general]\nroom_order = 0 r\n[room q]\n", &said), 1);
    EXPECT_EQ(said, "tavpack: " + dir.path + "/game.txt:2: there is no room named r\n");

    // Names and numbers of resources that are there, in any order of the sections.
    EXPECT_EQ(PackCode(head + "parent = b\nsprite = 0\n[object b]\nsprite = spr_a\nmask = spr_a\nparent = -1\n"
                              "event_source = 4 a \"x = 1\"\n[room r]\ninstance = 0 0 b 100001\ninstance = 0 0 0 100002\n",
                       &said),
              0)
        << said;
}

// What the player could not play, or would read otherwise than the README gives, is refused
// when it is packed: with the file and line, over a game file that stays as it was.
TEST_F(PackedDescription, DescriptionsThePlayerCannotPlayAreRefused) {
    const std::string head = "[general]\nroom_order = r\n[room r]\n";  // lines 1-3
    std::string said;
    ASSERT_EQ(PackCode(head, &said), 0) << said;
    const std::string before = ReadAll(dir.path + "/game.win");
    ASSERT_FALSE(before.empty());
    struct Case {
        std::string description;
        std::string message;  // after "tavpack: DIR/"
    } cases[] = {
        {"", "game.txt: the description has no sections (it is empty or only comments)"},
        {"# only a comment\n\n   # and another\n", "game.txt: the description has no sections (it is empty or only comments)"},
        {"[general]\nname = g\n[object o]\n", "game.txt: the description has no [room]: the game needs a room to start in"},
        {"[general]\nroom_order = r\n[room -]\n[room r]\n[room -]\n", ""},  // a gap and a room: packs
        {"[general]\nname = g\n[room -]\n", "game.txt: the description has no [room]: the game needs a room to start in"},
        {"[general]\ntag = GEN9\nroom_order = r\n[room r]\n", "game.txt:2: tag GEN9: the general chunk's tag is GEN8, GEN7 or GENL"},
        {"[general]\ntag = GENL\nroom_order = r\n[room r]\n", ""},
        {"[general]\nversion = 7\nroom_order = r\n[room r]\n", "game.txt:2: version 7: the player plays format version 8 only"},
        {"[general]\nversion = 999\n", "game.txt:2: version 999: the player plays format version 8 only"},
        {"[general]\nversion = 8\nroom_order = r\n[room r]\n", ""},
        {"[general]\ndebug = 300\n", "game.txt:2: debug needs a number from 0 to 255"},
        {"[general]\nwidth = 0\n", "game.txt:2: width needs a number from 1 to 2147483647"},
        {"[general]\ndisplay_name = \"caf\xE9\"\n", "game.txt:2: display_name needs UTF-8 text: it holds bytes that are not UTF-8"},
        {head + "[sprite s]\nframes = 5\n", "game.txt:5: sprite s frames names texture-page item 5, but the description has none"},
        {head + "[entries]\n0 0 1 1 0 0 1 1 1 1 0\n[sprite s]\nframes = 0 1\n",
         "game.txt:7: sprite s frames names texture-page item 1, but the description has items 0 to 0"},
        {head + "[sprite s]\nframes = 0\n[entries]\n0 0 1 1 0 0 1 1 1 1 0\n", ""},  // items are counted wherever they are
        {head + "[background b]\nentry = 3\n", "game.txt:5: background b entry names texture-page item 3, but the description has none"},
        {head + "[font f]\nentry = 1\n", "game.txt:5: font f entry names texture-page item 1, but the description has none"},
        {head + "[object o]\nevent_source = 2 11 \"x = 1\"\n", ""},
        {head + "[object o]\nevent_source = 8 64 \"x = 1\"\n", ""},
        {head + "[object o]\nevent_source = 9 -1 \"x = 1\"\n",
         "game.txt:5: there is no event 9 -1: the player keeps event numbers 0 to 2147483647"},
        {head + "[object o]\nevent_source = 12 0 \"x = 1\"\n", "game.txt:5: there is no event type 12 (types are 0 to 11)"},
        {head + "[timeline t]\nmoment -3 = \"x = 1\"\n", "game.txt:5: moment -3: the step is out of range (0 to 2147483647)"},
        {head + "[timeline t]\nmoment 99999999999 = \"x = 1\"\n",
         "game.txt:5: moment 99999999999: the step is out of range (0 to 2147483647)"},
        {head + "[timeline t]\nmoment 0 = \"x = 1\"\n", ""},
        {head + "[room q]\nwidth = -5\n", "game.txt:5: width needs a number from 1 to 2147483647"},
        {head + "[sprite]\n", "game.txt:4: [sprite] needs a name"},
        {head + "[object]\n", "game.txt:4: [object] needs a name (or - for an empty slot)"},
        {head + "[options]\nconstant = LIMIT\n", "game.txt:5: constant needs NAME VALUE"},
        {head + "[options]\nconstant = LIMIT 3\n", ""},
        {head + "[room q]\ncaption = \"a\\qb\"\n",
         "game.txt:5: caption needs a text, bare or in double quotes: a quoted text ends with its \" and knows the escapes "
         "\\\" \\\\ \\n \\t only"},
        {head + "[room q]\ncaption = \"caf\xE9\"\n", "game.txt:5: caption needs UTF-8 text: it holds bytes that are not UTF-8"},
        {head + "[room q]\ncaption = \"caf\xC3\xA9 \\\"\\\\\\n\\t\"\n", ""},
        {head + "[sound t]\ntone = 440 -1\n", "game.txt:5: a tone lasts 0 seconds or more, not -1"},
        {head + "[sound t]\ntone = 440 1e9\n",
         "game.txt:5: a tone of 1e9 seconds does not fit a sound's wave (at most 24347 seconds at this rate, channels and bits)"},
        {head + "[sound t]\ntone = 440 100000\n",
         "game.txt:5: a tone of 100000 seconds does not fit a sound's wave (at most 24347 seconds at this rate, channels and bits)"},
        {head + "[sound t]\ntone = 440 300000 8000 1 8\n",
         "game.txt:5: a tone of 300000 seconds does not fit a sound's wave (at most 268435 seconds at this rate, channels and bits)"},
        // A byte-order mark in front is no text before the first section.
        {"\xEF\xBB\xBF" + head, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        said.clear();
        if (c.message.empty()) {
            EXPECT_EQ(PackCode(c.description, &said, "other"), 0) << said;
            continue;
        }
        EXPECT_EQ(PackCode(c.description, &said), 1);
        EXPECT_EQ(said, "tavpack: " + dir.path + "/" + c.message + "\n");
        EXPECT_EQ(ReadAll(dir.path + "/game.win"), before) << "the old game file is kept whole";
    }
    // A folder given as the description cannot be read, as a missing file cannot.
    std::filesystem::create_directory(dir.path + "/folder");
    for (const std::string& name : {std::string("folder"), std::string("missing.txt")}) {
        said.clear();
        EXPECT_EQ(play::RunCapture({"/bin/sh", "-c", "exec \"$0\" \"$1\" -o \"$2\" 2>&1", TAV_BINARY_DIR "/tavpack",
                                    dir.path + "/" + name, dir.path + "/game.win"},
                                   &said),
                  1);
        EXPECT_EQ(said, "tavpack: cannot read " + dir.path + "/" + name + (name == "folder" ? ": it is a folder" : ": no such file") + "\n");
    }
    EXPECT_EQ(ReadAll(dir.path + "/game.win"), before);
}

// The README's example of a call, packed as it stands and played: the arguments are variants,
// pushed last first. Pushed without their conversion the same code stops the game.
TEST_F(PackedDescription, TheReadmeCallExamplePlays) {
    std::ifstream readme(TAV_SOURCE_DIR "/tools/writer/README.md");
    std::string line, example;
    bool in = false;
    while (std::getline(readme, line)) {
        if (line == "  [code main]") in = true;
        if (in && line == "  ```") break;
        if (in) example += line.substr(2) + "\n";
    }
    ASSERT_NE(example.find("call string_copy 3"), std::string::npos) << example;
    const std::string rest = "[object o]\nevent = 0 0 main\n[room r]\ninstance = 0 0 o 100001\n";
    const std::string game = Pack("[general]\nroom_order = r\n" + example + rest, "call");
    play::Player p;
    ASSERT_TRUE(p.Start(game, {}, home.path, dir.path));
    EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Output();
    EXPECT_EQ(play::Joined(p.GameLines()), play::Joined({"ave"})) << p.Output();

    std::string unconverted = example;
    for (size_t at; (at = unconverted.find("conv.i.v")) != std::string::npos;) unconverted.erase(at, 8);
    const std::string bad = Pack("[general]\nroom_order = r\n" + unconverted + rest, "unconverted");
    setenv("TAV_NO_DIALOGS", "1", 1);
    int rc = 0;
    const std::string out = PlayOnce(bad, {}, &rc);
    unsetenv("TAV_NO_DIALOGS");
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("Stack underflow"), std::string::npos) << out;
}

// tavpack killed at each of its two renames (by a preloaded library that raises SIGKILL just
// before the Nth one): never the new game beside the old game's debug file, never a cut file,
// and the temporary a killed run leaves is removed by the next run, while a running writer's
// is kept.
TEST_F(PackedDescription, AKilledPackLeavesAConsistentPairAndTheNextRunSweeps) {
    auto description = [](const std::string& says, const std::string& faulty) {
        return "[general]\nroom_order = r\n[script-code create]\nn = 1\nshow_debug_message(\"" + says + "\")\n" + faulty +
               "\n[object o]\nevent = 0 0 create\n[room r]\ninstance = 0 0 o 100001\n";
    };
    const std::string a = description("A", "alpha_only = n + \"x\";"), b = description("B", "beta_only = n + \"y\";");
    const std::string game = dir.path + "/pair.win", debug = dir.path + "/pair.zndebug";
    auto killedAt = [&](const std::string& text, int rename) {
        std::ofstream(dir.path + "/pair.txt") << text;
        std::string said;
        const int rc = play::RunCapture(
            {"/bin/sh", "-c",
             "LD_PRELOAD=\"$0\" TAV_KILL_AT_RENAME=\"$1\" ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
             "verify_asan_link_order=0\" exec \"$2\" \"$3\" -o \"$4\" 2>&1",
             TAV_KILL_AT_RENAME_LIBRARY, std::to_string(rename), TAV_BINARY_DIR "/tavpack", dir.path + "/pair.txt", game},
            &said);
        EXPECT_EQ(rc, -1) << "not killed at rename " << rename << ": " << said;
    };
    auto temporaries = [&] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            if (FileReplace_IsTemporaryName(e.path().filename().c_str())) found.push_back(e.path().filename());
        return found;
    };
    std::string said;
    ASSERT_EQ(PackCode(a, &said, "pair"), 0) << said;
    said.clear();
    ASSERT_TRUE(std::filesystem::exists(debug));
    const std::string gameA = ReadAll(game);

    // Killed after the game is replaced, before its debug file is written: the new game has no
    // debug file, so its error report names none of the old game's lines.
    killedAt(b, 2);
    const std::string gameB = ReadAll(game);
    EXPECT_NE(gameB, gameA) << "the new game is in place";
    EXPECT_FALSE(std::filesystem::exists(debug)) << "the old game's debug file beside the new game";
    setenv("TAV_NO_DIALOGS", "1", 1);
    int rc = 0;
    const std::string out = PlayOnce(game, {}, &rc);
    unsetenv("TAV_NO_DIALOGS");
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("B\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("alpha_only"), std::string::npos) << out;
    ASSERT_EQ(temporaries().size(), 1u) << "the killed run leaves its debug file's temporary";

    // The next run removes it, but not the temporary of a writer that is still running.
    FileReplace live;
    FILE* f = FileReplace_Begin(&live, (dir.path + "/live.bin").c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("still being written", f);
    std::fflush(f);
    const std::string liveName = std::filesystem::path(live.temp).filename();
    ASSERT_EQ(PackCode(b, &said, "pair"), 0) << said;
    EXPECT_EQ(temporaries(), std::vector<std::string>{liveName});
    EXPECT_TRUE(std::filesystem::exists(debug));
    EXPECT_TRUE(FileReplace_Finish(&live, true));
    EXPECT_EQ(ReadAll(dir.path + "/live.bin"), "still being written");

    // Killed before the game is replaced: the old game stays whole.
    killedAt(a, 1);
    EXPECT_EQ(ReadAll(game), gameB);
}

// Source the player compiles when the game starts is compiled when it is packed, and its
// errors stop tavpack the way script-code errors do: the description's line, then the
// compiler's message, whose line numbers are the description's too (a one-line value counts as
// standing on its line).
TEST_F(PackedDescription, SourceThatDoesNotCompileStopsThePacking) {
    const std::string head = "[general]\nroom_order = r\n[room r]\n";  // lines 1-3, room r first
    struct Case {
        std::string lines;  // from line 4 on
        std::string start;  // the start of the message after "tavpack: DIR/"
        std::string compilerLine;
    } cases[] = {
        {"[object a]\nevent_source = 0 0 \"x = (1 + ;\"\n", "game.txt:5: object a event 0 0: ", "at line 5"},
        // A section's error names its line at fault.
        {"[script s]\nx = 1;\n\nx = (1 + ;\n", "game.txt:7: script s: ", "at line 7"},
        {"[timeline t]\nmoment 3 = \"x = (\"\n", "game.txt:5: time line t moment 3: ", "at line 5"},
        {"[room q]\nsource = \"if {\"\n", "game.txt:5: room q creation code: ", "at line 5"},
        {"[object a]\n[room q]\ninstance = 0 0 a 100001 \"y = )\"\n", "game.txt:6: room q instance 100001: ", "at line 6"},
        // A call of a script that is not there does not compile either.
        {"[object a]\nevent_source = 3 0 \"nowhere(1)\"\n", "game.txt:5: object a event 3 0: ", "nowhere"},
    };
    for (const Case& c : cases) {
        std::string said;
        EXPECT_EQ(PackCode(head + c.lines, &said), 1) << c.lines;
        EXPECT_EQ(said.rfind("tavpack: " + dir.path + "/" + c.start, 0), 0u) << said;
        EXPECT_NE(said.find(c.compilerLine), std::string::npos) << said;
    }
    // Scripts, resources and constants that are there compile, wherever their sections are.
    std::string said;
    EXPECT_EQ(PackCode(head + "[object a]\nevent_source = 0 0 \"later(a, LIMIT)\"\n[script later]\nreturn argument0;\n"
                              "[options]\nconstant = LIMIT 3\n",
                       &said),
              0)
        << said;
}

// The colours of the strip's four frames.
constexpr uint32_t kFrameColours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

// A sprite from a PNG strip: four frames of 8 x 8 pixels side by side, written by the writer's
// PNG encoder. The game draws each frame at its own place on black.
TEST_F(PackedDescription, ASpriteFromAPngStripDrawsItsFrames) {
    std::vector<uint32_t> strip(32 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) strip[size_t(y * 32 + x)] = kFrameColours[x / 8];
    snd::WriteFile(dir.path + "/walk.png", tavw::MakePng(32, 8, strip.data()));
    const std::string game = Pack(R"d(
[general]
room_order = r
width = 160
height = 120
[sprite spr_walk]
file = walk.png
frames = 4
origin = 0 0
[object painter]
event_source = 0 0 "show_debug_message(string(sprite_get_number(spr_walk)) + \" \" + string(sprite_get_width(spr_walk)) + \" \" + string(sprite_get_height(spr_walk)))"
event_source = 8 0 "for (i = 0; i < 4; i += 1) draw_sprite(spr_walk, i, 10 + 20 * i, 10)"
[room r]
width = 160
height = 120
colour = 0
instance = 0 0 painter 100001
)d",
                                  "strip");
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        const std::string how = options.empty() ? "VM" : "-oldexec";
        play::Player p;
        ASSERT_TRUE(p.Start(game, options, home.path, dir.path)) << how;
        ASSERT_TRUE(p.WaitFor("4 8 8", play::kStartSeconds)) << how << p.Output() << p.Errors();
        const std::string id = p.Window();
        ASSERT_FALSE(id.empty()) << how;
        auto frameShown = [&](int k) {
            return xwin::Pixel(id, 14 + 20 * k, 14) == int64_t(kFrameColours[k] & 0xFFFFFF);
        };
        auto allShown = [&] { return frameShown(0) && frameShown(1) && frameShown(2) && frameShown(3); };
        const auto deadline = play::Clock::now() + std::chrono::seconds(play::kWaitSeconds);
        while (!allShown() && play::Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(frameShown(k)) << how << " frame " << k << ": " << std::hex << xwin::Pixel(id, 14 + 20 * k, 14);
            // Each frame is 8 pixels wide: beside it the room's black shows.
            EXPECT_EQ(xwin::Pixel(id, 19 + 20 * k, 14), 0) << how << " frame " << k;
        }
        ASSERT_TRUE(xwin::SendClose(id)) << how;
        EXPECT_EQ(p.Finish(), 0) << how << p.Errors();
    }

    // A strip that does not divide into the frames is refused.
    std::string said;
    EXPECT_EQ(PackCode("[sprite s]\nfile = walk.png\nframes = 3\n", &said), 1);
    EXPECT_NE(said.find("game.txt:2: a strip 32 pixels wide does not hold 3 frames of one width"), std::string::npos)
        << said;
}

class PackedDescriptionWaveWriter : public PackedDescription {};

// A sound from a WAV file, written here by the writer's tone maker, sounds at the file's
// frequency when the packed game plays it.
TEST_F(PackedDescriptionWaveWriter, ASoundFromAWavFilePlays) {
    snd::WriteFile(dir.path + "/hit.wav", tavw::Wave_Tone(660, 2.0, 44100, 1, 16, 0.5));
    const std::string game = Pack(R"d(
[general]
room_order = r
[sound snd_hit]
file = hit.wav
[object o]
event_source = 0 0 "t = 0; sound_play(snd_hit)"
event_source = 3 0 "t += 1; if (t == 45) game_end()"
[room r]
speed = 30
instance = 0 0 o 100001
)d",
                                  "wav");
    const snd::WaveRun run = snd::PlayOnWaveWriter(game, dir.path, home.path);
    EXPECT_EQ(run.rc, 0) << run.output;
    ASSERT_GT(run.recording.rate, 0);
    const double on = run.recording.Onset(0.01);
    ASSERT_GE(on, 0) << "silent";
    EXPECT_NEAR(run.recording.Frequency(on + 0.1, on + 0.6), 660, 3);

    std::string said;
    EXPECT_EQ(PackCode("[sound s]\nfile = missing.wav\n", &said), 1);
    EXPECT_NE(said.find("game.txt:2: cannot read " + dir.path + "/missing.wav"), std::string::npos) << said;
    snd::WriteFile(dir.path + "/fake.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', '!', '!'});
    EXPECT_EQ(PackCode("[sound s]\nfile = fake.wav\n", &said), 1);
    EXPECT_NE(said.find("game.txt:2: cannot play fake.wav: it is not a RIFF WAVE file"), std::string::npos) << said;
}

}  // namespace
