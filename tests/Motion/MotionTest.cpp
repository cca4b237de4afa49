// Instance motion: the two velocity forms, friction and gravity, the bounding box from the
// collision sprite under scale and rotation, and path following.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Motion/MotionFixture.h"

namespace {

// Clears the sprite and path tables before and after each test, so a test sees only what it loads
// itself and leaves nothing behind in these global tables.
class MotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sprite_Clear();
        Path_Clear();
    }
    void TearDown() override {
        Sprite_Clear();
        Path_Clear();
    }
    // The game file built by LoadSprites; it has to outlive the sprites loaded from it, which
    // TearDown clears first.
    std::vector<uint8_t> file_;
};

// act runs on a fresh instance at rest. The four numbers are the expected polar form (direction,
// speed) and the matching axis form (hspeed, vspeed).
struct VelocityCase {
    const char* what;
    std::function<void(CInstance&)> act;
    float direction, speed, hspeed, vspeed;
};

TEST_F(MotionTest, VelocityFormsStayInStep) {
    const float r2 = float(std::sqrt(2.0));
    const VelocityCase cases[] = {
        {"straight down", [](CInstance& i) { i.SetVSpeed(3); }, 270, 3, 0, 3},
        {"left", [](CInstance& i) { i.SetHSpeed(-2); }, 180, 2, -2, 0},
        {"up right, speed not snapped", [](CInstance& i) { i.SetHSpeed(1), i.SetVSpeed(-1); }, 45, r2, 1, -1},
        {"down right", [](CInstance& i) { i.SetHSpeed(1), i.SetVSpeed(1); }, 315, r2, 1, 1},
        {"direction 90 gives hspeed exactly 0", [](CInstance& i) { i.SetSpeed(4), i.SetDirection(90); }, 90, 4, 0, -4},
        {"direction -30", [](CInstance& i) { i.SetSpeed(2), i.SetDirection(-30); }, 330, 2, float(2 * std::cos(30 * M_PI / 180)), 1},
        {"direction 720", [](CInstance& i) { i.SetSpeed(1), i.SetDirection(720); }, 0, 1, 1, 0},
        {"direction 360", [](CInstance& i) { i.SetSpeed(1), i.SetDirection(360); }, 0, 1, 1, 0},
        {"direction -360", [](CInstance& i) { i.SetSpeed(1), i.SetDirection(-360); }, 0, 1, 1, 0},
        {"speed keeps the direction", [](CInstance& i) { i.SetDirection(180), i.SetSpeed(5); }, 180, 5, -5, 0},
        {"negative speed runs backwards", [](CInstance& i) { i.SetDirection(0), i.SetSpeed(-3); }, 0, -3, -3, 0},
        {"motion_add onto rest", [](CInstance& i) { i.MotionAdd(90, 2); }, 90, 2, 0, -2},
        {"motion_add sums", [](CInstance& i) { i.SetHSpeed(3), i.MotionAdd(90, 4); }, 53.130102f, 5, 3, -4},
        {"gravity pulls down", [](CInstance& i) { i.gravity = 0.5f, i.ApplyFrictionGravity(); }, 270, 0.5f, 0, 0.5f},
    };
    // Whichever form is set, the other must follow. y grows downwards, so vspeed is -speed *
    // sin(direction): hspeed 3 plus a motion of 4 towards 90 gives (3, -4), speed 5 and direction
    // 53.13. Each change must also mark the bounding box as out of date.
    for (const auto& c : cases) {
        CInstance inst;
        c.act(inst);
        EXPECT_NEAR(inst.direction, c.direction, 1e-4) << c.what;
        EXPECT_NEAR(inst.speed, c.speed, 1e-5) << c.what;
        EXPECT_NEAR(inst.hspeed, c.hspeed, 1e-5) << c.what;
        EXPECT_NEAR(inst.vspeed, c.vspeed, 1e-5) << c.what;
        EXPECT_EQ(inst.bbox_dirty, 1) << c.what;
    }
    // Snapped values are exact, not merely close.
    CInstance up;
    up.SetSpeed(4);
    up.SetDirection(90);
    // The cosine of 90 degrees computed in floating point is a tiny nonzero number. Without
    // snapping, an instance moving straight up would drift sideways.
    EXPECT_EQ(up.hspeed, 0.0f);
    EXPECT_EQ(up.vspeed, -4.0f);
    CInstance diag;
    diag.SetHSpeed(1);
    diag.SetVSpeed(-1);
    EXPECT_EQ(diag.direction, 45.0f);
}

