// Loading a game: refused files, "/options.ini", the debug-information file, and the mends
// around time lines, script calls and pending room changes, played end to end.
#include "tests/Game/GameSupport.h"

#include <algorithm>
#include <cstring>

#include "Files/Code/Code_Code.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "writer/Description.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

using game::Ev;
using game::Game;
using game::Play;
using game::Played;

namespace {
using Lines = std::vector<std::string>;

class LoadTest : public ::testing::Test {
protected:
    game::TempDir dir;
};

// The unnamed stream is closed at the end of the statement, so the text is on disk before a game
// that reads it is started.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A refusal's reason, or how to make it from the writer that built the file where it names a
// place in the file.
struct Why {
    // Both constructors are implicit so that a table row can give plain text or a callable. This
    // one captures the pointer, not a copy of the text, so it must be given a string that outlives
    // the table, such as a literal.
    Why(const char* text) : of([text](const tavw::GameWriter&) { return std::string(text); }) {}
    template <typename F>
    Why(F f) : of(f) {}
    std::function<std::string(const tavw::GameWriter&)> of;
};
// Gives the place of the chunk's header, which is the four-byte tag and four-byte length before
// its data: data at 108 gives "100". The refusal messages count from there.
std::string HeaderAt(const tavw::GameWriter& w, const char* tag) { return std::to_string(w.ChunkDataOffset(tag) - 8); }
// A chunk whose reader refused it.
Why Damaged(const char* tag) {
    // The offset is looked up when the message is compared, because the table of cases is made
    // before any of its files has been laid out.
    return [tag](const tavw::GameWriter& w) { return std::string("the ") + tag + " chunk at offset " + HeaderAt(w, tag) + " is damaged"; };
}

// A game that ends in its first step.
void Ending(Game& g) {
    // The "ran" line is the sign that the game really started. A refused file must leave the
    // output empty, and a loaded one must show this line.
    g.Object("ender", {Ev(3, 0, "show_debug_message(\"ran\"); game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
}
}  // namespace

TEST_F(LoadTest, BadFilesEndWithAMessageAndAFailingExit) {
    struct Case {
        const char* what;
        std::function<void(Game&)> build;
        Why why;  // the reason named with the file
        // Bytes the writer would not write, changed in the file it built.
        std::function<void(std::vector<uint8_t>&, const tavw::GameWriter&)> patch = nullptr;
    };
    // A time line at steps 5 and 10 whose second step becomes the one given.
    const auto secondMomentAt = [](int32_t step) {
        // The step is captured by value because the returned patch runs long after this call has
        // ended.
        return [step](std::vector<uint8_t>& bytes, const tavw::GameWriter& w) {
            uint32_t record;
            // The word after the chunk's count is the place of the first time line record, counted
            // from the start of the file, so it indexes the bytes directly. With a record at 200,
            // the second step is overwritten at 216.
            std::memcpy(&record, bytes.data() + w.ChunkDataOffset("TMLN") + 4, 4);
            std::memcpy(bytes.data() + record + 16, &step, 4);  // name, count, step 0, event 0, step 1
        };
    };
    // Shared by the two cases about moments. Patching the 10 to 3 puts the second moment before
    // the first, and patching it to 5 makes the two equal, which gets a message of its own.
    const auto timeLined = [](Game& g) {
        Ending(g);
        g.TimeLine("tl_spawn", {{5, "x = 1"}, {10, "x = 2"}});
    };
    // The first row must stay first: after the loop it is built again to look at the chunks around
    // the unknown tag.
    const Case cases[] = {
        {"unknown chunk between known ones",
         [](Game& g) {
             Ending(g);
             g.w.AddRawChunk("ZZZZ", {1, 2, 3, 4});
             // The unknown chunk goes between OBJT and ROOM so that the trace can show a known
             // chunk being read on each side of it.
             g.w.SetChunkOrder({"GEN8", "OBJT", "ZZZZ", "ROOM", "STRG"});
         },
         [](const tavw::GameWriter& w) { return "unknown chunk ZZZZ at offset " + HeaderAt(w, "ZZZZ"); }},
        {"moments out of order", timeLined, "time line tl_spawn has its moment at step 3 after the one at step 5",
         secondMomentAt(3)},
        {"two moments at one step", timeLined, "time line tl_spawn has two moments at step 5", secondMomentAt(5)},
        {"no room to start in",
         [](Game& g) { g.Object("lonely", {}); }, "the game has no room to start in"},
        {"rooms and an empty room order",
         [](Game& g) {
             Ending(g);
             // The room itself stays in the file and just the order is emptied, which must give a
             // different reason from a game that has no rooms at all.
             g.w.General().roomOrder.clear();
         },
         "the room order is empty: no room to start in"},
        {"room order naming a missing room",
         [](Game& g) {
             Ending(g);
             // Room 0 is the one room that Ending adds, so the first entry is valid and the
             // refusal has to come from the second.
             g.w.General().roomOrder = {0, 7};
         },
         "the room order names room 7, which the game does not have"},
        {"options with more constants than the chunk holds",
         [](Game& g) {
             Ending(g);
             g.Options().constants = {{"VersionMajor", "2"}};
             // One constant is written but the count claims 1000, so a reader that trusts the
             // count would run past the end of the chunk.
             g.Options().constantCountOverride = 1000;
         },
         Damaged("OPTN")},
        {"options failing while the pages decode and go up to the device",
         [](Game& g) {
             Ending(g);
             g.Options().constants = {{"VersionMajor", "2"}};
             g.Options().constantCountOverride = 1000;
             // Ten pages give the decoding enough work to be under way when the options are
             // refused. Each page has its own flat colour: page 0 is 0xFF000000 and page 9 is
             // 0xFFBDBDBD, with no carry into the top byte.
             for (uint32_t p = 0; p < 10; ++p) {
                 std::vector<uint32_t> px(256 * 256, 0xFF000000u | p * 0x151515u);
                 g.w.Section<tavw::TexturePagesSection>().pages.push_back(tavw::MakePng(256, 256, px.data()));
             }
         },
         Damaged("OPTN")},
        {"path whose point count runs past its chunk",
         [](Game& g) {
             Ending(g);
             tavw::PathInfo path;
             path.points = {{0, 0, 100}};
             // The count word says two points while one is written, so the second would lie beyond
             // the path's data.
             path.pointCountWord = 2;
             g.w.Section<tavw::PathSection>().paths.push_back(path);
         },
         Damaged("PATH")},
    };
    for (const Case& c : cases) {
        Game g;
        c.build(g);
        std::string file = g.Write(dir.path);
        if (c.patch) {
            // The file is built again in memory, changed there and written over the one from
            // Write. The path stays the same, so the expected message can name it either way.
            std::vector<uint8_t> bytes;
            std::string error;
            ASSERT_TRUE(g.w.Build(&bytes, &error)) << error;
            c.patch(bytes, g.w);
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        }
        Played p = Play(file);
        // The reason is worked out here, after the build, since some reasons contain offsets taken
        // from the finished layout.
        const std::string message = "Failed to load the game \"" + file + "\": " + c.why.of(g.w);
        EXPECT_NE(p.rc, 0) << c.what;
        // Comparing the whole list also proves that the player sees exactly one dialog, with no
        // second error following the first.
        EXPECT_EQ(p.shown, (Lines{message})) << c.what << "\n" << p.trace;
        EXPECT_NE(p.trace.find("\n" + message + "\n"), std::string::npos) << c.what << "\n" << p.trace;
        // Run_Start missing from the trace shows that the load was given up before the game began
        // to run.
        EXPECT_EQ(p.trace.find("Run_Start"), std::string::npos) << c.what;
        EXPECT_TRUE(p.out.empty()) << c.what;
    }
    // Both chunks around the unknown tag are still read.
    Game g;
    cases[0].build(g);
    Played p = Play(g.Write(dir.path));
    size_t unknown = p.trace.find("unknown Chunk ZZZZ:");
    ASSERT_NE(unknown, std::string::npos) << p.trace;
    // Searching backwards from the unknown tag for OBJT and forwards for ROOM checks the order as
    // well as the presence of both.
    EXPECT_NE(p.trace.rfind("Process Chunk: OBJT", unknown), std::string::npos);
    EXPECT_NE(p.trace.find("Process Chunk: ROOM", unknown), std::string::npos);
}

// Compiled code cannot run on the tree executor: with -oldexec each piece of it fails when it
// runs, with the error the tree executor gives code that holds no program, and the game goes on
// without it.
TEST_F(LoadTest, CompiledCodeFailsOnTheTreeExecutor) {
    Game g;
    tavw::DescriptionParser parser;
    std::string error;
    // The description is parsed straight into the game's writer, so its script code reaches the
    // file as compiled code and not as source text.
    ASSERT_TRUE(parser.Parse("[general]\nroom_order = r\n[script-code step]\nshow_debug_message(\"stepped\")\n"
                             "game_end()\n[object o]\nevent = 3 0 step\n[room r]\ninstance = 0 0 o 100001\n",
                             "compiled.txt", g.w, &error))
        << error;
    const std::string file = g.Write(dir.path);
    // The run on the VM is the control: it shows that the same file is sound, so the errors
    // further down come from the choice of executor.
    Played vm = Play(file);
    EXPECT_EQ(vm.out, Lines{"stepped"}) << vm.trace;
    EXPECT_TRUE(vm.ended);
    // Static because the lambdas below capture nothing and could not reach a local. It is cleared
    // since a static keeps its contents if the test is repeated in one process.
    static Lines errors;
    errors.clear();
    Played tree = Play(file, {"-oldexec"}, nullptr, 5, [] {
        // Each error is ignored, as someone who plays on would.
        Dialogs_SetResponder([](const DialogRequest& q) {
            errors.push_back(q.text);
            return 1;
        });
    });
    // The call to game_end is in the code that fails, so the game cannot end itself and the run
    // stops at the limit given to Play.
    EXPECT_FALSE(tree.ended);
    EXPECT_EQ(tree.trace.find("stepped"), std::string::npos);
    ASSERT_GE(errors.size(), 4u) << tree.trace;  // one for each step played
    for (const std::string& e : errors) EXPECT_NE(e.find("This is not a program."), std::string::npos) << e;
}

// Events no dispatcher reaches (numbers past the slots, a collision with an object the file
// lacks) do not stop the load; the game plays and event_perform still finds them.
TEST_F(LoadTest, EventsNoDispatcherReachesStillLoadAndPlay) {
    Game g;
    // The game has one object, so 9 names none, and 300 and 2147483000 are far beyond the ordinary
    // event numbers. Each event_perform runs its event at once, which fixes the order of the three
    // lines expected.
    g.Object("far", {Ev(0, 0, "event_perform(ev_other, 300); event_perform(ev_keyboard, 2147483000); "
                              "event_perform(ev_collision, 9); game_end()"),
                     Ev(7, 300, "show_debug_message(\"other 300\")"),
                     Ev(5, 2147483000, "show_debug_message(\"keyboard 2147483000\")"),
                     Ev(4, 9, "show_debug_message(\"collision with object 9\")")});
    g.Room("r", {{0, 0, 0, ""}});
    Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_EQ(p.rc, 0) << p.trace;
    EXPECT_TRUE(p.shown.empty());
    EXPECT_EQ(p.out, (Lines{"other 300", "keyboard 2147483000", "collision with object 9"})) << p.trace;
}

TEST_F(LoadTest, OptionsChunkAndIniFileSettings) {
    Game g;
    Ending(g);
    g.Options().constants = {{"VersionMajor", "3"}, {"Greeting", "\"hi\""}};
    std::string file = g.Write(dir.path);
    // The settings file lies in the game's own folder, which is where the loader looks for it.
    WriteText(dir.path + "/options.ini", "[DEFAULT]\nDebug=0\nTrace=1\n");
    Played p = Play(file, {"-debug"});
    EXPECT_EQ(p.rc, 0) << p.trace;
    // Debug=0 in the file turns off the command line's -debug; Trace=1 turns the VM's call
    // traces on.
    EXPECT_EQ(p.out, (Lines{"script = Object.ender.Step.0", "func call = show_debug_message", "ran", "func call = game_end"}));
    // The flags are globals that keep their values after Play returns, so they can be checked
    // directly here.
    EXPECT_EQ(debug_flag, 0);
    EXPECT_EQ(trace_flag, 1);
    // Left at 1, the flag would add call traces to the output of later tests in the same process.
    trace_flag = 0;
    EXPECT_NE(p.trace.find("Checking if INIFile " + dir.path + "/options.ini Exists\n"), std::string::npos);
    EXPECT_EQ(p.trace.find("!!!!No INI File"), std::string::npos);
    trace_flag = 0;
}

TEST_F(LoadTest, DebugFileGivesSourceAndPairsOfCodeEntries) {
    // Builds a game with no objects, whose room creation code is code entry 0 and ends the game.
    // The folder and the name are separate because the last case needs a dot in the folder and
    // none in the name.
    auto build = [](const std::string& folder, const std::string& name) {
        tavw::GameWriter w;
        tavw::Asm end;
        // The call leaves its result on the stack, so it is popped before the exit.
        end.Call("game_end", 0).Popz(Bc::kVar).Exit();
        w.AddCode("room_code", end);
        tavw::RoomDesc r;
        r.name = "r";
        r.codeEntry = 0;
        w.Section<tavw::RoomSection>().Add(r);
        w.General().roomOrder = {0};
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(w.Build(&bytes, &error)) << error;
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return folder + "/" + name;
    };
    std::vector<tavw::DebugEntryDesc> entries(1);
    // Two pairs of two four-byte words make the 16 bytes expected below.
    entries[0].pairs = {{0, 0}, {8, 3}};
    entries[0].source = "game_end()";
    std::vector<uint8_t> debug;
    std::string error;
    ASSERT_TRUE(tavw::WriteDebugFile(entries, &debug, &error)) << error;
    auto writeDebug = [&](const std::string& path) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(debug.data()), static_cast<std::streamsize>(debug.size()));
    };

    struct Seen {
        std::string source;
        // Starting at -1 keeps "the callback did not run" apart from 0, which means that the entry
        // has no pairs.
        int32_t pairBytes = -1;
    };
    // The callback holds a pointer to the result, so the Seen passed in must outlive the call to
    // Play.
    auto look = [](Seen* seen) {
        return [seen](int frame) {
            // One look is enough, and it has to be at the first frame because the room's code ends
            // the game at once.
            if (frame != 0) return;
            // The object made here belongs to the caller, hence the delete once its source and
            // pairs have been copied out.
            CCode* code = CCode::FromIndex(0, false);
            seen->source = code->Source();
            seen->pairBytes = code->DebugPairs() ? code->DebugPairs()->size : 0;
            delete code;
        };
    };

    std::string file = build(dir.path, "game.win");
    writeDebug(dir.path + "/game.zndebug");
    Seen seen;
    Played p = Play(file, {}, look(&seen));
    EXPECT_EQ(p.rc, 0) << p.trace;
    EXPECT_EQ(seen.source, "game_end()");
    EXPECT_EQ(seen.pairBytes, 16);

    // Pairs that claim more than their chunk holds are dropped; the source still arrives.
    std::vector<uint8_t> good = debug;
    // Walks the chunks after the eight-byte outer header, stepping over tag, length and data each
    // time. In DBGI, the word at 12 follows the tag, the length and a count, and gives the place
    // of the first entry's record, whose leading word is replaced by a size far larger than the
    // file.
    for (size_t at = 8; at + 8 <= debug.size();) {
        uint32_t len;
        std::memcpy(&len, debug.data() + at + 4, 4);
        if (std::memcmp(debug.data() + at, "DBGI", 4) == 0) {
            uint32_t rec;
            std::memcpy(&rec, debug.data() + at + 12, 4);
            uint32_t huge = 0x00FFFFFFu;
            std::memcpy(debug.data() + rec, &huge, 4);
        }
        at += 8 + len;
    }
    writeDebug(dir.path + "/game.zndebug");
    Seen hostile;
    p = Play(file, {}, look(&hostile));
    EXPECT_EQ(p.rc, 0) << p.trace;
    // The source must survive the dropped pairs, so one bad part of an entry does not cost the
    // rest of it.
    EXPECT_EQ(hostile.source, "game_end()");
    EXPECT_EQ(hostile.pairBytes, 0);
    // The intact bytes are put back so that the last case depends on where the file is and not on
    // what it holds.
    debug = good;

    // Only the file's own extension is replaced: a dot in a folder name is not one.
    std::string bare = build(dir.path + "/v1.2", "game");
    // Cutting the path at its last dot would turn v1.2/game into v1 and find this file. The empty
    // source below shows that it was not picked up.
    writeDebug(dir.path + "/v1.zndebug");
    Seen none;
    p = Play(bare, {}, look(&none));
    EXPECT_EQ(p.rc, 0) << p.trace;
    EXPECT_EQ(none.source, "");
    EXPECT_EQ(none.pairBytes, 0);
}

namespace {
// Lets a game's own code delete a time line by index while one of its moments is still running.
void T_TimeLineDelete(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, TimeLine_Delete(static_cast<int32_t>(args[0].val)));
}
// Runs script args[0] with twenty arguments args[1], args[1] + 1, ...
void T_Exec(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args) {
    // Twenty is deliberately more than the sixteen arguments a script receives. Values count up
    // from args[1], so the number that comes back tells which argument arrived.
    ScriptValue many[20] = {};
    for (int i = 0; i < 20; ++i) ScriptValue_SetReal(&many[i], args[1].val + i);
    if (!Script_Execute(static_cast<int32_t>(args[0].val), self, other, 20, result, many))
        ScriptValue_SetString(result, "failed");
}
// These are the names that the test games call, with the number of arguments each takes. Play is
// handed this function so that they exist for the run.
void RegisterTestFunctions() {
    Code_Function_Add("test_timeline_delete", T_TimeLineDelete, 1);
    Code_Function_Add("test_exec", T_Exec, 2);
}
}  // namespace

