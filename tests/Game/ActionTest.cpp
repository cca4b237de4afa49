// The action library called by name through the registry, as game code reaches it, on
// instances of a runtime room: the movement pattern, the relative flag, alarms, the lives and
// health events, dice, comparisons, creation, bouncing, wrapping, time lines, the mouse test
// and the particle tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Action.h"
#include "Files/IO/IO_Main.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Run/Run_Commands.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Sprite/Sprite_Main.h"
#include "GameFixture.h"

using namespace gamefix;

namespace {

struct Answer {
    double real = 0;
    std::string text;
    bool isText = false;
    std::string error;  // the run-time error it raised, "" for none
};

// Sets up the room with the actions registered and keeps the relative flag and the particle
// tables, which live outside the room, from passing between tests.
class Actions : public GameRoom {
protected:
    Actions() : GameRoom(InitActionFunctions) {}
    void SetUp() override {
        GameRoom::SetUp();
        Code_SetArgumentRelative(0);
    }
    void TearDown() override {
        Code_SetArgumentRelative(0);
        Particle_ResetAll();
        GameRoom::TearDown();
    }
    // Calls an action by name with self also as other, and gathers what came of it. The error
    // state is cleared first, so error belongs to this call alone. A name that cannot be called
    // gives the default Answer, with real 0 and no error.
    Answer Act(const char* name, std::vector<Arg> args, CInstance* self = nullptr) {
        Code_Error_Reset();
        Code_Error_SetOptions(false, false);
        ScriptValue result{};
        if (!CallBuiltin(name, args, self, self, &result)) return {};
        Answer a;
        a.isText = ScriptValue_IsString(&result);
        a.real = result.val;
        if (a.isText) a.text = ScriptValue_Text(&result);
        ScriptValue_Free(&result);
        if (Code_Error_Occurred()) {
            std::string t = Code_Error_Last();
            // The report is reduced to what follows its last run of three newlines, which lets the
            // tests compare the message without the details before it; a report without that run
            // is kept whole.
            size_t at = t.rfind("\n\n\n");
            a.error = at == std::string::npos ? t : t.substr(at + 3);
        }
        return a;
    }
    // Counts runs of one event in the fixture's record. The count is cumulative within a test, so
    // an expected 1 after a second call means that call ran nothing.
    int Events(int32_t type, int32_t number) {
        int n = 0;
        for (const fixture::Ran& r : fixture::Runs()) n += r.eventType == type && r.eventNumber == number;
        return n;
    }
};

TEST_F(Actions, RegistersTheWholeFamilyInOrder) {
    int32_t first = -1, last = -1;
    ASSERT_TRUE(Code_Function_Find("action_path_old", &first));
    ASSERT_TRUE(Code_Function_Find("action_effect", &last));
    EXPECT_EQ(last - first, 130);
    int32_t i = -1;
    ASSERT_TRUE(Code_Function_Find("action_highscore_show", &i));
    EXPECT_EQ(Code_Function_GetArgCount(i), 11);
}

TEST_F(Actions, MovePatterns) {
    CInstance* self = Make(100, 100, 0);
    struct Row {
        const char* pattern;
        double speed;
        double wantSpeed, wantDirection;
        const char* error;
    };
    // The pattern is three rows of three starting at the lower left: index 0 is down-left (225), 1
    // down (270), 3 left (180), 4 the stop, 5 right (0) and 7 up (90). A set direction is taken
    // with the speed argument; texts of eight or ten characters are refused and leave the motion
    // as it was.
    const Row rows[] = {
        {"000000000", 5, 2, 0, ""},  // nothing changes, not even the speed
        {"000010000", 5, 0, 0, ""},  // the middle stops
        {"010000000", 5, 5, 270, ""},
        {"000000010", 3, 3, 90, ""},
        {"000001000", 4, 4, 0, ""},
        {"100000000", 4, 4, 225, ""},
        {"0000000000", 5, 2, 0, "Wrong argument to action_move()."},
        {"00000000", 5, 2, 0, "Wrong argument to action_move()."},
    };
    for (const Row& r : rows) {
        self->SetDirection(0);
        self->SetSpeed(2);
        Answer a = Act("action_move", {std::string_view(r.pattern), r.speed}, self);
        EXPECT_EQ(a.error, r.error) << r.pattern;
        EXPECT_NEAR(self->speed, r.wantSpeed, 1e-4) << r.pattern;
        EXPECT_NEAR(self->direction, r.wantDirection, 1e-4) << r.pattern;
    }
    EXPECT_EQ(Act("action_move", {12, 5}, self).error, "Wrong argument to action_move().");
    // Every allowed position is taken in time.
    bool left = false, right = false;
    for (int k = 0; k < 200 && !(left && right); ++k) {
        Act("action_move", {std::string_view("000101000"), 1}, self);
        left = left || std::fabs(self->direction - 180) < 1e-3;
        right = right || std::fabs(self->direction) < 1e-3;
    }
    EXPECT_TRUE(left && right);
    // Relative: the speed adds to self's.
    self->SetSpeed(2);
    Code_SetArgumentRelative(1);
    // Self may be heading left after the loop, yet the result is 2 + 3 = 5: the speeds add as
    // numbers and the pattern sets the direction. action_set_motion adds vectors instead.
    Act("action_move", {std::string_view("000001000"), 3}, self);
    EXPECT_NEAR(self->speed, 5, 1e-4);
}

TEST_F(Actions, RelativeMovesAndAlarms) {
    CInstance* self = Make(100, 50, 0);
    Act("action_set_relative", {1}, self);
    EXPECT_TRUE(g_ArgumentRelative);
    Act("action_move_to", {10, 0}, self);
    EXPECT_EQ(self->x, 110);
    EXPECT_EQ(self->y, 50);
    Act("action_set_hspeed", {2}, self);
    Act("action_set_hspeed", {2}, self);
    EXPECT_FLOAT_EQ(self->hspeed, 4);
    // A stopped alarm holds -1, and adding to that would give 4; a running one at 3 gives 3 + 5 =
    // 8.
    self->SetAlarm(0, -1);
    Act("action_set_alarm", {5, 0}, self);
    EXPECT_EQ(self->GetAlarm(0), 5) << "a stopped alarm starts at the value";
    self->SetAlarm(0, 3);
    Act("action_set_alarm", {5, 0}, self);
    EXPECT_EQ(self->GetAlarm(0), 8);
    Act("action_set_relative", {0.4}, self);
    EXPECT_FALSE(g_ArgumentRelative);
    Act("action_move_to", {10, 0}, self);
    EXPECT_EQ(self->x, 10);
    Act("action_set_alarm", {5, 0}, self);
    EXPECT_EQ(self->GetAlarm(0), 5);
    Act("action_set_gravity", {90, 0.5}, self);
    Act("action_set_friction", {0.25}, self);
    EXPECT_FLOAT_EQ(self->gravity_direction, 90);
    EXPECT_FLOAT_EQ(self->gravity, 0.5);
    EXPECT_FLOAT_EQ(self->friction, 0.25);
    Act("action_set_relative", {1}, self);
    Act("action_set_gravity", {90, 0.5}, self);
    EXPECT_FLOAT_EQ(self->gravity_direction, 180);
    EXPECT_FLOAT_EQ(self->gravity, 1);
    // set_motion relative adds the motion vector.
    self->SetHSpeed(3);
    self->SetVSpeed(0);
    // Direction 90 points up and y grows downwards, so speed 4 adds -4 to vspeed and leaves hspeed
    // at 3.
    Act("action_set_motion", {90, 4}, self);
    EXPECT_NEAR(self->hspeed, 3, 1e-4);
    EXPECT_NEAR(self->vspeed, -4, 1e-4);
}

TEST_F(Actions, LivesAndHealthEventsRunOnceWhenTheyRunOut) {
    Make(0, 0, 0);
    *GameState().lives = 1;
    Code_SetArgumentRelative(1);
    // The event (7, 6) runs when lives go from above 0 to 0 or below: 1 to 0 runs it, 0 to -1 does
    // not.
    Act("action_set_life", {-1});
    EXPECT_EQ(*GameState().lives, 0);
    EXPECT_EQ(Events(7, 6), 1);
    Act("action_set_life", {-1});
    EXPECT_EQ(*GameState().lives, -1);
    EXPECT_EQ(Events(7, 6), 1) << "from 0 to -1 runs nothing";
    Code_SetArgumentRelative(0);
    Act("action_set_life", {2.6});
    EXPECT_EQ(*GameState().lives, 3) << "rounded";
    *GameState().health = 0;
    Act("action_set_health", {0});
    EXPECT_EQ(Events(7, 9), 0);
    Act("action_set_health", {10.5});
    EXPECT_EQ(*GameState().health, 10.5) << "not rounded";
    Act("action_set_health", {-0.5});
    EXPECT_EQ(Events(7, 9), 1);
    Act("action_set_score", {7.5});
    EXPECT_EQ(*GameState().score, 8) << "halves to even";
    Code_SetArgumentRelative(1);
    Act("action_set_score", {2});
    EXPECT_EQ(*GameState().score, 10);
    struct Row {
        const char* name;
        double value, op, want;
    };
    // The stored value stands on the left: score is 10 here, so 11 with code 1 asks 10 < 11. Code
    // 0 is equal, 1 less, 2 greater, and 7 behaves as equal. Lives are 3 and health is -0.5 at
    // this point.
    const Row rows[] = {
        {"action_if_score", 10, 0, 1}, {"action_if_score", 11, 1, 1}, {"action_if_score", 10, 2, 0},
        {"action_if_score", 10, 7, 1}, {"action_if_life", 3, 0, 1},   {"action_if_life", 2, 2, 1},
        {"action_if_health", 0, 1, 1}, {"action_if_health", -0.5, 0, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(Act(r.name, {r.value, r.op}).real, r.want) << r.name << " " << r.value << " " << r.op;
}

TEST_F(Actions, DiceAndComparisons) {
    // Find seeds whose next draw from 0..1999 is 1000 and 1001.
    auto seedFor = [](int32_t draw) {
        for (uint32_t s = 1; s < 200000; ++s) {
            Random_SetSeed(s);
            if (Random_Below(2000) == draw) return s;
        }
        return 0u;
    };
    const uint32_t s1000 = seedFor(1000), s1001 = seedFor(1001);
    ASSERT_NE(s1000, 0u);
    ASSERT_NE(s1001, 0u);
    // The search has already used up the draw, so the seed is set again for the action to draw the
    // same number.
    Random_SetSeed(s1000);
    // With two sides a draw up to 2000 / 2 = 1000 wins and 1001 loses. One side, or half a side,
    // has to win whatever is drawn.
    EXPECT_EQ(Act("action_if_dice", {2}).real, 1);
    Random_SetSeed(s1001);
    EXPECT_EQ(Act("action_if_dice", {2}).real, 0);
    EXPECT_EQ(Act("action_if_dice", {1}).real, 1);
    EXPECT_EQ(Act("action_if_dice", {0.5}).real, 1);

    struct Row {
        Arg a, b;
        double op, want;
        const char* error;
    };
    // Codes 3 and 4 are less or equal and greater or equal: a with a passes 3, and 2 against 3
    // fails 4. Texts compare byte by byte, a text against a number raises an error and answers 0,
    // and 7 again acts as equal.
    const Row rows[] = {
        {std::string_view("abc"), std::string_view("abd"), 1, 1, ""},
        {std::string_view("abd"), std::string_view("abc"), 2, 1, ""},
        {std::string_view(""), std::string_view("a"), 1, 1, ""},
        {std::string_view("a"), std::string_view("a"), 3, 1, ""},
        {std::string_view("\xC3"), std::string_view("a"), 2, 1, ""},  // unsigned bytes
        {std::string_view("a"), 1, 0, 0, "Cannot compare arguments."},
        {2, 2, 7, 1, ""},
        {2, 3, 0, 0, ""},
        {2, 3, 1, 1, ""},
        {3, 3, 4, 1, ""},
        {2, 3, 4, 0, ""},
    };
    for (const Row& r : rows) {
        Answer got = Act("action_if_variable", {r.a, r.b, r.op});
        EXPECT_EQ(got.real, r.want) << r.a.text << r.a.real << " " << r.b.text << r.b.real << " op " << r.op;
        EXPECT_EQ(got.error, r.error);
    }
    // action_if hands back its argument, a text too.
    Answer same = Act("action_if", {std::string_view("kept")});
    EXPECT_TRUE(same.isText);
    EXPECT_EQ(same.text, "kept");
}

TEST_F(Actions, CreatingInstances) {
    CInstance* self = Make(30, 40, 0);
    EXPECT_EQ(Act("action_create_object", {7, 0, 0}, self).error, "Creating instance for non-existing object: 7");
    EXPECT_EQ(Act("action_create_object_motion", {7, 0, 0, 1, 1}, self).error, "Creating instance for non-existing object: 7");
    // 2.7 is object 2 (truncated): missing here, so the message names 2.
    EXPECT_EQ(Act("action_create_object", {2.7, 0, 0}, self).error, "Creating instance for non-existing object: 2");
    EXPECT_EQ(Act("action_create_object", {1.9, 5, 6}, self).error, "") << "1.9 is object 1";
    Code_SetArgumentRelative(1);
    // The last two arguments are speed 3 and direction 90. The relative flag applies to the
    // position, 30 + 5 and 40 + 6, while the speed upwards shows as vspeed -3.
    Act("action_create_object_motion", {1, 5, 6, 3, 90}, self);
    Code_SetArgumentRelative(0);
    std::vector<CInstance*> made;
    for (CInstance* i = room->active.head; i; i = i->next)
        if (i->object_index == 1) made.push_back(i);
    ASSERT_EQ(made.size(), 2u);
    // The order of the active list is not taken for granted; the moving instance is known by its
    // speed.
    CInstance* moving = made[0]->speed > 0 ? made[0] : made[1];
    CInstance* still = moving == made[0] ? made[1] : made[0];
    EXPECT_EQ(still->x, 5);
    EXPECT_EQ(moving->x, 35) << "relative to self";
    EXPECT_EQ(moving->y, 46);
    EXPECT_NEAR(moving->vspeed, -3, 1e-4);
    EXPECT_EQ(moving->created, 1);
    // Only object 1 of the four exists: always that one; none: nothing and no report.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(Act("action_create_object_random", {9, 1, -1, 20, 0, 0}, self).error, "");
    EXPECT_EQ(InstanceNumber(1), 12);
    EXPECT_EQ(Act("action_create_object_random", {9, 8, -1, 20, 0, 0}, self).error, "");
    // -3 stands for all objects: the 12 of object 1 and self, so the call without an existing
    // candidate made none.
    EXPECT_EQ(InstanceNumber(-3), 13);
}

TEST_F(Actions, BounceWrapTimeLinesAndTheMouse) {
    // action_bounce(0, 0.7) bounces against solid instances only: a non-solid one ahead is passed.
    CInstance* self = Make(80, 50, 0);
    Make(100, 50, 1, false);
    self->SetHSpeed(10);
    // The instance 20 pixels ahead is not solid. 0.7 counts as 0, solid only, so hspeed stays 10;
    // the 1 in the next call includes it and turns hspeed to -10.
    Act("action_bounce", {0, 0.7}, self);
    EXPECT_FLOAT_EQ(self->hspeed, 10);
    Act("action_bounce", {0, 1}, self);
    EXPECT_FLOAT_EQ(self->hspeed, -10) << "against all";

    self->SetPosition(-30, -30);
    self->SetHSpeed(-1);
    self->SetVSpeed(-1);
    // 3 names no direction to wrap, so nothing moves. 0 wraps sideways only: x comes back in from
    // the other side, y stays at -30.
    Act("action_wrap", {3}, self);
    EXPECT_EQ(self->x, -30);
    EXPECT_EQ(self->y, -30);
    Act("action_wrap", {0}, self);
    EXPECT_GT(self->x, 0);
    EXPECT_EQ(self->y, -30);

    // Arguments are time line, position, start and loop. The position 2.5 is cut to 2, and the
    // start argument is inverted: 0 runs the time line, 1 leaves it stopped.
    Act("action_timeline_set", {4, 2.5, 1, 0}, self);
    EXPECT_EQ(self->timeline_index, 4);
    EXPECT_EQ(self->timeline_position, 2);
    EXPECT_EQ(self->timeline_running, 0) << "start 1 does not start";
    EXPECT_EQ(self->timeline_loop, 0);
    Act("action_timeline_set", {4, 0, 0, 1}, self);
    EXPECT_EQ(self->timeline_running, 1);
    EXPECT_EQ(self->timeline_loop, 1);
    Act("action_set_timeline_speed", {0.5}, self);
    Code_SetArgumentRelative(1);
    Act("action_set_timeline_position", {3}, self);
    Act("action_set_timeline_speed", {0.25}, self);
    Code_SetArgumentRelative(0);
    EXPECT_EQ(self->timeline_position, 3);
    EXPECT_FLOAT_EQ(self->timeline_speed, 0.75);
    Act("action_timeline_stop", {}, self);
    EXPECT_EQ(self->timeline_position, 0);
    EXPECT_EQ(self->timeline_running, 0);

    IO_SetMouseButton(0, 0);
    EXPECT_EQ(Act("action_if_mouse", {-1}).real, 1);
    EXPECT_EQ(Act("action_if_mouse", {1}).real, 0);
    IO_SetMouseButton(1, 0);
    EXPECT_EQ(Act("action_if_mouse", {-1}).real, 0);
    IO_SetMouseButton(0, 0);

    self->SetPosition(32, 48);
    // 32 and 48 are multiples of 16. A step of 0 skips its axis, so 16, 0 holds, while 0, 20 fails
    // on y alone since 48 leaves 8; 5 fails on x since 32 leaves 2.
    EXPECT_EQ(Act("action_if_aligned", {16, 16}, self).real, 1);
    EXPECT_EQ(Act("action_if_aligned", {16, 0}, self).real, 1);
    EXPECT_EQ(Act("action_if_aligned", {0, 20}, self).real, 0);
    EXPECT_EQ(Act("action_if_aligned", {5, 16}, self).real, 0);
}

TEST_F(Actions, SpritesCaptionsAndObsoleteNames) {
    CInstance* self = Make(0, 0, 0);
    // Mirror code 3 turns both axes round by negating the scales. 2.5 in the second call matches
    // no code, so both scales stay positive.
    Act("action_sprite_transform", {2, 3, 45, 3}, self);
    EXPECT_EQ(self->image_xscale, -2);
    EXPECT_EQ(self->image_yscale, -3);
    EXPECT_EQ(self->image_angle, 45);
    Act("action_sprite_transform", {2, 3, 0, 2.5}, self);
    EXPECT_EQ(self->image_xscale, 2) << "no rounding of the mirror";
    EXPECT_EQ(self->image_yscale, 3);
    Act("action_sprite_set", {double(block), 2.5, 0.25}, self);
    EXPECT_EQ(self->image_index, 2.5f);
    EXPECT_EQ(self->image_speed, 0.25f);
    Act("action_sprite_color", {255, 0.5}, self);
    EXPECT_EQ(self->image_blend, 255);
    EXPECT_EQ(self->image_alpha, 0.5f);
    // Arguments come in pairs of a show flag and a caption, for score, lives and health. The 3 in
    // the place of the lives caption is not a text, so that caption ends up empty.
    Act("action_set_caption", {1, std::string_view("S:"), 0.6, 3, 1, std::string_view("H:")});
    EXPECT_EQ(*GameState().show_score, 1);
    EXPECT_EQ(*GameState().show_lives, 1) << "0.6 rounds to 1";
    EXPECT_EQ(*GameState().caption_score, "S:");
    EXPECT_EQ(*GameState().caption_lives, "") << "a real gives no caption";
    EXPECT_EQ(*GameState().caption_health, "H:");
    for (const char* name : {"action_fill_color", "action_line_color", "action_draw_font", "action_save_game"})
        EXPECT_EQ(Act(name, {1}).real, 0) << name;
    Answer m = Act("action_message", {std::string_view("")});
    EXPECT_EQ(m.real, 1) << "an empty message shows nothing and answers 1";
    // Sprite 99 does not exist, and that is reported rather than the file. With an existing sprite
    // the file is looked at, and the absolute path is reported as not existing.
    EXPECT_EQ(Act("action_replace_sprite", {99, std::string_view("x.png"), 1}).error, "Trying to replace non-existing resource.");
    EXPECT_EQ(Act("action_replace_sprite", {double(block), std::string_view("/etc/passwd"), 1}).error, "File does not exist.");
    EXPECT_EQ(Act("action_replace_background", {0, std::string_view("x.png")}).error, "Trying to replace non-existing resource.");
}

TEST_F(Actions, DrawnVariableTexts) {
    struct Row {
        Arg value;
        const char* text;
    };
    // A whole number within 32 bits is written bare, other numbers with two decimals in a field of
    // 10: 2.5 gets six blanks. 1e12 is whole but too large, and its 16 characters outgrow the
    // field instead of being cut.
    const Row rows[] = {
        {3, "3"}, {2.5, "      2.50"}, {-1, "-1"}, {1e12, "1000000000000.00"}, {std::string_view("abc"), "abc"},
        {std::string_view(""), ""},
    };
    for (const Row& r : rows) {
        ScriptValue v{};
        if (r.value.isText) ScriptValue_SetString(&v, r.value.text.c_str());
        else ScriptValue_SetReal(&v, r.value.real);
        char out[1024];
        ActionDraw_VariableText(v, out, sizeof out);
        EXPECT_STREQ(out, r.text);
        ScriptValue_Free(&v);
    }
    ScriptValue longText{};
    ScriptValue_SetString(&longText, std::string(3000, 'x').c_str());
    char out[1024];
    // 3000 characters are cut to the 1023 that fit beside the terminating zero.
    ActionDraw_VariableText(longText, out, sizeof out);
    EXPECT_EQ(std::string(out).size(), 1023u);
    ScriptValue_Free(&longText);
}

TEST_F(Actions, ParticleTablesAndTheirSystem) {
    EXPECT_EQ(ActionParticles_System(), -1);
    // The system is made before the emitter is looked up, so even this failed burst leaves one
    // behind.
    EXPECT_EQ(Act("action_partemit_burst", {0, 0, 10}).error, "The particle emitter must first be created.");
    const int32_t first = ActionParticles_System();
    EXPECT_GE(first, 0) << "the burst made the system";
    Act("action_parttype_life", {3, 10, 20});
    // Number 3 is the game's own index, 0 to 15, and the table turns it into the handle of a real
    // particle type, made on first use.
    const int32_t t3 = ActionParticles_Type(3);
    ASSERT_GE(t3, 0);
    EXPECT_EQ(PartType_Get(t3)->lifeMin, 10);
    EXPECT_EQ(PartType_Get(t3)->lifeMax, 20);
    EXPECT_EQ(PartSystem_Get(first)->depth, 0);
    Act("action_partemit_create", {0, 0, 10, 20, 10, 20});
    EXPECT_GE(ActionParticles_Emitter(0), 0);
    EXPECT_EQ(Act("action_partemit_burst", {0, 3, 10}).error, "");
    EXPECT_EQ(Particles_Count(first), 10);
    Act("action_partemit_destroy", {0});
    EXPECT_EQ(Act("action_partemit_burst", {0, 3, 10}).error, "The particle emitter must first be created.");
    Act("action_partemit_create", {0, 0, 10, 20, 10, 20});
    EXPECT_EQ(Act("action_partemit_stream", {0, 3, 1}).error, "");

    // Numbers outside 0..15 do nothing at all.
    for (double n : {-1.0, 16.0, 1e9}) {
        // Out of range is silent, unlike a number in range whose emitter is missing, which raises
        // the error. The table lookup answers -1 for such numbers.
        EXPECT_EQ(Act("action_partemit_burst", {n, 3, 10}).error, "") << n;
        Act("action_parttype_life", {n, 1, 2});
        EXPECT_EQ(ActionParticles_Type(int32_t(n)), -1);
        EXPECT_EQ(Act("action_partemit_burst", {0, n, 10}).error, "") << n;
    }

    // Create twice: one system, cleared, at depth 5; the types are forgotten.
    Act("action_partsyst_create", {5});
    Act("action_partsyst_create", {5});
    EXPECT_EQ(ActionParticles_System(), first);
    EXPECT_EQ(Particles_Count(first), 0);
    EXPECT_EQ(PartSystem_Get(first)->depth, 5);
    EXPECT_EQ(ActionParticles_Type(3), -1);
    Act("action_parttype_life", {3, 1, 2});
    EXPECT_NE(ActionParticles_Type(3), t3) << "a new type";

    // Destroyed by the action: the stream reports until emitter 0 is made in the new system.
    Act("action_partsyst_destroy", {});
    EXPECT_EQ(ActionParticles_System(), -1);
    EXPECT_EQ(Act("action_partemit_stream", {0, 3, 1}).error, "The particle emitter must first be created.");
    Act("action_partemit_create", {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Act("action_partemit_stream", {0, 3, 1}).error, "");

    // Destroyed by game code, and its slot taken by a system of game code's own: the actions
    // forget theirs and make a new one rather than use the other.
    const int32_t mine = ActionParticles_System();
    // PartSystem_Destroy bypasses the actions, which still remember the old handle at this point.
    // A check on the number alone would mistake the new system for theirs when the slot is reused.
    PartSystem_Destroy(mine);
    const int32_t theirs = PartSystem_Create();
    EXPECT_EQ(Act("action_partemit_burst", {0, 3, 5}).error, "The particle emitter must first be created.");
    EXPECT_NE(ActionParticles_System(), theirs);
    EXPECT_EQ(Particles_Count(theirs), 0);
    Act("action_partemit_create", {1, 0, 0, 0, 0, 0});
    EXPECT_EQ(PartSystem_Get(theirs)->emitters.size(), 0u) << "the game's system got no emitter";
}

}  // namespace
