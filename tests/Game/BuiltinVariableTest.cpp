/*
 * Checks the engine's built-in variables by writing and reading them through their table slots and
 * comparing the results with the instance, room and game state behind them. The fixture registers
 * the table and creates one room holding one instance, and its helpers turn a name into a slot
 * before they call Variable_SetValue or Variable_GetValue. The tests pin slot numbers, refused
 * writes, number conversions, side effects such as events or reordering by depth, and what an
 * element out of range means. Some state is global, so several tests put it back themselves before
 * they end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Event.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "GameFixture.h"

using namespace gamefix;

namespace {

class BuiltinVariables : public Game {
protected:
    void SetUp() override {
        Game::SetUp();
        // The table is emptied before it is filled because slots follow the order of registration;
        // entries left from earlier would shift the numbers the slot test pins.
        Variable_BuiltIn_Clear();
        Variable_BuiltIns_RegisterAll();
        room = MakeRoom(0, true);
        // Position (100, 50) is what the bounding box figures below are worked from.
        self = room->CreateInstance(100, 50, 0);
    }
    void TearDown() override {
        Variable_BuiltIn_Clear();
        Game::TearDown();
    }
    // A missing name is recorded as a failure but does not stop the test, so the caller still
    // receives the negative slot.
    int32_t Slot(const char* name) {
        int32_t s = Variable_BuiltIn_Find(name);
        EXPECT_GE(s, 0) << name;
        return s;
    }
    // Returns the engine's verdict instead of asserting it, so a test can expect a refusal. A null
    // `on` means the fixture's own instance.
    bool Set(const char* name, double v, int32_t index = 0, CInstance* on = nullptr) {
        ScriptValue sv{};
        ScriptValue_SetReal(&sv, v);
        bool ok = Variable_SetValue(on ? on : self, Slot(name), index, &sv);
        ScriptValue_Free(&sv);
        return ok;
    }
    bool SetText(const char* name, const char* text) {
        ScriptValue sv{};
        ScriptValue_SetString(&sv, text);
        bool ok = Variable_SetValue(self, Slot(name), 0, &sv);
        ScriptValue_Free(&sv);
        return ok;
    }
    // Reads the numeric field directly, so it suits number variables only; texts go through
    // GetText. The value starts zeroed, and a failed read is recorded without ending the test.
    double Get(const char* name, int32_t index = 0, CInstance* on = nullptr) {
        ScriptValue sv{};
        EXPECT_TRUE(Variable_GetValue(on ? on : self, Slot(name), index, &sv)) << name;
        double v = sv.val;
        ScriptValue_Free(&sv);
        return v;
    }
    std::string GetText(const char* name) {
        ScriptValue sv{};
        EXPECT_TRUE(Variable_GetValue(self, Slot(name), 0, &sv)) << name;
        EXPECT_TRUE(ScriptValue_IsString(&sv)) << name;
        // Copied into a std::string before the value is freed, since the text belongs to the
        // value.
        std::string t = ScriptValue_Text(&sv);
        ScriptValue_Free(&sv);
        return t;
    }
    CRoom* room = nullptr;
    CInstance* self = nullptr;
};

TEST_F(BuiltinVariables, SlotsFollowTheTableOrder) {
    struct Row {
        int32_t slot;
        const char* name;
    };
    const Row rows[] = {{0, "x"},           {13, "object_index"},      {15, "alarm"},          {18, "persistent"},
                        {19, "depth"},      {46, "timeline_index"},    {50, "timeline_loop"},  {51, "async_load"},
                        {52, "phy_rotation"},      {58, "phy_speed_x"},     {70, "phy_collision_points"},
                        {75, "display_aa"},        {76, "delta_time"},      {77, "webgl_enabled"},
                        {78, "argument_relative"}, {79, "argument"},        {80, "argument0"},      {95, "argument15"},
                        {96, "argument_count"},    {98, "room"},            {125, "background_width"}, {136, "view_current"},
                        {153, "mouse_x"},   {168, "fps"},              {183, "error_last"},    {184, "os_type"},
                        {189, "browser_height"}};
    for (const Row& r : rows) EXPECT_STREQ(Variable_BuiltIn_Name(r.slot), r.name) << r.slot;
    // Slots 0 to 77 give the first 78 entries and slots 78 to 189 the other 112, so browser_height
    // at 189 is the last one.
    EXPECT_EQ(Variable_BuiltIn_Count(), 78 + 112);
}

TEST_F(BuiltinVariables, ReadOnlyEntriesRefuseWrites) {
    for (const char* name : {"object_index", "id", "bbox_left", "image_number", "sprite_width", "path_index", "async_load",
                             "argument_count", "debug_mode", "room_first", "fps", "instance_count", "room_width",
                             "game_id", "event_type", "os_browser", "background_width", "view_current", "mouse_x"}) {
        // Read first so that the test proves both halves of a refusal: the call returns false and
        // the old value survives.
        const double before = Get(name);
        EXPECT_FALSE(Set(name, 77)) << name;
        EXPECT_EQ(Get(name), before) << name;
    }
}

struct RoundTrip {
    const char* name;
    double written;
    double read;
};

// Halves are chosen to tell rounding rules apart: 2.5 gives 2 where rounding up would give 3, and
// -1.5 gives -2 where cutting off would give -1. Likewise -1 separates the two kinds of truth
// value: visible becomes 1, timeline_running 0.
TEST_F(BuiltinVariables, InstanceWritesFollowTheirConversions) {
    const RoundTrip rows[] = {
        {"xprevious", 1.1, static_cast<float>(1.1)},  // float
        {"image_blend", 2.5, 2},                       // int: narrowed, then ties to even
        {"image_blend", 3.5, 4},
        {"path_endaction", -1.5, -2},
        {"solid", 0.4, 0},                             // flag: rounded, then nonzero
        {"solid", 0.6, 1},
        {"visible", -1, 1},
        {"timeline_running", -1, 0},                   // bool: above 0.5 only
        {"timeline_loop", 1, 1},
        {"timeline_index", 12345, 12345},              // stored unchecked
        {"path_position", 1.5, 1},                     // clamped
        {"path_positionprevious", -3, 0},
        {"gravity_direction", 45, 45},
        {"image_alpha", 0.25, 0.25},
    };
    for (const RoundTrip& r : rows) {
        EXPECT_TRUE(Set(r.name, r.written)) << r.name;
        EXPECT_DOUBLE_EQ(Get(r.name), r.read) << r.name << " <- " << r.written;
    }
}

// Setting hspeed or vspeed recomputes speed and direction, and the reverse. Angles run
// counterclockwise while y grows downward, so a vspeed of 3 is direction 270, and speed 4 at
// direction 90 is a vspeed of -4.
TEST_F(BuiltinVariables, MotionVariablesKeepBothVelocityForms) {
    Set("hspeed", 0);
    Set("vspeed", 3);
    EXPECT_EQ(Get("direction"), 270);
    EXPECT_EQ(Get("speed"), 3);
    Set("speed", 4);
    Set("direction", 90);
    // The cosine of 90 degrees comes out as a tiny nonzero number in floating point, so an exact 0
    // needs the snap.
    EXPECT_EQ(Get("hspeed"), 0) << "snapped to exactly 0";
    EXPECT_EQ(Get("vspeed"), -4);
    // Directions wrap into one turn: -30 becomes 330 and 720 becomes 0.
    Set("direction", -30);
    EXPECT_FLOAT_EQ(static_cast<float>(Get("direction")), 330.0f);
    Set("direction", 720);
    EXPECT_EQ(Get("direction"), 0);

    // The box follows a new position on the next read.
    std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
    // A 16 by 16 sprite with its origin at (8, 8). With x 100 the left edge is 100 - 8 = 92; with
    // y 50 the top is 42 and the bottom 42 + 15 = 57, the last row included.
    const int32_t spr = Sprite_AddFromPixels(pixels.data(), 16, 16, 1, false, false, 8, 8);
    ASSERT_GE(spr, 0);
    Set("sprite_index", spr);
    EXPECT_EQ(Get("bbox_left"), 92);
    Set("x", 200);
    EXPECT_EQ(Get("bbox_left"), 192);
    EXPECT_EQ(Get("bbox_bottom"), 57);
    Sprite_FreeAll();
}

TEST_F(BuiltinVariables, AlarmsDepthImageAndSprite) {
    EXPECT_TRUE(Set("alarm", 9, 3));
    EXPECT_EQ(self->alarm[3], 9);
    EXPECT_TRUE(Set("alarm", 5, -1));
    EXPECT_EQ(self->alarm[0], 5);
    EXPECT_EQ(Get("alarm", 12), 5) << "an element outside 0..11 is alarm 0";

    CInstance* deep = room->CreateInstance(0, 0, 0);  // depth 5, after self
    CInstance* b = room->CreateInstance(0, 0, 1);     // depth -5, first
    // The active list runs from low depth to high, and instances of equal depth keep the order in
    // which they joined.
    EXPECT_EQ(Ids(room->active), (std::vector<int32_t>{b->id, self->id, deep->id}));
    Set("depth", 5);
    EXPECT_EQ(Ids(room->active), (std::vector<int32_t>{b->id, self->id, deep->id})) << "the same depth moves nothing";
    Set("depth", 6);
    EXPECT_EQ(Ids(room->active), (std::vector<int32_t>{b->id, deep->id, self->id}));
    Set("depth", 5, 0, b);
    EXPECT_EQ(Ids(room->active), (std::vector<int32_t>{deep->id, b->id, self->id})) << "after the equals";

    // A frame number of 0 or more shows that frame and stops the animation; a negative one sets
    // the speed back to 1 and reads as -1.
    Set("image_single", 3);
    EXPECT_EQ(self->image_index, 3);
    EXPECT_EQ(self->image_speed, 0);
    EXPECT_EQ(Get("image_single"), 3);
    Set("image_single", -1);
    EXPECT_EQ(self->image_speed, 1);
    EXPECT_EQ(Get("image_single"), -1);

    EXPECT_EQ(Get("sprite_width"), 0) << "no sprite";
    std::vector<uint32_t> pixels(32 * 16, 0xFF00FF00u);
    const int32_t spr = Sprite_AddFromPixels(pixels.data(), 32, 16, 1, false, false, 8, 3);
    ASSERT_GE(spr, 0);
    Set("sprite_index", spr);
    // Size and offset carry the sign of the scale: 32 * -2 = -64 and 8 * -2 = -16, while the
    // unscaled vertical values stay 16 and 3.
    Set("image_xscale", -2);
    EXPECT_EQ(Get("sprite_width"), -64);
    EXPECT_EQ(Get("sprite_height"), 16);
    EXPECT_EQ(Get("sprite_xoffset"), -16);
    EXPECT_EQ(Get("sprite_yoffset"), 3);
    Sprite_FreeAll();
    // Writes through the variable are refused, so the value is supplied by this setter and then
    // returned to -1.
    Variable_SetAsyncLoad(12);
    EXPECT_EQ(Get("async_load"), 12);
    Variable_SetAsyncLoad(-1);
}

// Target 0 is an object, and the write also reaches the instance of object 1, which counts as its
// family. An instance marked for destruction is passed over and keeps its x of 0.
TEST_F(BuiltinVariables, WritesThroughATargetReachEveryInstanceOfTheFamily) {
    CInstance* child = room->CreateInstance(0, 0, 1);
    CInstance* gone = room->CreateInstance(0, 0, 0);
    gone->marked_for_destruction = 1;
    Instance_InstallVariableAccess();
    ScriptValue v{};
    ScriptValue_SetReal(&v, 42);
    EXPECT_TRUE(Variable_SetValueByTarget(0, Slot("x"), 0, &v));
    EXPECT_EQ(self->x, 42);
    EXPECT_EQ(child->x, 42);
    EXPECT_EQ(gone->x, 0);
}

TEST_F(BuiltinVariables, GameStateVariables) {
    const GameStateRefs& g = GameState();
    // 10.5 lands on the even neighbour 10, whereas health below keeps its fraction.
    Set("score", 10.5);
    EXPECT_EQ(*g.score, 10);
    Set("health", 12.25);
    EXPECT_EQ(*g.health, 12.25) << "unrounded";
    Set("cursor_sprite", 3);
    EXPECT_EQ(*g.cursor_sprite, 3);
    Set("show_lives", 0.6);
    EXPECT_EQ(*g.show_lives, 1);

    std::string out;
    Console_SetCapture(&out);
    Set("transition_kind", 3);
    // Capture ends before `out` goes out of scope, because the console holds a pointer to it.
    Console_SetCapture(nullptr);
    EXPECT_EQ(Get("transition_kind"), 0);
    EXPECT_NE(out.find("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n"),
              std::string::npos);
    Set("transition_steps", -4);
    EXPECT_EQ(Get("transition_steps"), 1);
    Set("transition_steps", 80);

    // The caption keeps its own copy of the text.
    {
        ScriptValue sv{};
        ScriptValue_SetString(&sv, "Points: ");
        Variable_SetValue(self, Slot("caption_score"), 0, &sv);
        ScriptValue_Free(&sv);
    }
    EXPECT_EQ(GetText("caption_score"), "Points: ");
    EXPECT_EQ(GetText("caption_health"), "Health: ");

    // 0.5 counts as true here, unlike the instance truth values above, where a half would round to
    // 0 or fail to exceed 0.5.
    Set("error_occurred", 0.5);
    EXPECT_EQ(Get("error_occurred"), 1);
    SetText("error_last", "boom");
    EXPECT_EQ(GetText("error_last"), "boom");
    EXPECT_EQ(GetText("game_guid"), "");
    EXPECT_EQ(Get("os_type"), 0);
    EXPECT_EQ(Get("os_device"), -1);
    EXPECT_EQ(Get("browser_width"), 640);
    g_GameFile.gameId = 4242;
    EXPECT_EQ(Get("game_id"), 4242);
    const double year = Get("current_year");
    EXPECT_GE(year, 2024);
    EXPECT_EQ(Get("current_day"), Get("current_weekday"));
}

// The starting values are stored directly, past the setters. Lives going 3 to 0 and health 10 to
// -5 cross from positive to spent and raise events 6 and 9; the second writes start at or below
// zero, so they raise nothing yet are still stored.
TEST_F(BuiltinVariables, LivesAndHealthRaiseTheirEventsOnceWhenTheyRunOut) {
    *GameState().lives = 3;
    *GameState().health = 10;
    Set("lives", 0);
    Set("lives", -1);
    Set("health", -5);
    Set("health", -6);
    int lives = 0, health = 0;
    for (const fixture::Ran& r : fixture::Runs()) {
        if (r.eventType == EVENT_OTHER && r.eventNumber == 6) ++lives;
        if (r.eventType == EVENT_OTHER && r.eventNumber == 9) ++health;
    }
    EXPECT_EQ(lives, 1);
    EXPECT_EQ(health, 1);
    EXPECT_EQ(Get("lives"), -1);
    EXPECT_EQ(Get("health"), -6);
}

TEST_F(BuiltinVariables, CurrentRoomVariables) {
    EXPECT_EQ(Get("room"), 0);
    ASSERT_GE(Room_Add(), 0);
    ASSERT_GE(Room_Add(), 0);
    // Writing room only files a request. It is withdrawn afterwards so that no room change stays
    // pending.
    Set("room", 1);
    EXPECT_EQ(room_change_request, 1);
    room_change_request = kRoomChangeNone;

    Set("room_persistent", 0.4);
    EXPECT_EQ(room->persistent, 0);
    Set("room_persistent", 0.6);
    EXPECT_EQ(room->persistent, 1);
    const int32_t speed = room->speed;
    // A speed of 0 is refused, raises a code error and leaves the old speed in place.
    EXPECT_FALSE(Set("room_speed", 0));
    EXPECT_EQ(room->speed, speed);
    EXPECT_TRUE(Code_Error_Occurred());
    Set("room_speed", 60);
    EXPECT_EQ(room->speed, 60);
    SetText("room_caption", "Level 1");
    EXPECT_STREQ(room->caption, "Level 1");

    Set("background_x", 12.5, 0);
    EXPECT_EQ(Get("background_x", 9), 12.5) << "element 9 reads element 0";
    Set("background_visible", 1, 3);
    EXPECT_EQ(room->backgrounds[3]->visible, 1);
    // The index is accepted without a check that the background exists; the width then reads as 0.
    Set("background_index", 2, 3);
    EXPECT_EQ(Get("background_width", 3), 0) << "no such background";

    Set("view_wview", 320.5, 7);
    EXPECT_EQ(room->views[7]->wview, 320);
    Set("view_angle", 1.5, 1);
    EXPECT_EQ(room->views[1]->angle, 1.5f);
    Set("view_enabled", 1);
    EXPECT_EQ(room->views_enabled, 1);

    EXPECT_EQ(Get("instance_count"), 1);
    EXPECT_EQ(Get("instance_id", 0), self->id);
    // With one instance, only element 0 is valid; past either end the answer is -4.
    EXPECT_EQ(Get("instance_id", 1), -4);
    EXPECT_EQ(Get("instance_id", -1), -4);
}

TEST_F(BuiltinVariables, ArgumentsAndInput) {
    Set("argument", 5, 20);
    EXPECT_EQ(Get("argument0"), 5) << "element 20 is register 0";
    // The numbered names and the elements of argument share the same registers.
    Set("argument3", 7);
    EXPECT_EQ(Get("argument", 3), 7);

    Set("keyboard_key", 65);
    EXPECT_EQ(Get("keyboard_key"), 65);
    SetText("keyboard_string", "hello");
    EXPECT_EQ(GetText("keyboard_string"), "hello");
    // Only the first character of the text is kept.
    SetText("keyboard_lastchar", "Q!");
    EXPECT_EQ(GetText("keyboard_lastchar"), "Q");
    SetText("keyboard_lastchar", "");
    EXPECT_EQ(GetText("keyboard_lastchar"), "Q") << "an empty text changes nothing";
    Set("mouse_button", 2);
    EXPECT_EQ(Get("mouse_button"), 2);
    IO_Clear();
}

TEST_F(BuiltinVariables, WorkingDirectoryIsSetOnceFromTheGameFile) {
    // The directory is fixed once, so it is reset before the test and again at the end.
    Variable_ResetWorkingDirectory();
    char* saved = game_file_name;
    game_file_name = const_cast<char*>("data.win");
    Variable_BuiltIn_InitWorkingDirectory();
    // A bare file name has no directory part. The empty result does not count as set, so the next
    // call can still fill it in.
    EXPECT_EQ(GetText("working_directory"), "");
    game_file_name = const_cast<char*>("/games/a/data.win");
    std::string out;
    Console_SetCapture(&out);
    Variable_BuiltIn_InitWorkingDirectory();
    Console_SetCapture(nullptr);
    EXPECT_EQ(GetText("working_directory"), "/games/a");
    EXPECT_NE(out.find("####!!!!$$$$$$ pwd - /games/a\n"), std::string::npos);
    // Once a directory is held, a different game path no longer changes it.
    game_file_name = const_cast<char*>("/other/data.win");
    Variable_BuiltIn_InitWorkingDirectory();
    EXPECT_EQ(GetText("working_directory"), "/games/a");
    game_file_name = saved;
    Variable_ResetWorkingDirectory();
}

}  // namespace