TEST_F(LoadTest, TimeLineMomentThatDeletesItsOwnTimeLine) {
    Game g;
    // Deleting index 0 from the second moment removes the time line while its third moment is
    // still due in the same step.
    g.TimeLine("doomed", {{0, "show_debug_message(\"m0\")", -1},
                          {1, "show_debug_message(\"m1\"); test_timeline_delete(0)", -1},
                          {2, "show_debug_message(\"m2\")", -1}});
    // With speed 5 the first step goes from 0 to 5 and so covers all three moments: m0 and m1 run,
    // m2 does not. The position still reads 5 in that step and also in the next, as there is no
    // time line left to move along.
    g.Object("runner", {Ev(0, 0, "timeline_index = 0; timeline_speed = 5; timeline_running = 1"),
                        Ev(3, 0, "show_debug_message(timeline_position); global.s += 1; if (global.s == 2) game_end()")});
    g.Room("r", {{0, 0, 0, ""}}, "global.s = 0");
    Played p = Play(g.Write(dir.path), {}, nullptr, 200, RegisterTestFunctions);
    EXPECT_TRUE(p.ended);
    // The range stops where the time line went; later steps skip the missing time line.
    EXPECT_EQ(p.out, (Lines{"m0", "m1", "5", "5"})) << p.trace;
}