TEST_F(MotionTest, HugeOrInfiniteDirectionsEndAndStayInOneTurn) {
    CInstance a;
    a.SetSpeed(1);
    // Numbers of this size lie much further apart than 360, so taking off one turn at a time would
    // never change the value and the loop would not end.
    a.SetDirection(1e300);
    EXPECT_GE(a.direction, 0.0f);
    EXPECT_LT(a.direction, 360.0f);
    a.SetDirection(-1e20);
    EXPECT_GE(a.direction, 0.0f);
    EXPECT_LT(a.direction, 360.0f);
    a.SetDirection(INFINITY);  // must return
    a.SetDirection(-INFINITY);
    // 1000.5 - 2 * 360 = 280.5. Coming right after the infinities, it also shows that they do not
    // spoil later directions.
    a.SetDirection(1000.5);
    EXPECT_FLOAT_EQ(a.direction, 280.5f);
}

TEST_F(MotionTest, FrictionStopsWithoutChangingSign) {
    CInstance inst;
    inst.SetSpeed(1);
    inst.friction = 0.3f;
    const float expected[] = {0.7f, 0.4f, 0.1f};
    for (float e : expected) {
        inst.ApplyFrictionGravity();
        EXPECT_NEAR(inst.speed, e, 1e-5);
    }
    // 0.1 is less than the friction of 0.3, so the speed stops at exactly 0 instead of turning
    // into -0.2.
    inst.ApplyFrictionGravity();
    EXPECT_EQ(inst.speed, 0.0f);
    EXPECT_EQ(inst.hspeed, 0.0f);

    CInstance back;
    back.SetDirection(0);
    // Friction works towards zero from either side, so a backward speed of -1 loses 0.25 and
    // becomes -0.75, and hspeed follows.
    back.SetSpeed(-1);
    back.friction = 0.25f;
    back.ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(back.speed, -0.75f);
    EXPECT_FLOAT_EQ(back.hspeed, -0.75f);

    CInstance push;  // negative friction accelerates
    push.SetSpeed(1);
    push.friction = -0.5f;
    push.ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(push.speed, 1.5f);

    // Friction takes the speed from 2 to 1, then gravity adds 1 downwards, giving (1, 1) and
    // direction 315. In the other order friction would act on the combined speed of 2.24 and leave
    // hspeed at about 1.11.
    CInstance fall;  // friction first, then gravity
    fall.SetDirection(0);
    fall.SetSpeed(2);
    fall.friction = 1;
    fall.gravity = 1;
    fall.ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(fall.hspeed, 1.0f);
    EXPECT_FLOAT_EQ(fall.vspeed, 1.0f);
    EXPECT_FLOAT_EQ(fall.direction, 315.0f);
}

// The expected edges are inclusive pixels: a 16-wide box that starts at 92 ends at 107.
struct BoxCase {
    const char* what;
    int sprite;
    float x, y, xs, ys, angle;
    int left, top, right, bottom;
};

