// A small game written as script, played with the arrow keys and letter keys sent to the
// player's window: walls stop the player, a coin scores, spikes take health and lives, the
// room built-ins move between rooms, a saved game is loaded back exactly and game_end ends the
// program with exit code 0. The run is recorded, and playing the record back prints the same.
#include "tests/Play/PlaySupport.h"

using game::Ev;
using play::Lines;

namespace {

constexpr long kRecordSize = 2939;

class ScriptedGamePlay : public play::PlayTest {};

// An arrow key moves the player 4 pixels a step while the place is free; the first step that
// is not free reports where the player stands. A spike freezes the player until the key is
// released, so that the hit happens once however long the key is held.
std::string Arrow(const char* name, const char* dx, const char* dy) {
    const std::string n = name;
    return "if (frozen == 0) { if (place_free(x + " + std::string(dx) + ", y + " + dy + ")) { x += " + dx + "; y += " + dy +
           "; } else if (blocked == 0) { blocked = 1; show_debug_message(\"blocked " + n +
           " at:\"); show_debug_message(x); show_debug_message(\"and:\"); show_debug_message(y) } }";
}

std::string ScriptedGame(const std::string& folder) {
    game::Game g;
    const int32_t box = play::BoxSprite(g);
    auto add = [&](const std::string& name, bool solid, std::vector<tavw::ObjectEventDesc> events) {
        tavw::ObjectDesc o;
        o.name = name;
        o.sprite = box;
        o.solid = solid;
        o.events = std::move(events);
        return g.w.Section<tavw::ObjectSection>().Add(o);
    };
    const int32_t wall = add("wall", true, {});
    const int32_t coin = add("coin", false, {});
    const int32_t spike = add("spike", false, {});
    g.Script("report",
             "show_debug_message(\"room:\"); show_debug_message(room);"
             "show_debug_message(\"x:\"); show_debug_message(x); show_debug_message(\"y:\"); show_debug_message(y);"
             "show_debug_message(\"score:\"); show_debug_message(score);"
             "show_debug_message(\"lives:\"); show_debug_message(lives);"
             "show_debug_message(\"health:\"); show_debug_message(health);"
             "show_debug_message(\"visits:\"); show_debug_message(global.visits);"
             "show_debug_message(\"coins:\"); show_debug_message(instance_number(coin));"
             "show_debug_message(\"end of report\")");
    const std::string release = "frozen = 0; blocked = 0; show_debug_message(\"released \" + argument0)";
    g.Script("released", release);
    const int32_t player = add(
        "player", false,
        {Ev(0, 0, "frozen = 0; blocked = 0"),
         play::ProbeEvent(),
         Ev(7, 2,
            "score = 0; lives = 2; health = 100; global.visits = 0; global.marker = 0; global.steps = 0;"
            "show_debug_message(\"game start\")"),
         Ev(3, 1, "global.steps += 1"),
         Ev(7, 4,
            "global.visits += 1; show_debug_message(\"room start:\"); show_debug_message(room);"
            "show_debug_message(\"visits:\"); show_debug_message(global.visits);"
            "show_debug_message(\"coins here:\"); show_debug_message(instance_number(coin));"
            "show_debug_message(\"score now:\"); show_debug_message(score)"),
         Ev(5, 39, Arrow("right", "4", "0")), Ev(5, 37, Arrow("left", "-4", "0")), Ev(5, 40, Arrow("down", "0", "4")),
         Ev(5, 38, Arrow("up", "0", "-4")), Ev(10, 39, "released(\"right\")"), Ev(10, 37, "released(\"left\")"),
         Ev(10, 40, "released(\"down\")"), Ev(10, 38, "released(\"up\")"),
         Ev(4, coin, "score += 10; show_debug_message(\"coin, score:\"); show_debug_message(score); with (other) instance_destroy()"),
         Ev(4, spike,
            "if (frozen == 0) { frozen = 1; health -= 100; x = xstart; y = ystart;"
            "show_debug_message(\"health after the spike:\"); show_debug_message(health) }"),
         Ev(7, 9, "lives -= 1; health = 100; show_debug_message(\"no more health, lives:\"); show_debug_message(lives)"),
         Ev(7, 6, "show_debug_message(\"no more lives\")"),
         // S saves, L loads; the marker is 1 only inside the saved game, so the step after a
         // load reports what it restored.
         // The step counter goes into the saved game too; the lines "... at step" tell the test
         // how many steps the run took.
         Ev(9, 'S',
            "global.marker = 1; game_save(\"e2e.sav\"); global.marker = 0; show_debug_message(\"saved at step:\");"
            "show_debug_message(global.steps); show_debug_message(\"saved\"); report()"),
         Ev(9, 'L',
            "show_debug_message(\"loading at step:\"); show_debug_message(global.steps); show_debug_message(\"loading\");"
            "game_load(\"e2e.sav\")"),
         Ev(3, 0, "if (global.marker == 1) { global.marker = 0; show_debug_message(\"loaded\"); report() }"),
         Ev(9, 'N', "room_goto_next()"), Ev(9, 'P', "room_goto_previous()"), Ev(9, 'R', "room_restart()"),
         Ev(9, 'G', "room_goto(2)"),
         Ev(9, 27, "show_debug_message(\"ending at step:\"); show_debug_message(global.steps); show_debug_message(\"bye\"); game_end()")});
    // first: walls left and right of the player, a coin on the way left, and a spike below
    // where the left wall stops the player.
    int32_t first = g.Room("first", {{100, 100, player, ""}, {200, 100, wall, ""}, {0, 100, wall, ""}, {40, 100, coin, ""},
                                     {16, 200, spike, ""}});
    // second: a spike right below the player.
    int32_t second = g.Room("second", {{100, 100, player, ""}, {100, 140, spike, ""}});
    // third: a wall further right.
    int32_t third = g.Room("third", {{100, 100, player, ""}, {300, 100, wall, ""}});
    for (int32_t r : {first, second, third}) play::Pace(g, r);
    return g.Write(folder);
}

// The player's state as the report script prints it.
Lines Report(int room, int x, int y, int score, int lives, int health, int visits, int coins) {
    return {"room: " + std::to_string(room),    "x: " + std::to_string(x),           "y: " + std::to_string(y),
            "score: " + std::to_string(score),  "lives: " + std::to_string(lives),   "health: " + std::to_string(health),
            "visits: " + std::to_string(visits), "coins: " + std::to_string(coins), "end of report"};
}

Lines RoomStart(int room, int visits, int coins, int score) {
    return {"room start: " + std::to_string(room), "visits: " + std::to_string(visits),
            "coins here: " + std::to_string(coins), "score now: " + std::to_string(score)};
}

// The loader's trace of a loaded game on the console: rules of '!' around the variables it
// restored, one "name = value" a line.
bool LoadTrace(const std::string& line) {
    return line.rfind("!!!!", 0) == 0 || line.find(" = ") != std::string::npos;
}

// The step number that the line "<what> at step: N" carries, -1 without one.
long StepOf(const Lines& lines, const std::string& what) {
    const std::string prefix = what + " at step: ";
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return std::stol(l.substr(prefix.size()));
    return -1;
}

void Append(Lines* to, const Lines& more) { to->insert(to->end(), more.begin(), more.end()); }

// Plays the game with the keys sent to its window, on the executor the options choose, and
// answers what it printed; `expected` receives what it must have printed.
Lines PlayWithKeys(play::Player& p, Lines* expected) {
    Lines& e = *expected;
    auto hold = [&](const char* key, const std::string& until, const std::string& released) {
        EXPECT_TRUE(p.SendAndWait({"keydown", key}, until)) << key << "\n" << p.Output();
        EXPECT_TRUE(p.SendAndWait({"keyup", key}, "released " + released)) << key << "\n" << p.Output();
    };
    auto tap = [&](const char* key, const std::string& until) {
        EXPECT_TRUE(p.SendAndWait({"keydown", key}, until)) << key << "\n" << p.Output();
        EXPECT_TRUE(play::Xdo({"keyup", key}));
    };
    if (!p.WaitFor("score now: 0", play::kStartSeconds)) {
        ADD_FAILURE() << p.Output() << p.Errors();
        return {};
    }
    Append(&e, {"game start"});
    Append(&e, RoomStart(0, 1, 1, 0));
    if (!p.Focus(600, 400) || !p.Probe()) {
        ADD_FAILURE() << p.Output();
        return {};
    }

    // The wall on the right stops the player at 184: at 188 its box would reach the wall's.
    hold("Right", "and: 100", "right");
    Append(&e, {"blocked right at: 184", "and: 100", "released right"});
    // On the way left the coin is taken; the left wall stops the player at 16.
    hold("Left", "and: 100", "left");
    Append(&e, {"coin, score: 10", "blocked left at: 16", "and: 100", "released left"});
    // The spike takes all health: the no-more-health event fires once, gives a life away and
    // the health back.
    hold("Down", "health after the spike: 100", "down");
    Append(&e, {"no more health, lives: 1", "health after the spike: 100", "released down"});

    tap("s", "end of report");
    Append(&e, {"saved"});
    const Lines saved = Report(0, 100, 100, 10, 1, 100, 1, 0);
    Append(&e, saved);

    // The next room; its spike takes the last life.
    tap("n", "score now: 10");
    Append(&e, RoomStart(1, 2, 0, 10));
    hold("Down", "health after the spike: 100", "down");
    Append(&e, {"no more lives", "no more health, lives: 0", "health after the spike: 100", "released down"});

    // Back to the first room, which is built again with its coin; then restarted.
    tap("p", "score now: 10");
    Append(&e, RoomStart(0, 3, 1, 10));
    tap("r", "score now: 10");
    Append(&e, RoomStart(0, 4, 1, 10));
    tap("g", "score now: 10");
    Append(&e, RoomStart(2, 5, 0, 10));
    hold("Right", "and: 100", "right");
    Append(&e, {"blocked right at: 284", "and: 100", "released right"});

    // Loading the saved game restores all of it: room, position, score, lives, health and
    // globals, and the taken coin stays taken.
    tap("l", "end of report");
    Append(&e, {"loading", "loaded"});
    Append(&e, saved);
    // The restored room's walls stop the player where they did before.
    hold("Right", "and: 100", "right");
    Append(&e, {"blocked right at: 184", "and: 100", "released right"});

    tap("Escape", "bye");
    Append(&e, {"bye"});
    return p.GameLines(true);
}

TEST_F(ScriptedGamePlay, WallsCoinSpikesRoomsSaveAndLoadAndTheEnd) {
    const std::string file = ScriptedGame(dir.path);
    struct Executor {
        const char* name;
        std::vector<std::string> options;
    };
    const Executor executors[] = {{"bytecode VM", {}}, {"tree executor", {"-oldexec"}}};
    for (const Executor& x : executors) {
        SCOPED_TRACE(x.name);
        const std::string record = dir.path + "/" + (x.options.empty() ? "vm" : "tree") + ".rec";
        game::TempDir liveHome, backHome;
        Lines expected, played;
        {
            play::Player p;
            std::vector<std::string> options = x.options;
            options.insert(options.end(), {"-record", record});
            ASSERT_TRUE(p.Start(file, options, liveHome.path, dir.path));
            played = PlayWithKeys(p, &expected);
            EXPECT_EQ(p.Finish(), 0) << p.Output() << p.Errors();
            Lines without;
            for (const std::string& l : played)
                if (l != play::kProbe && l.find(" at step: ") == std::string::npos && !LoadTrace(l)) without.push_back(l);
            EXPECT_EQ(play::Joined(without), play::Joined(expected)) << p.Output();
        }
        // Steps until the load, and then from the saved step on to the end.
        const long saved = StepOf(played, "saved"), loading = StepOf(played, "loading"), ending = StepOf(played, "ending");
        ASSERT_TRUE(saved > 0 && loading > saved && ending > saved) << play::Joined(played);
        const long steps = loading + (ending - saved);
        // The saved game is in the save area under XDG_DATA_HOME, in the game's own folder.
        EXPECT_GT(play::FileSize(liveHome.path + "/TavelorinGameTest/e2e.sav"), 0);

        EXPECT_EQ(play::FileSize(record), steps * kRecordSize);

        // Played back without input, with a save area of its own, it prints the same.
        play::Player back;
        std::vector<std::string> options = x.options;
        options.insert(options.end(), {"-playback", record});
        ASSERT_TRUE(back.Start(file, options, backHome.path, dir.path));
        EXPECT_EQ(back.Finish(play::kStartSeconds), 0) << back.Output() << back.Errors();
        EXPECT_EQ(play::Joined(back.GameLines(true)), play::Joined(played)) << back.Output();
    }
}

}  // namespace
