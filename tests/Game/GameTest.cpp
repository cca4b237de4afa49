// Whole games written as script source, packed by the writer and played by the player, with
// their console output compared line by line.
#include "tests/Game/GameSupport.h"

#include "Files/IO/IO_Main.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "writer/ResourceChunks.h"

using game::Ev;
using game::Game;
using game::Play;
using game::PlayBoth;
using game::Played;

namespace {
using Lines = std::vector<std::string>;

class GameTest : public ::testing::Test {
protected:
    game::TempDir dir;
};

}  // namespace

TEST_F(GameTest, InheritanceAndEventInherited) {
    Game g;
    // a <- b <- c: each create event names itself and hands on to its parent.
    int a = g.Object("a", {Ev(0, 0, "show_debug_message(\"create a\")"),
                           Ev(7, 10, "show_debug_message(\"user0 of a\")")});
    int b = g.Object("b", {Ev(0, 0, "show_debug_message(\"create b\"); event_inherited()")}, a);
    int c = g.Object("c", {Ev(0, 0, "show_debug_message(\"create c\"); event_inherited()"),
                           Ev(3, 0, "event_user(0); event_perform(7, 10); game_end()")},
                     b);
    (void)c;
    g.Room("r", {{0, 0, 2, ""}});
    Played p = PlayBoth(g.Write(dir.path));
    EXPECT_EQ(p.rc, 0);
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"create c", "create b", "create a", "user0 of a", "user0 of a"})) << p.trace;
}