TEST_F(MotionTest, BoundingBoxesFollowScaleAndRotation) {
    mf::Spr square = mf::Solid(16, 16, 8, 8);
    mf::Spr inner = mf::Solid(16, 16, 0, 0, false);
    // A box smaller than the frame: at (10, 20) it must give 12..19 and 23..32, offset from the
    // instance's position by these edges and not by the frame's.
    inner.left = 2, inner.top = 3, inner.right = 9, inner.bottom = 12;
    mf::Spr bar = mf::Solid(1, 8);
    ASSERT_TRUE(mf::LoadSprites({square, inner, bar, mf::Solid(16, 16)}, &file_));
    const BoxCase cases[] = {
        {"plain", 0, 100, 50, 1, 1, 0, 92, 42, 107, 57},
        {"mirrored edges swap", 0, 100, 50, -1, 1, 0, 91, 42, 108, 57},
        {"flipped", 0, 100, 50, 1, -1, 0, 92, 41, 107, 58},
        {"doubled", 0, 100, 50, 2, 2, 0, 84, 34, 115, 65},
        {"halved", 0, 100, 50, 0.5f, 0.5f, 0, 96, 46, 103, 53},
        {"fractional position rounds halves to even", 0, 100.5f, 50.6f, 1, 1, 0, 92, 43, 108, 58},
        {"scale 0 collapses to the origin", 0, 100, 50, 0, 0, 0, 99, 49, 100, 50},
        {"sprite box inside the frame", 1, 10, 20, 1, 1, 0, 12, 23, 19, 32},
        {"turned 90, truncated", 0, 100, 50, 1, 1, 90, 91, 42, 107, 58},
        {"turned 180", 0, 100, 50, 1, 1, 180, 92, 42, 108, 58},
        {"doubled across and turned 90", 0, 100, 50, 2, 1, 90, 91, 34, 107, 66},
        {"dot doubled across and turned 90 truncates toward zero", 3, 0, 0, 2, 1, 90, 0, -31, 15, 0},
        {"bar turned 90 lies to the right", 2, 10, 10, 1, 1, 90, 10, 9, 17, 10},
        {"bar turned 45 points down right", 2, 10, 10, 1, 1, 45, 10, 10, 14, 14},
    };
    for (const auto& c : cases) {
        auto inst = mf::Inst(c.sprite, c.x, c.y, c.xs, c.ys, c.angle);
        // Unrotated, the left edge is x minus the scaled origin, and the right edge is x plus the
        // scaled rest minus 1: doubled, 100 - 16 = 84 and 100 + 16 - 1 = 115. Mirroring gives 108
        // and 91, which are then swapped so that left stays below right. Halves go to even: at x
        // 100.5 the edges 92.5 and 107.5 become 92 and 108.
        inst->RefreshBoundingBox();
        EXPECT_EQ(inst->bbox_left, c.left) << c.what;
        EXPECT_EQ(inst->bbox_top, c.top) << c.what;
        EXPECT_EQ(inst->bbox_right, c.right) << c.what;
        EXPECT_EQ(inst->bbox_bottom, c.bottom) << c.what;
        EXPECT_EQ(inst->bbox_dirty, 0) << c.what;
        // The refresh also copies the sprite's precise flag; sprite 1 is the only one loaded
        // without it.
        EXPECT_EQ(inst->precise, c.sprite == 1 ? 0 : 1) << c.what;
    }
}

TEST_F(MotionTest, BoxComesFromTheMaskAndIsRefreshedOnlyWhenDirty) {
    ASSERT_TRUE(mf::LoadSprites({mf::Solid(16, 16, 8, 8), mf::Solid(4, 4, 0, 0, false)}, &file_));
    auto inst = mf::Inst(0, 100, 50);
    // The mask replaces the sprite for collisions. Sprite 0 would give 92..107, but the 4-wide
    // mask with its origin at 0 gives 100..103, and the precise flag comes from the mask too.
    inst->mask_index = 1;
    inst->RefreshBoundingBox();
    EXPECT_EQ(inst->bbox_left, 100);
    EXPECT_EQ(inst->bbox_right, 103);
    EXPECT_EQ(inst->precise, 0);
    inst->x = 0;  // a plain field write leaves the box alone
    inst->RefreshBoundingBox();
    EXPECT_EQ(inst->bbox_left, 100);
    // Unlike the plain write to x above, SetPosition marks the box, so the next refresh computes
    // it again.
    inst->SetPosition(0, 0);
    inst->RefreshBoundingBox();
    EXPECT_EQ(inst->bbox_left, 0);
    inst->SetHSpeed(1);  // velocity changes mark the box too
    EXPECT_EQ(inst->bbox_dirty, 1);

    // No sprite, the first index past the two loaded, and one far beyond. In each case the box
    // shrinks to a single far-off point, which keeps the instance away from ordinary collisions.
    for (int missing : {-1, 2, 99}) {
        auto none = mf::Inst(missing, 5, 5);
        // Set beforehand, so the check below proves that the refresh clears it.
        none->precise = 1;
        none->RefreshBoundingBox();
        EXPECT_EQ(none->bbox_left, -100000);
        EXPECT_EQ(none->bbox_top, -100000);
        EXPECT_EQ(none->bbox_right, -100000);
        EXPECT_EQ(none->bbox_bottom, -100000);
        EXPECT_EQ(none->precise, 0);
    }
    auto huge = mf::Inst(0, 3e38f, -3e38f, 1e30f, 1, 30);  // no undefined conversion
    huge->RefreshBoundingBox();
}

