// A game packed by tavpack from its description writes and reads text, binary and INI files in
// its save area, keeps a registry value, starts a small program the test writes and reads what
// that program wrote, on both executors. What it left open at the end is on disk afterwards, and
// a quit ends the wait for a program that goes on running.
#include "tests/Play/PlaySupport.h"
#include "support/Priority.h"

namespace {

constexpr const char* kDescription = R"desc(# The file built-ins at work.
[general]
name = TavelorinFileGame
display_name = "File Game"
config_name = Default
game_id = 4243
width = 160
height = 120
window_flags = 0x20
room_order = 0

[script files]
show_debug_message("registry before=[" + registry_read_string("Visits") + "]")
registry_write_string("visits", "one")
show_debug_message("registry after=[" + registry_read_string("VISITS") + "]")
t = file_text_open_write("notes/log.txt")
file_text_write_string(t, "first line")
file_text_writeln(t)
file_text_write_real(t, 2.5)
file_text_write_real(t, 100000000000000000000)
file_text_close(t)
t = file_text_open_read("notes/log.txt")
show_debug_message("text=" + file_text_read_string(t))
file_text_readln(t)
show_debug_message("real:")
show_debug_message(file_text_read_real(t))
show_debug_message("big:")
show_debug_message(file_text_read_real(t))
show_debug_message("eof:")
show_debug_message(file_text_eof(t))
file_text_close(t)
b = file_bin_open("data.bin", 1)
file_bin_write_byte(b, 200)
file_bin_write_byte(b, 300)
file_bin_close(b)
b = file_bin_open("data.bin", 0)
show_debug_message("size:")
show_debug_message(file_bin_size(b))
first = file_bin_read_byte(b)
second = file_bin_read_byte(b)
show_debug_message("bytes:")
show_debug_message(first * 1000 + second)
file_bin_close(b)
ini_open("settings.ini")
ini_write_real("game", "volume", 0.75)
ini_write_string("game", "name", "hero")
ini_close()
ini_open("settings.ini")
show_debug_message("ini name=" + ini_read_string("game", "name", "none"))
show_debug_message("volume:")
show_debug_message(ini_read_real("game", "volume", 0))
ini_close()
show_debug_message("program:")
show_debug_message(execute_program("./argdump", '"two words" plain', 1))
t = file_text_open_read("args.txt")
while (!file_text_eof(t)) { show_debug_message("arg " + file_text_read_string(t)); file_text_readln(t) }
file_text_close(t)
missing = execute_program("./not-there", "", 1)
show_debug_message("missing:")
show_debug_message(missing)
show_debug_message("parameters [" + parameter_string(0) + "] [" + filename_name(parameter_string(1)) + "] [" + parameter_string(2) + "] [" + parameter_string(parameter_count() + 1) + "] last " + string(parameter_string(parameter_count()) != ""))
ini_open("final.ini")
ini_write_string("end", "flushed", "yes")
t = file_text_open_write("unclosed.txt")
file_text_write_string(t, "still here")
show_debug_message("changed " + filename_change_ext("saves.old/slot", ".sav") + " " + filename_change_ext("slot.bak", ".sav"))
show_debug_message("done")
game_end()

[object runner]
event_source = 0 0 "files()"

[room main]
speed = 30
instance = 10 10 0 100001
)desc";

// A small game in one room with one instance of its only object: the sections given between
// the general settings and the room.
std::string OneRoomGame(const char* name, const char* sections) {
    return std::string("[general]\nname = Tavelorin") + name +
           "Game\nconfig_name = Default\nwidth = 160\nheight = 120\nwindow_flags = 0x20\nroom_order = 0\n\n" +
           sections + "\n[room main]\nspeed = 30\ninstance = 10 10 0 100001\n";
}

constexpr const char* kQuitSections = R"desc([object waiter]
event_source = 0 0 "started = 0"
event_source = 3 0 "if (started == 0) { started = 1; show_debug_message(\"waiting\"); execute_program(\"./quitter\", \"\", 1); show_debug_message(\"wait ended\") }"
)desc";

constexpr const char* kSearchSections = R"desc([script list]
n = file_find_first(argument0, 0)
while (n != "") { show_debug_message(argument0 + " " + n); n = file_find_next() }
file_find_close()

[object searcher]
event_source = 0 0 "t = file_text_open_write(\"slot2.sav\"); file_text_write_string(t, \"x\"); file_text_close(t); list(\"*.sav\"); list(\"maps\\*.*\"); list(\"..\\*\"); show_debug_message(\"after close [\" + file_find_next() + \"]\"); game_end()"
)desc";

// The priority a game sets is the one the programs it starts inherit, so they report it.
constexpr const char* kPrioritySections = R"desc([script report]
set_program_priority(argument0)
execute_program("./nicecheck", "", 1)
t = file_text_open_read("nice.txt")
show_debug_message("level " + string(argument0) + " nice " + file_text_read_string(t))
file_text_close(t)

[object setter]
event_source = 0 0 "report(-1); report(-3); game_end()"
)desc";

class FilePlay : public play::PlayTest {
protected:
    void Script(const std::string& name, const std::string& body) {
        const std::string path = dir.path + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
    }
};