TEST_F(GameTest, AlarmsCountDownAndFireOnce) {
    Game g;
    g.Object("clock", {Ev(0, 0, "alarm[0] = 3; alarm[1] = 0; global.n = 0"),
                       Ev(3, 1, "global.n += 1"),
                       Ev(2, 0, "show_debug_message(\"alarm0\"); show_debug_message(global.n); alarm[2] = 1"),
                       Ev(2, 1, "show_debug_message(\"never\")"),
                       Ev(2, 2, "show_debug_message(\"alarm2\"); show_debug_message(global.n); game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
    Played p = PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    // Alarm 2, set to 1 by alarm 0's event, counts down in the same pass over the alarms.
    EXPECT_EQ(p.out, (Lines{"alarm0", "3", "alarm2", "3"})) << p.trace;
}

TEST_F(GameTest, TimeLinesForwardLoopingAndBackward) {
    Game g;
    g.TimeLine("fwd", {{0, "show_debug_message(\"m0\")", -1}, {2, "show_debug_message(\"m2\")", -1}});
    g.TimeLine("back", {{5, "show_debug_message(\"b5\")", -1}, {10, "show_debug_message(\"b10\")", -1}});
    g.Object("looper", {Ev(0, 0, "timeline_index = 0; timeline_running = 1; timeline_loop = 1"),
                        Ev(3, 0, "show_debug_message(timeline_position)")});
    g.Object("rewinder", {Ev(0, 0, "timeline_index = 1; timeline_position = 10; timeline_speed = -1; timeline_running = 1"),
                          Ev(3, 2, "global.t += 1; if (global.t == 6) game_end()")});
    g.Room("r", {{0, 0, 0, ""}, {0, 0, 1, ""}}, "global.t = 0");
    Played p = PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    // Step 1 runs [0, 1) and (9, 10]; the loop wraps once the position passes 2; the backward
    // line reaches 5 when its position goes from 5 to 4 in step 6.
    EXPECT_EQ(p.out, (Lines{"m0", "b10", "1", "2", "m2", "0", "m0", "1", "2", "m2", "b5", "0"})) << p.trace;
}

TEST_F(GameTest, ScriptsWithArgumentsAndRecursion) {
    Game g;
    g.Script("fact", "if (argument0 <= 1) return 1; return argument0 * fact(argument0 - 1);");
    g.Script("show_args",
             "show_debug_message(argument_count); show_debug_message(argument0); show_debug_message(argument1);"
             "show_debug_message(argument2); argument0 = \"changed\"; return argument1 + 1;");
    g.Object("caller", {Ev(0, 0, "show_debug_message(fact(5)); show_debug_message(show_args(\"x\", 7));"
                                 "show_debug_message(argument0); show_debug_message(argument_count); game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
    std::string file = g.Write(dir.path);
    Played p = Play(file);
    EXPECT_TRUE(p.ended);
    // The callee sees two arguments and the rest as 0; the caller's registers come back as
    // they were.
    EXPECT_EQ(p.out, (Lines{"120", "2", "x", "7", "0", "8", "0", "0"})) << p.trace;
    // The tree executor gives argument_count as the VM does.
    Played tree = Play(file, {"-oldexec"});
    EXPECT_TRUE(tree.ended);
    EXPECT_EQ(tree.out, p.out) << tree.trace;
}

TEST_F(GameTest, WithVisitsEveryInstanceOfAnObject) {
    Game g;
    g.Object("counter", {Ev(3, 0, "with (1) show_debug_message(v); game_end()")});
    g.Object("item", {});
    g.Room("r", {{0, 0, 0, ""}, {0, 0, 1, "v = 1"}, {0, 0, 1, "v = 2"}, {0, 0, 1, "v = 3"}});
    std::string file = g.Write(dir.path);
    Played p = Play(file);
    EXPECT_TRUE(p.ended);
    // The VM visits three or more instances from the end of the object's list; the tree
    // executor walks the list from its start.
    EXPECT_EQ(p.out, (Lines{"3", "2", "1"})) << p.trace;
    Played tree = Play(file, {"-oldexec"});
    EXPECT_TRUE(tree.ended);
    EXPECT_EQ(tree.out, (Lines{"1", "2", "3"})) << tree.trace;
}

TEST_F(GameTest, KeyboardEventsFromInjectedInput) {
    Game g;
    g.Object("keys", {Ev(5, 65, "show_debug_message(\"hold A\")"), Ev(9, 65, "show_debug_message(\"press A\")"),
                      Ev(10, 65, "show_debug_message(\"release A\")"), Ev(9, 200, "show_debug_message(\"press 200\")"),
                      Ev(10, 1, "show_debug_message(\"some release\")"),
                      Ev(3, 2, "global.f += 1; if (global.f == 6) game_end()")});
    g.Room("r", {{0, 0, 0, ""}}, "global.f = 0");
    Played p = PlayBoth(g.Write(dir.path), [](int frame) {
        if (frame == 1) IO_OnKeyDown(65);
        if (frame == 3) IO_OnKeyUp(65);
        if (frame == 4) IO_OnKeyDown(200);
    });
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"hold A", "press A", "hold A", "hold A", "release A", "some release", "press 200"})) << p.trace;
}

TEST_F(GameTest, PersistentInstanceTravelsThroughRooms) {
    Game g;
    g.Object("keeper",
             {Ev(0, 0, "show_debug_message(\"create\"); n = 0; alarm[0] = 5"),
              Ev(3, 0, "n += 1; if (n == 3) room_goto_next(); if (n == 6) game_end()"),
              Ev(2, 0, "show_debug_message(\"alarm\"); show_debug_message(room); show_debug_message(n)"),
              Ev(7, 4, "show_debug_message(\"start\"); show_debug_message(room); show_debug_message(n)"),
              Ev(7, 5, "show_debug_message(\"end\"); show_debug_message(room)"),
              Ev(7, 3, "show_debug_message(\"game end\")")},
             -1, true);
    g.Object("local", {Ev(7, 5, "show_debug_message(\"local end\")")});
    g.Room("first", {{0, 0, 0, ""}, {0, 0, 1, ""}});
    g.Room("second", {});
    Played p = PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"create", "start", "0", "0", "end", "0", "local end", "start", "1", "3", "alarm", "1", "4",
                            "end", "1", "game end"}))
        << p.trace;
}

