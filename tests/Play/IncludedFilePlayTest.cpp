// A game packed by tavpack carries included files and triggers: the files are written out when
// the game is prepared, game code reads them back and exports one to a place of its choice, and
// what this run wrote is gone at the end while everything else stays; on both executors. A game
// whose trigger condition does not compile is refused.
#include "tests/Play/PlaySupport.h"

namespace {

constexpr const char* kDescription = R"desc(# Included files and a trigger.
[general]
name = TavelorinIncludedGame
config_name = Default
width = 160
height = 120
window_flags = 0x20
room_order = 0

[included greeting.txt]
data = "hello from inside"

[included notes.txt]
version = 620
data = "zipped notes"
export = 0
free = 0

[included kept.txt]
data = "kept"
remove = 0

[included old.txt]
data = "from the game"

[included ../escape.txt]
data = "must not leave"

[included scratch.txt]
data = "temporary"
export = 1

[trigger ready]
condition = "return score > 10"
constant = trg_ready
moment = 2

[script read]
t = file_text_open_read(argument0)
show_debug_message(argument0 + ": " + file_text_read_string(t))
file_text_close(t)

[object reader]
event_source = 0 0 "read(\"greeting.txt\"); read(\"old.txt\"); export_include_file_location(\"notes.txt\", \"copies/notes.txt\"); read(\"copies/notes.txt\"); show_debug_message(file_exists(\"escape.txt\")); game_end()"

[room main]
speed = 30
instance = 10 10 0 100001
)desc";

class IncludedFilePlay : public play::PlayTest {};

TEST_F(IncludedFilePlay, FilesAreWrittenReadBackAndOnlyThisRunsCopiesRemoved) {
    const std::string game = Pack(kDescription, "included");
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"-oldexec"}}) {
        SCOPED_TRACE(options.empty() ? "bytecode VM" : "tree executor");
        game::TempDir home;
        const std::string save = home.path + "/TavelorinIncludedGame/";
        // A file of the same name that this run did not write: overwrite is off, so the game
        // reads the old one, and removal leaves it.
        std::filesystem::create_directories(save);
        std::ofstream(save + "old.txt") << "already here";
        play::Player p;
        ASSERT_TRUE(p.Start(game, options, home.path, dir.path));
        EXPECT_EQ(p.Finish(play::kStartSeconds), 0) << p.Output() << p.Errors();
        EXPECT_EQ(play::Joined(p.GameLines()), play::Joined({"greeting.txt: hello from inside", "old.txt: already here",
                                                              "copies/notes.txt: zipped notes", "0"}))
            << p.Output();
        EXPECT_LT(play::FileSize(save + "greeting.txt"), 0) << "this run's export is removed at the end";
        EXPECT_EQ(play::ReadFile(save + "old.txt"), "already here");
        EXPECT_EQ(play::ReadFile(save + "kept.txt"), "kept") << "remove at end is off";
        EXPECT_EQ(play::ReadFile(save + "copies/notes.txt"), "zipped notes");
        EXPECT_LT(play::FileSize(home.path + "/escape.txt"), 0);
        EXPECT_LT(play::FileSize(dir.path + "/../escape.txt"), 0);
        EXPECT_LT(play::FileSize(dir.path + "/greeting.txt"), 0) << "nothing is written beside the game";
    }
}

TEST_F(IncludedFilePlay, AGameWhoseTriggerDoesNotCompileIsRefused) {
    std::string description = kDescription;
    const std::string good = "condition = \"return score > 10\"";
    description.replace(description.find(good), good.size(), "condition = \"return (score >\"");
    const std::string game = Pack(description, "badtrigger");
    play::Player p;
    ASSERT_TRUE(p.Start(game, {}, home.path, dir.path));
    EXPECT_NE(p.Finish(play::kStartSeconds), 0) << p.Output();
    EXPECT_EQ(play::Joined(p.GameLines()), "") << p.Output();
    EXPECT_NE(p.Output().find("Failed to load the game"), std::string::npos) << p.Output();
    EXPECT_NE(p.Output().find("COMPILATION ERROR in Trigger: ready"), std::string::npos) << p.Output();
}

}  // namespace