// ---- paths ------------------------------------------------------------------------------

class PathTest : public MotionTest {
protected:
    // A horizontal path from (0, 0) to (100, 0).
    void Line() { mf::InstallPath({{0, 100}, {0, 0}, {}}); }
};

TEST_F(PathTest, StartingPlacesTheInstanceOrLeavesIt) {
    mf::InstallPath({{20, 120}, {30, 30}, {}});
    CInstance abs;
    abs.SetPosition(5, 5);
    // With the relative flag off, the instance jumps from (5, 5) to the path's first point, (20,
    // 30).
    EXPECT_TRUE(abs.StartPath(7, 4, 1, 0, false, 0));
    EXPECT_FLOAT_EQ(abs.x, 20);
    EXPECT_FLOAT_EQ(abs.y, 30);
    EXPECT_FLOAT_EQ(abs.path_xstart, 20);
    EXPECT_FLOAT_EQ(abs.path_position, 0);

    CInstance rel;
    rel.SetPosition(5, 5);
    // A negative speed starts at position 1. A relative start does not move the instance, so x is
    // still 5 here.
    EXPECT_TRUE(rel.StartPath(7, -4, 1, 0, true, 0));
    EXPECT_FLOAT_EQ(rel.x, 5);
    EXPECT_FLOAT_EQ(rel.path_position, 1);  // backwards from the end
    EXPECT_FLOAT_EQ(rel.path_positionprevious, 1);
    rel.AdvancePath();  // relative: the end of the path is drawn from where it stood
    // One step of 4 back along the 100-pixel path leaves position 0.96. That is 96 pixels from the
    // path's first point, which a relative path places at x 5.
    EXPECT_FLOAT_EQ(rel.x, 5 + 96);

    CInstance absBack;
    absBack.StartPath(7, -4, 1, 0, false, 0);
    EXPECT_FLOAT_EQ(absBack.x, 120);
    absBack.AdvancePath();  // walked backwards along the path where it lies, no jump
    EXPECT_FLOAT_EQ(absBack.x, 116);
    EXPECT_FLOAT_EQ(absBack.y, 30);

    CInstance bad;
    // A refused start must leave path_index at -1, because AdvancePath below relies on it to do
    // nothing and return false.
    EXPECT_FALSE(bad.StartPath(8, 4, 1, 0, true, 0));  // no such path
    EXPECT_EQ(bad.path_index, -1);
    EXPECT_FALSE(bad.StartPath(7, 4, -1, 0, true, 0));  // negative scale
    EXPECT_EQ(bad.path_index, -1);
    EXPECT_FALSE(bad.AdvancePath());
    // Starting path -1 ends the path that abs was following.
    abs.StartPath(-1, 0, 1, 0, true, 0);  // path_end
    EXPECT_EQ(abs.path_index, -1);
    EXPECT_FALSE(abs.AdvancePath());

    Path_Clear();  // without paths nothing is followed
    CInstance none;
    EXPECT_FALSE(none.StartPath(7, 4, 1, 0, true, 0));
}

TEST_F(PathTest, AStepMovesAlongThePathAndLeavesOnlyADirection) {
    Line();
    CInstance inst;
    // A speed from before the path, so the zeros below show that a path step clears it and keeps
    // only the direction.
    inst.SetSpeed(3);
    inst.StartPath(7, 10, 1, 0, false, 0);
    // False means that no end of the path was reached, not that nothing moved: 10 pixels of 100
    // advance the position by 0.1.
    EXPECT_FALSE(inst.AdvancePath());
    EXPECT_FLOAT_EQ(inst.path_position, 0.1f);
    EXPECT_FLOAT_EQ(inst.x, 10);
    EXPECT_FLOAT_EQ(inst.y, 0);
    EXPECT_EQ(inst.speed, 0.0f);
    EXPECT_EQ(inst.hspeed, 0.0f);
    EXPECT_EQ(inst.vspeed, 0.0f);
    EXPECT_FLOAT_EQ(inst.direction, 0);
    EXPECT_EQ(inst.bbox_dirty, 1);

    // Turned by 90 degrees, the path runs up the screen; scaled by 2 it is walked at the same
    // pixel speed.
    CInstance up;
    up.SetPosition(50, 50);
    up.StartPath(7, 10, 2, 90, true, 0);
    up.AdvancePath();
    // Scaled by 2 the path is 200 pixels long, so a step of 10 pixels is 0.05 of it, and y goes
    // from 50 to 40.
    EXPECT_FLOAT_EQ(up.path_position, 0.05f);
    EXPECT_NEAR(up.x, 50, 1e-4);
    EXPECT_NEAR(up.y, 40, 1e-4);
    EXPECT_FLOAT_EQ(up.direction, 90);

    // The point's speed factor scales the step.
    mf::InstallPath({{0, 100}, {0, 0}, {50}});
    CInstance slow;
    slow.StartPath(7, 10, 1, 0, false, 0);
    slow.AdvancePath();
    // A factor of 50 is taken as percent: 10 * 50 / 100 = 5 pixels.
    EXPECT_FLOAT_EQ(slow.x, 5);
}