TEST_F(FilePlay, GameWritesAndReadsItsFilesAndRunsAProgram) {
    Script("argdump", "for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done > args.txt\n");
    const std::string game = Pack(kDescription, "files");
    const play::Lines expected = {
        "registry before=[]", "registry after=[one]", "text=first line", "real: 2.5", "big: 1e+020", "eof: 0",
        "size: 2", "bytes: 200044", "ini name=hero", "volume: 0.75", "program: 0", "arg <two words>", "arg <plain>",
        "Cannot execute ./not-there", "missing: -1", "parameters [] [Tavelorin] [-game] [] last 1",
        "changed saves.sav slot.sav", "done",
    };
    const std::vector<std::vector<std::string>> executors = {{}, {"-oldexec"}};
    for (const auto& options : executors) {
        SCOPED_TRACE(options.empty() ? "bytecode VM" : "tree executor");
        // Two runs on one save area: the registry value of the first is gone in the second.
        game::TempDir home;
        for (int run = 0; run < 2; ++run) {
            play::Player p;
            ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
            EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Output() << p.Errors();
            EXPECT_EQ(play::Joined(p.GameLines()), play::Joined(expected)) << p.Output();
        }
        const std::string save = home.path + "/TavelorinFileGame/";
        EXPECT_EQ(play::ReadFile(save + "notes/log.txt"), "first line\r\n2.5 1e+020 ");
        EXPECT_EQ(play::ReadFile(save + "data.bin"), "\xC8\x2C");
        const std::string ini = play::ReadFile(save + "settings.ini");
        EXPECT_NE(ini.find("volume=0.750000"), std::string::npos) << ini;
        EXPECT_NE(play::ReadFile(save + "final.ini").find("flushed=yes"), std::string::npos);
        EXPECT_EQ(play::ReadFile(save + "unclosed.txt"), "still here");
        EXPECT_FALSE(play::FileSize(dir.path + "/notes/log.txt") >= 0) << "nothing is written beside the game";
    }
}

TEST_F(FilePlay, AQuitEndsTheWaitButNotTheProgram) {
    // The program asks the player to stop (as a desktop's log-out does) and goes on by itself.
    // It lets go of the player's output first, or reading that would wait for it too. It goes
    // on only once the player has ended, so a player that waited for it would never end.
    Script("quitter", "exec >/dev/null 2>&1; kill -TERM $PPID; i=0\n"
                      "while [ ! -e player-ended ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i + 1)); done\n"
                      "echo on > went-on.txt\n");
    const std::string game = Pack(OneRoomGame("Quit", kQuitSections), "quit");
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        std::remove((dir.path + "/went-on.txt").c_str());
        std::remove((dir.path + "/player-ended").c_str());
        play::Player p;
        ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
        ASSERT_TRUE(p.WaitFor("waiting", play::kStartSeconds)) << p.Output();
        EXPECT_TRUE(p.WaitFor("wait ended")) << "the wait did not end on the quit";
        EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
        EXPECT_EQ(play::Joined(p.GameLines()), "waiting\nwait ended\n");
        EXPECT_FALSE(play::FileSize(dir.path + "/went-on.txt") >= 0);
        std::ofstream(dir.path + "/player-ended") << "";
        for (int i = 0; i < 600 && play::FileSize(dir.path + "/went-on.txt") < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(play::ReadFile(dir.path + "/went-on.txt"), "on\n");
    }
}

TEST_F(FilePlay, GameFindsTheFilesItWroteAndThoseItShipsWith) {
    std::ofstream(dir.path + "/slot1.sav") << "shipped";
    // The game writes slot2.sav into its save area too: the search names it once.
    std::ofstream(dir.path + "/slot2.sav") << "shipped";
    mkdir((dir.path + "/maps").c_str(), 0755);
    std::ofstream(dir.path + "/maps/Forest.map") << "1";
    const std::string game = Pack(OneRoomGame("Search", kSearchSections), "search");
    const play::Lines expected = {
        "*.sav slot1.sav", "*.sav slot2.sav", "maps\\*.* .", "maps\\*.* ..", "maps\\*.* Forest.map", "after close []",
    };
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        SCOPED_TRACE(options.empty() ? "bytecode VM" : "tree executor");
        game::TempDir save;
        play::Player p;
        ASSERT_TRUE(p.Start(game, options, save.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Output() << p.Errors();
        EXPECT_EQ(play::Joined(p.GameLines()), play::Joined(expected)) << p.Output();
    }
}

TEST_F(FilePlay, ProgramPriorityReachesTheProgramsTheGameStarts) {
    Script("nicecheck", "nice > nice.txt\n");
    const std::string game = Pack(OneRoomGame("Priority", kPrioritySections), "priority");
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        SCOPED_TRACE(options.empty() ? "bytecode VM" : "tree executor");
        play::Player p;
        ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Output() << p.Errors();
        // The player starts at the test's own nice value; level -1 is 5 from there.
        const int low = priority::Reached(priority::Nice(), 5, priority::CanRaise());
        EXPECT_EQ(play::Joined(p.GameLines()), "level -1 nice " + std::to_string(low) + "\nlevel -3 nice 19\n")
            << p.Output();
    }
}

}  // namespace