TEST_F(LoadTest, ScriptCallsClampArgumentsAndLimitDepth) {
    Game g;
    // Argument15 is the sixteenth argument, the last to arrive. Counting from 100 it holds 115.
    g.Script("wide", "return argument15;");
    // The 1 is this script's own index, so it has to be the second script added. With no stopping
    // condition, it is the depth limit that ends the recursion.
    g.Script("deep", "return test_exec(1, argument0 + 1);");
    g.Object("caller", {Ev(0, 0, "show_debug_message(test_exec(0, 100)); show_debug_message(test_exec(1, 0)); game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
    g.Options().showErrors = false;
    Played p = Play(g.Write(dir.path), {}, nullptr, 200, RegisterTestFunctions);
    EXPECT_TRUE(p.ended);
    // Sixteen of the twenty arguments arrive; the endless recursion is stopped with an error and
    // every level reports its failure upwards.
    ASSERT_GE(p.out.size(), 2u) << p.trace;
    EXPECT_EQ(p.out.front(), "115");
    EXPECT_EQ(p.out.back(), "failed");
    EXPECT_NE(p.trace.find("Script recursion is too deep in deep"), std::string::npos) << p.trace;
}

TEST_F(LoadTest, RoomChangeInBeginStepStopsTheRestOfTheStep) {
    Game g;
    // The alarm set to 1 and the End Step event are both due in the step where Begin Step asks for
    // the new room. Neither may run, but Room End still must.
    g.Object("leaver", {Ev(0, 0, "alarm[0] = 1"), Ev(3, 1, "room_goto(1)"), Ev(2, 0, "show_debug_message(\"alarm\")"),
                        Ev(3, 2, "show_debug_message(\"end step\")"), Ev(7, 5, "show_debug_message(\"room end\")")});
    g.Object("arrival", {Ev(7, 4, "show_debug_message(\"arrived\"); game_end()")});
    g.Room("first", {{0, 0, 0, ""}});
    // Index 1 is "arrival", whose Room Start event ends the game, so reaching the end proves that
    // the change was carried out.
    g.Room("second", {{0, 0, 1, ""}});
    Played p = Play(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"room end", "arrived"})) << p.trace;
}

TEST_F(LoadTest, LongPathsAreNeverCut) {
    std::string deep = dir.path;
    // Twelve folders of 200 letters and a slash add 2412 characters, while each single name stays
    // within the usual limit of 255.
    for (int i = 0; i < 12; ++i) deep += "/" + std::string(200, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    ASSERT_GT(deep.size(), 2400u);
    Game g;
    Ending(g);
    std::string file = g.Write(deep);
    Played p = Play(file);
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.out, (Lines{"ran"}));
    // Both lines must hold the path in full, so a buffer that cut it short would show up here even
    // if the game loaded.
    EXPECT_NE(p.trace.find("Checking if INIFile " + deep + "/options.ini Exists\n"), std::string::npos);
    EXPECT_NE(p.trace.find("!!!!No INI File " + deep + "/options.ini\n"), std::string::npos);
}

TEST_F(LoadTest, GoingToAMissingRoomIsFatal) {
    Game g;
    // Room End is there to give the step something to print besides "step". Just the first line of
    // output is checked, and the error itself is looked for in the trace.
    g.Object("lost", {Ev(3, 0, "show_debug_message(\"step\"); room_goto(5)"), Ev(7, 5, "show_debug_message(\"room end\")")});
    g.Room("r", {{0, 0, 0, ""}});
    g.Options().showErrors = false;
    Played p = Play(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    ASSERT_FALSE(p.out.empty());
    EXPECT_EQ(p.out.front(), "step");
    EXPECT_NE(p.trace.find("Unexisting room number: 5"), std::string::npos) << p.trace;
}

TEST_F(LoadTest, OptionsChunkMakesUnsetVariablesAnError) {
    // Reading a variable that was never written reads 0, unless the options chunk makes it an
    // error: on the VM that error is fatal and the game stops (the process end is held back).
    for (bool unsetIsError : {false, true}) {
        Game g;
        g.Object("reader", {Ev(0, 0, "show_debug_message(never_written); show_debug_message(\"after\")"),
                            Ev(3, 0, "show_debug_message(\"step\"); game_end()")});
        g.Room("r", {{0, 0, 0, ""}});
        g.Options().unsetIsError = unsetIsError;
        g.Options().showErrors = false;
        int terminations = 0;
        // The hook's lambda captures nothing, so it reaches the count through a static pointer.
        // The pointer is set again on each pass because the static is initialised once while the
        // count is a new variable each time.
        static int* counter = nullptr;
        counter = &terminations;
        // The replacement counts the request and returns, so the test process survives an error
        // that would otherwise end it.
        Played p = Play(g.Write(dir.path), {}, nullptr, 200, [] { VM_Hooks().terminate = [](int) { ++*counter; }; });
        // The hook is cleared before the count it writes to goes out of scope.
        VM_Hooks().terminate = nullptr;
        EXPECT_TRUE(p.ended);
        if (unsetIsError) {
            EXPECT_EQ(terminations, 1);
            EXPECT_NE(p.trace.find("Variable Get never_written"), std::string::npos) << p.trace;
            // No "step" line shows that the game stopped at the error in the Create event and did
            // not go on to its first step.
            EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "step"), 0);
        } else {
            EXPECT_EQ(terminations, 0);
            EXPECT_EQ(p.out, (Lines{"0", "after", "step"})) << p.trace;
        }
    }
}
