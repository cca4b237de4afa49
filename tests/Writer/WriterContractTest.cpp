// The writer's contract is the player's loader: every section kind packed with the README's
// defaults is taken by tavpack, read back by the player's own readers and played as written by
// the player program (on both executors where the game carries source, on the VM where it
// carries compiled code); what the player would refuse, and what tavpack must not do to its
// own files, is refused with the description's line and the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/Play/PlaySupport.h"
#include "tests/Sound/SoundSupport.h"
#include "writer/TextureChunks.h"

namespace {

// One section kind with what the README gives for it, and what a game made with it prints.
struct Row {
    std::string kind;
    std::string sections;  // the row's sections, in a game of the rows before it
    std::string check;     // script source that prints what the player made of them
    play::Lines expected;
    bool compiled = false;  // makes compiled code: the game is played on the VM only
};

// The description around the rows: the rows' sections, then one script that runs every check
// and ends the game, called by the create event of the one instance of the one room.
std::string Game(const std::vector<const Row*>& rows) {
    std::string text = "[general]\nroom_order = r\n";
    for (const Row* r : rows) text += r->sections;
    text += "[script contract_checks]\n";
    for (const Row* r : rows) text += r->check + "\n";
    text += "game_end()\n[object contract_main]\nevent_source = 0 0 \"contract_checks()\"\n[room r]\n"
            "instance = 0 0 contract_main 100001\n";
    return text;
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // [general] with its defaults but the room order, [room] with all of its.
        {"general and room", "",
         "show_debug_message(string(debug_mode) + \" \" + string(game_id) + \" \" + string(room_width) + \"x\" + "
         "string(room_height) + \" \" + string(room_speed) + \" \" + room_get_name(room))",
         {"1 0 640x480 30 r"}},
        {"options", "[options]\nconstant = LIMIT 3\n", "show_debug_message(\"limit \" + string(LIMIT))", {"limit 3"}},
        {"strings", "[strings]\nhello\n", "show_debug_message(\"strings\")", {"strings"}},
        {"variables", "[variables]\ncontract_var\n", "contract_var = 4; show_debug_message(string(contract_var))", {"4"}},
        {"functions", "[functions]\nshow_debug_message\n", "show_debug_message(\"functions\")", {"functions"}},
        {"script", "[script twice]\nreturn argument0 * 2\n", "show_debug_message(string(twice(21)))", {"42"}},
        {"timeline", "[timeline tl]\n", "show_debug_message(timeline_get_name(tl))", {"tl"}},
        {"object", "[object thing]\n",
         "show_debug_message(object_get_name(thing) + \" \" + string(object_get_visible(thing)))", {"thing 1"}},
        {"a second room", "[room other]\n", "show_debug_message(room_get_name(other))", {"other"}},
        {"page and entries", "[page]\nfile = dot.png\n[entries]\n0 0 1 1 0 0 1 1 1 1 0\n", "show_debug_message(\"page\")",
         {"page"}},
        // The README's default entry (-1, none) is refused by the player; until the README stops
        // offering it, these rows name an item (see RefusedWithTheLine for the default).
        {"background (entry given)", "[page]\nfile = dot.png\n[entries]\n0 0 1 1 0 0 1 1 1 1 0\n[background bg]\nentry = 0\n",
         "show_debug_message(string(background_get_width(bg)) + \" \" + background_get_name(bg))", {"1 bg"}},
        {"font (entry given)", "[page]\nfile = dot.png\n[entries]\n0 0 1 1 0 0 1 1 1 1 0\n[font fnt]\nentry = 0\n",
         "show_debug_message(font_get_name(fnt))", {"fnt"}},
        {"sprite", "[sprite plain]\n",
         "show_debug_message(string(sprite_get_width(plain)) + \" \" + string(sprite_get_number(plain)))", {"1 0"}},
        {"sprite strip", "[sprite strip]\nfile = strip.png\nframes = 2\n",
         "show_debug_message(string(sprite_get_width(strip)) + \" \" + string(sprite_get_number(strip)))", {"8 2"}},
        {"font_codes", "[font_codes]\n0 1 2\n", "show_debug_message(\"codes\")", {"codes"}},
        {"path", "[path pth]\n", "show_debug_message(path_get_name(pth) + \" \" + string(path_get_number(pth)))",
         {"pth 0"}},
        {"sound", "[sound snd]\ntone = 440 0.05\n", "show_debug_message(sound_get_name(snd))", {"snd"}},
        {"extension", "[extension ext]\n", "show_debug_message(\"extension\")", {"extension"}},
        {"script-code", "[script-code answer]\nreturn 42\n[script ask]\n@answer\n",
         "show_debug_message(string(ask()))", {"42"}, true},
        {"code", "[code hello]\npush.s \"asm\"\nconv.s.v\ncall show_debug_message 1\npopz.v\nexit\n[script say]\n@hello\n",
         "say()", {"asm"}, true},
    };
    return rows;
}