TEST_F(GameTest, CreationOrderFollowsTheOption) {
    for (bool createFirst : {false, true}) {
        Game g;
        g.Object("thing", {Ev(0, 0, "show_debug_message(\"create\"); show_debug_message(k)")});
        g.Object("host", {Ev(7, 2, "show_debug_message(\"game start\")"), Ev(7, 4, "show_debug_message(\"room start\")"),
                          Ev(3, 0, "game_end()")});
        g.Room("r", {{0, 0, 0, "show_debug_message(\"code 1\"); k = 1"}, {0, 0, 0, "show_debug_message(\"code 2\"); k = 2"},
                     {0, 0, 1, ""}},
               "show_debug_message(\"room code\")");
        g.Options().createEventFirst = createFirst;
        Played p = PlayBoth(g.Write(dir.path));
        EXPECT_TRUE(p.ended);
        // Instances are created from the end of the room's list; game start comes after every
        // instance, then the room's code, then room start.
        Lines expected = createFirst ? Lines{"create", "0", "code 2", "create", "0", "code 1"}
                                     : Lines{"code 2", "create", "2", "code 1", "create", "1"};
        for (const char* tail : {"game start", "room code", "room start"}) expected.push_back(tail);
        EXPECT_EQ(p.out, expected) << createFirst << "\n" << p.trace;
    }
}

namespace {
// Test built-ins that change the room under a running dispatch in the harshest ways.
void T_Delete(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0);
    CInstance* inst = Instance_Find(static_cast<int32_t>(args[0].val));
    if (inst && Room_Current()) Room_Current()->RemoveInstance(inst);
}
void T_Create(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    CInstance* inst = Room_Current()->CreateInstance(0, 0, static_cast<int32_t>(args[0].val));
    Event_Perform(inst, inst, 0, 0);
    ScriptValue_SetReal(result, inst->id);
}
void T_Deactivate(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0);
    CInstance* inst = Instance_Find(static_cast<int32_t>(args[0].val));
    if (inst && Room_Current()) {
        inst->deactivated = 1;
        Room_Current()->SyncActivation();
    }
}
void T_Restart(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    ScriptValue_SetReal(result, 0);
    RequestGameRestart();
}
void RegisterTestFunctions() {
    Code_Function_Add("test_restart", T_Restart, 0);
    Code_Function_Add("test_delete", T_Delete, 1);
    Code_Function_Add("test_create", T_Create, 1);
    Code_Function_Add("test_deactivate", T_Deactivate, 1);
}
}  // namespace

TEST_F(GameTest, DispatchSurvivesEventsThatDeleteDeactivateAndCreate) {
    Game g;
    // Instance A removes B outright, parks C among the deactivated and makes a new one; the
    // walk of this very list must skip all three and touch no freed node.
    g.Object("victim", {Ev(3, 0, "show_debug_message(v); if (v == \"A\") { test_delete(100002); test_deactivate(100003);"
                                 " test_create(0) }"),
                        Ev(3, 2, "show_debug_message(\"end step\"); show_debug_message(v)")});
    g.Object("ender", {Ev(3, 2, "game_end()")});
    g.Room("r", {{0, 0, 0, "v = \"A\""}, {0, 0, 0, "v = \"B\""}, {0, 0, 0, "v = \"C\""}, {0, 0, 1, ""}});
    Played p = PlayBoth(g.Write(dir.path), nullptr, RegisterTestFunctions);
    EXPECT_TRUE(p.ended);
    // The new instance misses this step's step event but gets its end step.
    EXPECT_EQ(p.out, (Lines{"A", "end step", "A", "end step", "0"})) << p.trace;
}

TEST_F(GameTest, PersistentRoomKeepsItsInstancesAndCarriedOnesFollow) {
    Game g;
    g.Object("traveler", {Ev(0, 0, "show_debug_message(\"traveler create\")"),
                          Ev(7, 4, "show_debug_message(\"traveler start\"); show_debug_message(room)")},
             -1, true);
    g.Object("resident", {Ev(0, 0, "show_debug_message(\"resident create\"); visits = 0"),
                          Ev(7, 4, "visits += 1; show_debug_message(\"resident start\"); show_debug_message(visits);"
                                   "if (visits == 1) room_goto(1) else game_end()")});
    g.Object("bouncer", {Ev(3, 0, "room_goto(0)")});
    g.Room("kept", {{0, 0, 0, ""}, {0, 0, 1, ""}}, "", true);
    g.Room("passage", {{0, 0, 2, ""}});
    Played p = PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    // Coming back, the resident is as it was left and is not created again; the traveler keeps
    // being the one carried copy.
    EXPECT_EQ(p.out, (Lines{"resident create", "traveler create", "traveler start", "0", "resident start", "1",
                            "traveler start", "1", "resident start", "2"}))
        << p.trace;
}

