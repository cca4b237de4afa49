/*
 * Calls the game built-ins by name in a hand-made room and checks both what they answer and what
 * they do to the instances, the room's lists and the pending room change. Call hands the arguments
 * to the fixture's CallBuiltin, which looks up the routine, runs it with the given self and other,
 * and leaves a result to be read and freed. Instances from Make carry the 16 x 16 block sprite, so
 * one at x covers x to x + 15, and the expected numbers follow from that. Within a test many steps
 * start from the position, lists or room index left by the step before, so their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_GameBuiltins.h"
#include "Files/Run/Run_Commands.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Sprite/Sprite_Main.h"
#include "GameFixture.h"

using namespace gamefix;

namespace {

class GameBuiltins : public GameRoom {
protected:
    // Passes only the registering routine: the base's SetUp runs it before the objects load,
    // because their event code is compiled against that registry.
    GameBuiltins() : GameRoom(InitGameBuiltinFunctions) {}
    double Call(const char* name, std::vector<Arg> args, CInstance* self = nullptr, CInstance* other = nullptr) {
        ScriptValue result{};
        // NAN equals nothing, not even itself, so a call that could not be made also fails the
        // EXPECT_EQ around it.
        if (!CallBuiltin(name, args, self, other, &result)) return NAN;
        double r = result.val;
        ScriptValue_Free(&result);
        return r;
    }
};

TEST_F(GameBuiltins, QueriesFindTheRightInstance) {
    CInstance* a = Make(0, 0, 0, true);      // objA, depth 5
    CInstance* b = Make(100, 0, 1);          // objB (child of objA), depth -5: first in the room
    CInstance* c = Make(300, 0, 0);
    CInstance* gone = Make(0, 0, 0);
    // Set by hand, so the instance still exists but counts as gone. It lies exactly on a, which
    // makes the rows below notice a query that fails to skip it: instance_number of -3 must be 3,
    // not 4.
    gone->marked_for_destruction = 1;
    struct Row {
        const char* name;
        std::vector<Arg> args;
        double expect;
    };
    const double A = a->id, B = b->id, C = c->id;
    // Each row runs with a as self and b as other. Several rows let more than one instance
    // qualify, so the choice is tested: the line at y 8 from -50 to 400 crosses a, b and c, but
    // object 1 leaves only b; from x 90 the nearest is b at 10 pixels, against 90 for a and 210
    // for c.
    const Row rows[] = {
        {"collision_point", {5, 5, -3, 0, 0}, A},
        {"collision_point", {105, 5, 0, 1, 0}, B},  // the family of objA holds objB's instance
        {"collision_point", {105, 5, 1, 0, 0}, B},
        {"collision_point", {50, 50, -3, 0, 0}, kNoone},
        {"collision_rectangle", {90, -5, 110, 5, -3, 0, 0}, B},
        {"collision_circle", {308, 8, 4, 0, 0, 0}, C},
        {"collision_line", {-50, 8, 400, 8, 1, 0, 0}, B},
        {"collision_ellipse", {0, 0, 10, 10, -3, 0, 0}, A},
        {"instance_position", {301, 1, -3}, C},
        {"instance_nearest", {90, 0, 0}, B},
        {"instance_nearest", {20000, 0, -3}, kNoone},  // beyond 10000 pixels
        {"instance_nearest", {0, 0, A}, kNoone},       // an id finds nothing
        {"instance_furthest", {0, 0, 0}, C},
        {"instance_number", {-3}, 3},
        {"instance_number", {0}, 3},
        {"instance_number", {1}, 1},
        {"instance_find", {0, 1}, B},              // family list: in the order they joined
        {"instance_find", {-3, 0}, B},             // active list: depth order
        {"instance_find", {B, 0}, B},
        {"instance_find", {B, 1}, kNoone},
        {"instance_exists", {1}, 1},
        {"instance_exists", {-5}, 0},
        {"instance_exists", {gone->id}, 0},
        {"position_empty", {500, 500}, 1},
        {"position_empty", {1, 1}, 0},
        {"position_meeting", {301, 1, 0}, 1},
        {"distance_to_point", {20, 0}, 5},         // a's box is 0..15
        {"distance_to_point", {5, 5}, 0},
        {"distance_to_object", {1}, 85},           // 100 - 15
        {"distance_to_object", {-1}, 1000000},
        {"place_meeting", {a->x, a->y, -1}, 0},    // never with itself
        {"place_meeting", {95, 0, 1}, 1},
        {"place_free", {95, 0}, 1},                // b is not solid
        {"place_empty", {95, 0}, 0},
    };
    for (const Row& r : rows) {
        std::string desc = r.name;
        for (const Arg& x : r.args) desc += " " + std::to_string(x.real);
        EXPECT_EQ(Call(r.name, r.args, a, b), r.expect) << desc;
    }
    // Here -1 stands for self and -2 for other, so the answers depend on the instances passed in,
    // and a marked other does not exist.
    EXPECT_EQ(Call("instance_exists", {-1}, a), 1);
    EXPECT_EQ(Call("instance_exists", {-2}, a, gone), 0);
    EXPECT_EQ(Call("instance_number", {-2}, a, b), 1);
}

TEST_F(GameBuiltins, CreatingAndChangingInstances) {
    std::string out;
    Console_SetCapture(&out);
    // A text where y is expected is refused with -1; the same answer comes below for object 9, as
    // only objects 0 and 1 are loaded.
    EXPECT_EQ(Call("instance_create", {10, std::string_view("x"), 0}), -1);
    EXPECT_NE(out.find("instance_create( ) error: Illegal type"), std::string::npos);
    EXPECT_EQ(Call("instance_create", {10, 10, 9}), -1);
    EXPECT_NE(out.find("Creating instance for non-existing object: 9"), std::string::npos);
    const double id = Call("instance_create", {10, 20, 1});
    // The capture points at the local string, so it is ended before the first ASSERT that could
    // leave the test early.
    Console_SetCapture(nullptr);
    CInstance* made = Instance_Find(static_cast<int32_t>(id));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->object_index, 1);
    EXPECT_EQ(made->x, 10);
    EXPECT_EQ(made->created, 1);

    // Gives the original a value that a newly created instance would not be expected to have, so
    // the copy's hspeed shows that the state came along.
    made->hspeed = 3;
    const double copyId = Call("instance_copy", {1}, made);
    CInstance* copy = Instance_Find(static_cast<int32_t>(copyId));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, made);
    EXPECT_EQ(copy->hspeed, 3);
    EXPECT_EQ(copy->created, 1);
    EXPECT_EQ(Instance_Find(made->id), made) << "the original keeps its id";

    Call("instance_change", {0, 0}, copy);
    EXPECT_EQ(copy->object_index, 0);
    // Destroying only marks the instance, which is why copy can still be read on the next line.
    // The count then falls to 1, the original alone.
    Call("instance_destroy", {}, copy);
    EXPECT_TRUE(copy->marked_for_destruction);
    EXPECT_EQ(Call("instance_number", {-3}), 1);
}

TEST_F(GameBuiltins, MovingIntoContactAndOut) {
    CInstance* wall = Make(100, 50, 1, true);
    CInstance* self = Make(0, 50, 0);
    // Direction 0 is to the right. The wall covers 100 to 115, so the mover stops at 84, covering
    // 84 to 99, and one pixel more would overlap.
    Call("move_contact", {0}, self);
    EXPECT_FLOAT_EQ(self->x, 84) << "just before the wall";
    EXPECT_FALSE(PlaceFree(self, self->x + 1, self->y));
    // At 95 the mover covers 95 to 110 and starts inside the wall, so the same call now moves it
    // until it is free, at 116, one past the wall's last pixel.
    self->SetPosition(95, 50);
    Call("move_contact", {0}, self);
    EXPECT_FLOAT_EQ(self->x, 116) << "out of the wall to the right";
    Call("move_outside_solid", {180, 0}, self);
    EXPECT_FLOAT_EQ(self->x, 116) << "a free place does not move";
    (void)wall;

    self->SetPosition(17, 23);
    Call("move_snap", {16, 16}, self);
    EXPECT_EQ(self->x, 16);
    EXPECT_EQ(self->y, 16);
    EXPECT_EQ(Call("place_snapped", {16, 16}, self), 1);
    EXPECT_EQ(Call("place_snapped", {5, 0}, self), 0);

    // Direction 90 points up while y grows downwards, hence -4. The exact comparison of hspeed
    // with 0 also rejects a rounding remainder from the cosine.
    Call("motion_set", {90, 4}, self);
    EXPECT_EQ(self->hspeed, 0);
    EXPECT_EQ(self->vspeed, -4);
    // The target is 3 right and 4 down of the snapped position (16, 16), a distance of 5, so speed
    // 10 splits into 6 and 8.
    Call("move_towards_point", {16 + 3, 16 + 4, 10}, self);
    EXPECT_FLOAT_EQ(self->hspeed, 6);
    EXPECT_FLOAT_EQ(self->vspeed, 8);

    self->SetPosition(-20, 500);
    // With margin 10 a wrap shifts by the room size plus twice the margin: x goes from -20 by 660
    // to 640, and y from 500 by -500 to 0.
    Call("move_wrap", {1, 1, 10}, self);
    EXPECT_FLOAT_EQ(self->x, 640 - 20 + 20);
    EXPECT_FLOAT_EQ(self->y, 500 - 480 - 20);

    // Simple bounce off the wall ahead reverses hspeed only.
    self->SetPosition(80, 50);
    // At 80 the mover is still clear of the wall, covering 80 to 95, but a step of 10 would take
    // it to 105 and into the wall at 100.
    self->hspeed = 10;
    self->vspeed = 0;
    Call("move_bounce_solid", {0}, self);
    EXPECT_EQ(self->hspeed, -10);
}

TEST_F(GameBuiltins, ActivationMovesInstancesBetweenTheLists) {
    CInstance* self = Make(0, 0, 0);
    CInstance* child = Make(200, 200, 1);
    CInstance* far = Make(600, 400, 0);
    // The argument 1 spares the calling instance, so only child and far move to the deactivated
    // list.
    Call("instance_deactivate_all", {1}, self);
    EXPECT_EQ(Ids(room->active), (std::vector<int32_t>{self->id}));
    EXPECT_EQ(room->deactivated.count, 2);
    EXPECT_EQ(Instance_Find(child->id), child) << "still found by id";
    Call("instance_activate_object", {0}, self);  // the parent brings its child back
    EXPECT_EQ(room->active.count, 3);
    // The first 1 selects instances inside the region and the second spares self. Self and child
    // are both inside, so child alone goes; far at (600, 400) is outside.
    Call("instance_deactivate_region", {0, 0, 300, 300, 1, 1}, self);
    EXPECT_EQ(Ids(room->deactivated), (std::vector<int32_t>{child->id}));
    Call("instance_activate_region", {0, 0, 300, 300, 0}, self);
    EXPECT_EQ(room->deactivated.count, 1) << "the child is inside, so it stays";
    Call("instance_deactivate_object", {far->id}, self);
    EXPECT_EQ(room->deactivated.count, 2);
    Call("instance_activate_all", {}, self);
    EXPECT_EQ(room->active.count, 3);
    EXPECT_EQ(room->deactivated.count, 0);
}

TEST_F(GameBuiltins, RoomsAndTheGame) {
    ASSERT_GE(Room_Add(), 0);
    ASSERT_GE(Room_Add(), 0);
    // The play order is the reverse of the indexes, so an answer found by adding or subtracting 1
    // from the index would be wrong.
    const int32_t order[] = {1, 0};
    ASSERT_TRUE(Room_SetOrder(order, 2));
    EXPECT_EQ(Call("room_previous", {1}), -1);
    EXPECT_EQ(Call("room_previous", {0}), 1);
    EXPECT_EQ(Call("room_next", {1}), 0);
    EXPECT_EQ(Call("room_next", {0}), -1);
    EXPECT_EQ(Call("room_next", {7}), -1);

    *GameState().current_room_index = 0;
    // The room built-ins only leave a request in room_change_request; no room is changed here, so
    // the index set by hand stays as it is between calls.
    Call("room_restart", {});
    EXPECT_EQ(room_change_request, 0);
    Call("room_goto_previous", {});
    EXPECT_EQ(room_change_request, 1);
    *GameState().current_room_index = 1;
    Call("room_goto_previous", {});
    EXPECT_EQ(room_change_request, kRoomChangeFatal) << "before the first room";
    EXPECT_TRUE(Code_Error_Occurred());
    Call("game_restart", {});
    EXPECT_EQ(room_change_request, kRoomChangeRestart);
    // The request is a global, so it is put back to none once the checks on it are done.
    room_change_request = kRoomChangeNone;
    EXPECT_EQ(Call("transition_exists", {22}), 0);
    EXPECT_EQ(Call("game_save", {3}), -1) << "a name that is no string saves nothing";
    EXPECT_EQ(Call("game_load", {3}), -1);
}

// The registry keeps the family in its own order: the room and game controls in their table,
// then the motion planners.
TEST_F(GameBuiltins, RoomAndGameControlsAreRegisteredInTheFamilysOrder) {
    // Empties the registry the fixture filled, so that the full registration below is counted from
    // index 0.
    Code_Function_Free();
    InitGameFunctions();
    const char* order[] = {"instance_activate_region", "room_goto", "room_goto_previous", "room_goto_next",
                           "room_previous", "room_next", "room_restart", "game_end", "game_restart", "game_load",
                           "game_save", "transition_define", "transition_exists", "sleep", "mp_linear_step"};
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("move_random", &first));
    EXPECT_EQ(first, 0);
    int32_t at = -1;
    ASSERT_TRUE(Code_Function_Find(order[0], &at));
    // The first name fixes the starting index and each later one must be exactly one higher, so a
    // function inserted, dropped or moved within this run fails here, while additions before it do
    // not.
    for (const char* name : order) {
        int32_t index = -1;
        ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
        EXPECT_EQ(index, at++) << name;
    }
}

}  // namespace