class WriterContract : public play::PlayTest {
protected:
    void SetUp() override {
        play::PlayTest::SetUp();
        const uint32_t white = 0xFFFFFFFF;
        snd::WriteFile(dir.path + "/dot.png", tavw::MakePng(1, 1, &white));
        const std::vector<uint32_t> strip(16 * 4, 0xFF00FF00u);
        snd::WriteFile(dir.path + "/strip.png", tavw::MakePng(16, 4, strip.data()));
        mkdir((dir.path + "/folder.png").c_str(), 0755);
        mkdir((dir.path + "/folder.wav").c_str(), 0755);
        mkdir((dir.path + "/folder").c_str(), 0755);
    }
    // tavpack's exit code and what it said, on the command line given after the program.
    int Run(const std::vector<std::string>& args, std::string* said) {
        std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", TAV_BINARY_DIR "/tavpack"};
        command.insert(command.end(), args.begin(), args.end());
        said->clear();
        return play::RunCapture(command, said);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.path + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    static std::string ReadAll(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Packs the rows into one game and plays it; every row's lines come out, in order.
    void PackAndPlay(const std::vector<const Row*>& rows, bool bothExecutors, const std::string& name) {
        play::Lines expected;
        for (const Row* r : rows) expected.insert(expected.end(), r->expected.begin(), r->expected.end());
        std::string said;
        const std::string text = Write(name + ".txt", Game(rows)), game = dir.path + "/" + name + ".win";
        ASSERT_EQ(Run({text, "-o", game}, &said), 0) << said << Game(rows);
        if (bothExecutors) {
            ExpectLinesOnBothExecutors(game, expected);
            return;
        }
        play::Player p;
        ASSERT_TRUE(p.Start(game, {}, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Errors();
        EXPECT_EQ(play::Joined(p.GameLines()), play::Joined(expected)) << p.Output();
    }
};

}  // namespace

// Each row alone is packed (so a row the loader refuses is named by itself); then all rows of
// games with source text in one game on both executors, and all rows with the compiled ones in
// another on the VM.
TEST_F(WriterContract, EverySectionKindPacksLoadsAndPlaysAsWritten) {
    std::vector<const Row*> source, all;
    for (const Row& r : Rows()) {
        std::string said;
        const std::string text = Write("row.txt", Game({&r}));
        EXPECT_EQ(Run({text, "-o", dir.path + "/row.win"}, &said), 0) << r.kind << ": " << said;
        if (!r.compiled) source.push_back(&r);
        all.push_back(&r);
    }
    PackAndPlay(source, true, "source");
    PackAndPlay(all, false, "compiled");
}

// What the player's readers refuse, and files that cannot be read, are refused with the line
// that made the record (or the line of one of its keys) and the reason; the old game stays.
TEST_F(WriterContract, RefusedWithTheLine) {
    const std::string head = "[general]\nroom_order = r\n[room r]\n";  // lines 1-3; the row's section at 4
    std::string said;
    ASSERT_EQ(Run({Write("game.txt", head), "-o", dir.path + "/game.win"}, &said), 0) << said;
    const std::string before = ReadAll(dir.path + "/game.win");
    struct Case {
        std::string section;
        std::set<int> lines;  // the line the refusal may name: the section's, or its key's
        std::string reason;   // when given: the whole message after "FILE:LINE: "
    } cases[] = {
        // The README's defaults for fonts and backgrounds: no texture item.
        {"[font f]\n", {4}, ""},
        {"[font f]\nentry = -1\n", {4, 5}, ""},
        {"[background b]\n", {4}, ""},
        {"[background b]\nentry = -1\n", {4, 5}, ""},
        {"[sprite s]\nsize = 0 0\n", {4, 5}, ""},
        {"[sprite s]\nsize = -5 -5\n", {4, 5}, ""},
        {"[page]\nfile = .\n", {5}, "cannot read " + dir.path + "/.: it is a folder"},
        {"[sprite s]\nfile = folder.png\n", {5}, "cannot read " + dir.path + "/folder.png: it is a folder"},
        {"[sound s]\nfile = folder.wav\n", {5}, "cannot read " + dir.path + "/folder.wav: it is a folder"},
        {"[sprite s]\nfile = missing.png\n", {5}, "cannot read " + dir.path + "/missing.png: no such file"},
    };
    const std::string prefix = "tavpack: " + dir.path + "/game.txt:";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        EXPECT_EQ(Run({Write("game.txt", head + c.section), "-o", dir.path + "/game.win"}, &said), 1);
        ASSERT_EQ(said.rfind(prefix, 0), 0u) << said;
        const int line = std::atoi(said.c_str() + prefix.size());
        EXPECT_TRUE(c.lines.count(line)) << said;
        const std::string rest = said.substr(said.find(": ", prefix.size()) + 2);
        if (!c.reason.empty()) {
            EXPECT_EQ(rest, c.reason + "\n");
        }
        EXPECT_NE(rest.find_first_not_of(" \n"), std::string::npos) << "no reason: " << said;
        EXPECT_EQ(ReadAll(dir.path + "/game.win"), before);
    }
}

// tavpack never writes over what it reads (compared as files: another name of the description
// is caught too), never puts the debug file over the game or the description, and says why it
// cannot read or write a file.
TEST_F(WriterContract, TavpackRefusesOutputsItCannotOrMustNotWrite) {
    const std::string description = "[general]\nroom_order = r\n[sprite s]\nfile = strip.png\n[room r]\n";
    const std::string text = Write("game.txt", description);
    Write("g.zndebug", description);
    ASSERT_EQ(link(text.c_str(), (dir.path + "/other-name.txt").c_str()), 0);
    const std::string png = ReadAll(dir.path + "/strip.png");
    const std::string d = dir.path;
    struct Case {
        std::vector<std::string> args;
        std::string message;  // after "tavpack: "
    } cases[] = {
        {{text, "-o", text}, text + ": -o " + text + " is the description itself: the game would overwrite it"},
        {{text, "-o", d + "/other-name.txt"},
         text + ": -o " + d + "/other-name.txt is the description itself: the game would overwrite it"},
        {{text, "-o", d + "/./strip.png"}, text + ": -o " + d + "/./strip.png is a file the description reads (" + d +
                                               "/strip.png): the game would overwrite it"},
        {{text, "-o", d + "/game.zndebug"},
         text + ": -o " + d + "/game.zndebug is a debug-information file name: the debug file beside the game would be "
                              "the game itself (name the game otherwise, as NAME.win)"},
        {{d + "/g.zndebug", "-o", d + "/g.win"}, d + "/g.zndebug: the debug-information file of -o " + d + "/g.win is " + d +
                                                     "/g.zndebug, the description itself: it would be replaced"},
        {{d + "/nope.txt", "-o", d + "/a.win"}, "cannot read " + d + "/nope.txt: no such file"},
        {{d + "/folder", "-o", d + "/a.win"}, "cannot read " + d + "/folder: it is a folder"},
        {{text, "-o", d + "/missing/dir/a.win"}, "cannot write " + d + "/missing/dir/a.win: no such folder " + d + "/missing/dir"},
        {{text, "-o", d + "/folder"}, "cannot write " + d + "/folder: it is a folder"},
    };
    for (const Case& c : cases) {
        std::string said;
        EXPECT_EQ(Run(c.args, &said), 1) << c.message;
        EXPECT_EQ(said, "tavpack: " + c.message + "\n");
    }
    EXPECT_EQ(ReadAll(text), description);
    EXPECT_EQ(ReadAll(d + "/g.zndebug"), description);
    EXPECT_EQ(ReadAll(d + "/strip.png"), png);
    EXPECT_FALSE(std::ifstream(d + "/g.win").good());
    // A folder this process may not write in (the owner of every file is not asked).
    if (geteuid() != 0) {
        mkdir((d + "/locked").c_str(), 0555);
        std::string said;
        EXPECT_EQ(Run({text, "-o", d + "/locked/a.win"}, &said), 1);
        EXPECT_EQ(said, "tavpack: cannot write " + d + "/locked/a.win: Permission denied\n");
        chmod((d + "/locked").c_str(), 0755);
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// Whatever fails inside the writer is answered: a description whose tone needs more memory
// than the process may have is refused with the description's name, exit 1, not an abort.
TEST_F(WriterContract, NoFailureLeavesTavpackUnanswered) {
    const std::string text = Write("game.txt", "[general]\nroom_order = r\n[sound s]\ntone = 440 20000\n[room r]\n");
    std::string said;
    const int rc = play::RunCapture({"/bin/sh", "-c", "ulimit -v 600000; exec \"$0\" \"$1\" -o \"$2\" 2>&1",
                                     TAV_BINARY_DIR "/tavpack", text, dir.path + "/game.win"},
                                    &said);
    EXPECT_EQ(rc, 1) << said;
    EXPECT_EQ(said.rfind("tavpack: " + text + ": cannot be packed: ", 0), 0u) << said;
}
#endif

// The list a game developer looks names up in is the registry the pack compiles with: a name
// it lists with its count packs, a misspelt one it does not list is refused.
TEST_F(WriterContract, TheBuiltinListIsWhatThePackCompilesWith) {
    std::string list;
    ASSERT_EQ(Run({"--builtins"}, &list), 0) << list;
    EXPECT_NE(list.find("function draw_set_color 1\n"), std::string::npos);
    EXPECT_NE(list.find("function string_copy 3\n"), std::string::npos);
    EXPECT_NE(list.find("variable room_speed\n"), std::string::npos);
    EXPECT_EQ(list.find("draw_set_colour"), std::string::npos);
    const std::string head = "[general]\nroom_order = r\n[room r]\nsource = \"";
    std::string said;
    EXPECT_EQ(Run({Write("good.txt", head + "draw_set_color(1);\"\n"), "-o", dir.path + "/good.win"}, &said), 0)
        << said;
    EXPECT_EQ(Run({Write("bad.txt", head + "draw_set_colour(1);\"\n"), "-o", dir.path + "/bad.win"}, &said), 1);
    EXPECT_NE(said.find("draw_set_colour"), std::string::npos) << said;
}