TEST_F(GameTest, RestartEndsTheGameAndStartsItAgainFromTheFirstRoom) {
    Game g;
    g.Object("player", {Ev(0, 0, "show_debug_message(\"create\")"), Ev(7, 2, "show_debug_message(\"game start\")"),
                        Ev(7, 3, "show_debug_message(\"game end\")"),
                        Ev(3, 0, "global.r += 1; show_debug_message(room); if (global.r == 1) room_goto(1) else if (global.r == 2) test_restart() else game_end()")},
             -1, true);
    g.Room("first", {{0, 0, 0, ""}});
    g.Room("second", {});
    Played p = PlayBoth(g.Write(dir.path), nullptr, RegisterTestFunctions);
    EXPECT_TRUE(p.ended);
    // Globals are not reloaded; the persistent player is built again from the first room.
    EXPECT_EQ(p.out, (Lines{"create", "game start", "0", "1", "game end", "create", "game start", "0", "game end"}))
        << p.trace;
}

TEST_F(GameTest, CollisionsMouseHitsAndBoundariesUseTheSpriteBox) {
    Game g;
    tavw::SpriteInfo box;
    box.name = "box";
    box.width = box.height = 16;
    box.right = box.bottom = 15;
    box.precise = false;
    tavw::PageItem frame;
    frame.width = frame.height = frame.cropWidth = frame.cropHeight = frame.fullWidth = frame.fullHeight = 16;
    box.frames = {g.w.Section<tavw::TexturePageItemsSection>().Add(frame)};
    g.w.Section<tavw::SpriteSection>().sprites.push_back(box);
    tavw::ObjectDesc a;
    a.name = "a";
    a.sprite = 0;
    a.events = {Ev(4, 1, "show_debug_message(\"a hits b\")"), Ev(6, 4, "show_debug_message(\"a clicked\")"),
                Ev(7, 1, "show_debug_message(\"a at the edge\")")};
    g.w.Section<tavw::ObjectSection>().Add(a);
    tavw::ObjectDesc b;
    b.name = "b";
    b.sprite = 0;
    b.events = {Ev(3, 2, "global.n += 1; if (global.n == 2) game_end()"), Ev(6, 4, "show_debug_message(\"b clicked\")")};
    g.w.Section<tavw::ObjectSection>().Add(b);
    // a pokes out of the room's left edge and overlaps b; the click lands on b only.
    g.Room("r", {{-4, 100, 0, ""}, {8, 104, 1, ""}}, "global.n = 0");
    Played p = PlayBoth(g.Write(dir.path), [](int frame) {
        if (frame == 1) {
            IO_SetPendingPointer(20, 110);
            IO_OnMouseDown(1, 20, 110);
        }
    });
    EXPECT_TRUE(p.ended);
    // The mouse stage comes before the boundary and collision stages of the same step.
    EXPECT_EQ(p.out, (Lines{"a at the edge", "a hits b", "b clicked", "a at the edge", "a hits b"})) << p.trace;
}

TEST_F(GameTest, RoomIsDrawnOnEntryAndAfterEveryStepThatDoesNotChangeRoom) {
    Game g;
    g.Object("painter", {Ev(8, 0, "show_debug_message(\"draw\")"), Ev(3, 0, "show_debug_message(\"step\")"),
                         Ev(3, 2, "global.n += 1; if (global.n == 2) game_end()")});
    g.Room("r", {{0, 0, 0, ""}}, "global.n = 0");
    Played p = PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    // The step that ends the game draws nothing.
    EXPECT_EQ(p.out, (Lines{"draw", "step", "draw", "step"})) << p.trace;
}