// action is the end action given to StartPath: 0 stop, 1 restart, 2 continue from where the path
// ended, 3 reverse. ended is what AdvancePath returns; the remaining fields are the state after
// that one step, with pathIndex -1 once the path has stopped.
struct EndCase {
    const char* what;
    int action;
    float start, speed;
    bool ended;
    float position, pathSpeed;
    int pathIndex;
    float x, xstart;
};

TEST_F(PathTest, EndActions) {
    Line();
    const EndCase cases[] = {
        {"stop at the far end", 0, 0.95f, 10, true, 1, 10, -1, 100, 0},
        {"stop at the start end goes to position 1", 0, 0.05f, -10, true, 1, -10, -1, 100, 0},
        {"restart", 1, 0.95f, 10, true, 0.05f, 10, 7, 5, 0},
        {"restart backwards", 1, 0.05f, -10, true, 0.95f, -10, 7, 95, 0},
        {"continue shifts the start", 2, 0.95f, 10, true, 0.05f, 10, 7, 105, 100},
        {"continue backwards", 2, 0.05f, -10, true, 0.95f, -10, 7, -5, -100},
        {"reverse at the end", 3, 0.95f, 10, true, 0.95f, -10, 7, 95, 0},
        {"reverse before the start", 3, 0.05f, -15, true, 0.1f, 15, 7, 10, 0},
        {"no end yet", 0, 0.5f, 10, false, 0.6f, 10, 7, 60, 0},
    };
    for (const auto& c : cases) {
        CInstance inst;
        inst.StartPath(7, c.speed, 1, 0, false, c.action);
        // Written after StartPath, which sets the position itself, so that a single step crosses
        // the end.
        inst.path_position = c.start;
        // A step of 10 is 0.1 of the path, so 0.95 runs to 1.05. Restart and continue both carry
        // the extra 0.05 over, but continue also moves the path's start by 100, giving x 105
        // instead of 5. Reverse folds 1.05 back to 0.95 and flips the speed.
        EXPECT_EQ(inst.AdvancePath(), c.ended) << c.what;
        EXPECT_NEAR(inst.path_position, c.position, 1e-5) << c.what;
        EXPECT_FLOAT_EQ(inst.path_speed, c.pathSpeed) << c.what;
        EXPECT_EQ(inst.path_index, c.pathIndex) << c.what;
        EXPECT_NEAR(inst.x, c.x, 1e-3) << c.what;
        EXPECT_FLOAT_EQ(inst.path_xstart, c.xstart) << c.what;
    }
}

TEST_F(PathTest, AScaleOfZeroNeverDivides) {
    Line();
    for (int action : {0, 1, 2, 3}) {
        CInstance inst;
        inst.SetPosition(30, 40);
        // Scale 0 is accepted, unlike a negative one, but the path then has no length to divide
        // the step by.
        ASSERT_TRUE(inst.StartPath(7, 10, 0, 0, true, action));
        // Repeated with each end action, because a path without length must not count as having
        // reached its end: nothing stops, restarts, shifts or reverses.
        for (int step = 0; step < 3; ++step) EXPECT_FALSE(inst.AdvancePath()) << action;
        EXPECT_EQ(inst.path_position, 0.0f) << action;
        EXPECT_EQ(inst.path_index, 7) << action;
        EXPECT_FLOAT_EQ(inst.x, 30) << action;  // a path of no size holds it at its start
        EXPECT_FLOAT_EQ(inst.y, 40) << action;
    }
}

}  // namespace
