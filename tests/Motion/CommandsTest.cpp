// Game commands: creating, destroying and changing instances, place tests, moves into contact
// and out of collisions, bounces, and finding instances by position, shape, distance and count.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Run/Run_Commands.h"
#include "Motion/MotionFixture.h"
#include "support/ObjectRoomFixture.h"

using namespace fixture;

namespace {

// Sprites: 0 solid 10 x 10; 1 solid 1 x 1; 2 a 100 x 10 wall; 3 16 x 16 with the pixel (3, 4).
// Objects: 0 objWall (sprite 2, solid); 1 objBall (sprite 1, create and destroy events);
// 2 objKid (child of objBall, sprite 0); 3 objBlock (sprite 0, create event).
class CommandsTest : public Tables {
protected:
    // Sprites are loaded before the objects because the descriptions below name them by index, and
    // the room becomes current last, once objects can be created in it.
    void SetUp() override {
        Tables::SetUp();
        mf::Spr dot;
        dot.w = dot.h = 16;
        dot.rows.assign(16, std::string(16, '.'));
        // Rows are indexed by y first, so this is x 3, y 4. As the only solid pixel in a 16 x 16
        // box, it lets a test tell a box hit from a pixel hit.
        dot.rows[4][3] = '#';
        ASSERT_TRUE(mf::LoadSprites({mf::Solid(10, 10), mf::Solid(1, 1), mf::Solid(100, 10), dot}, &sprites_));
        tavw::ObjectDesc wall = Obj("objWall");
        wall.sprite = 2;
        wall.solid = true;
        // Ev(0, 0) is the create event and Ev(1, 0) the destroy event; the first number is the
        // type that CountRuns is later asked for.
        tavw::ObjectDesc ball = Obj("objBall", -1, {Ev(0, 0), Ev(1, 0)});
        ball.sprite = 1;
        tavw::ObjectDesc kid = Obj("objKid", 1);
        kid.sprite = 0;
        // Not marked solid, unlike the wall, so the block separates tests that look at solid
        // instances only from those that look at everything.
        tavw::ObjectDesc block = Obj("objBlock", -1, {Ev(0, 0)});
        block.sprite = 0;
        ASSERT_TRUE(LoadObjects({wall, ball, kid, block}));
        ASSERT_TRUE(Object_Prepare(false));
        room_ = new CRoom();
        Room_SetCurrent(room_);
    }
    void TearDown() override {
        // The room stops being current before anything in it is freed, so the current room never
        // points at deleted memory. Active and deactivated instances are emptied by separate
        // calls, and the sprites go only after the instances that use them.
        Room_SetCurrent(nullptr);
        room_->DeleteActiveInstances();
        room_->DeleteDeactivatedInstances();
        delete room_;
        Sprite_Clear();
        Tables::TearDown();
    }
    // Without running events.
    CInstance* Put(int32_t object, float x, float y) { return room_->CreateInstance(x, y, object); }
    // The standard layout: a wall along rows 100..109 (x 0..99), a ball at (50, 50), a kid at
    // (200, 200), a block at (20, 20) and a dot sprite block at (300, 300).
    void Layout() {
        // Creation order matters: finds that match several instances are expected to return the
        // one created first, so block_ must come before dot_.
        wall_ = Put(0, 0, 100);
        ball_ = Put(1, 50, 50);
        kid_ = Put(2, 200, 200);
        block_ = Put(3, 20, 20);
        dot_ = Put(3, 300, 300);
        // Only this instance's sprite changes. It is still an objBlock, so counts and finds for
        // object 3 see both block_ and dot_.
        dot_->SetSpriteIndex(3);
    }
    // Matches the instance and the event type but not the object whose event ran, so counts keep
    // adding up when an instance changes object.
    int CountRuns(CInstance* self, int type) const {
        int n = 0;
        for (const Ran& r : Runs()) n += (r.self == self && r.eventType == type);
        return n;
    }
    // Bytes of the built game file. LoadSprites leaves them with the caller, so they must live
    // until Sprite_Clear in TearDown.
    std::vector<uint8_t> sprites_;
    CRoom* room_ = nullptr;
    // Null until Layout runs. The room owns the instances, so these pointers must not be deleted
    // here.
    CInstance *wall_ = nullptr, *ball_ = nullptr, *kid_ = nullptr, *block_ = nullptr, *dot_ = nullptr;
};

TEST_F(CommandsTest, CreateDestroyChangeAndSetSprite) {
    CInstance* a = InstanceCreate(1, 5, 6);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->created, 1);
    EXPECT_EQ(a->object_index, 1);
    EXPECT_FLOAT_EQ(a->x, 5);
    EXPECT_EQ(room_->active.head, a);
    EXPECT_EQ(Instance_Find(a->id), a);
    EXPECT_EQ(CountRuns(a, 0), 1);

    // A refused creation returns null, records an error and leaves the room's count at 1.
    EXPECT_EQ(InstanceCreate(99, 0, 0), nullptr);
    EXPECT_NE(std::string(Code_Error_Last()).find("Creating instance for non-existing object: 99"), std::string::npos);
    EXPECT_EQ(room_->active.count, 1);

    // A recognisable value, so that the creation stamp checked below can only have come from the
    // change. It is set back to 0 further down because the counter is global and would carry over
    // into other tests.
    g_DispatchSerial = 41;
    InstanceChange(a, 3, true);
    EXPECT_EQ(a->object_index, 3);
    EXPECT_EQ(a->creation_stamp, 41u);
    EXPECT_EQ(CountRuns(a, 1), 1);  // objBall's destroy, then objBlock's create
    // One create from InstanceCreate as objBall and one from the change to objBlock.
    EXPECT_EQ(CountRuns(a, 0), 2);
    EXPECT_EQ(Runs().back().eventObject, 3);
    InstanceChange(a, 1, false);
    EXPECT_EQ(a->object_index, 1);
    // Still the three runs from before (create, destroy, create), which proves that a change with
    // false runs no events.
    EXPECT_EQ(Runs().size(), 3u);
    InstanceChange(a, 77, true);
    EXPECT_EQ(a->object_index, 1);
    EXPECT_NE(std::string(Code_Error_Last()).find("Asking to change into non-existing object: 77"), std::string::npos);
    g_DispatchSerial = 0;

    InstanceSetSprite(a, 3);
    EXPECT_EQ(a->sprite_index, 3);
    InstanceSetSprite(a, 50);
    EXPECT_EQ(a->sprite_index, 3);
    EXPECT_NE(std::string(Code_Error_Last()).find("Setting instance to non-existing sprite: 50"), std::string::npos);

    // Destroying only marks the instance, so the pointer can still be read below. It is an objBall
    // again by now, so its destroy event runs a second time, and from here on counts and position
    // finds skip it.
    InstanceDestroy(a);
    EXPECT_EQ(a->marked_for_destruction, 1);
    EXPECT_EQ(CountRuns(a, 1), 2);
    EXPECT_EQ(InstanceNumber(-3), 0);
    EXPECT_EQ(InstanceNumber(a->id), 0);
    EXPECT_EQ(InstancePosition(5, 6, -3), nullptr);
}

TEST_F(CommandsTest, CountsAndFindsByObjectIdOrAll) {
    Layout();
    struct {
        int32_t object;
        int expect;
    } counts[] = {{-3, 5}, {1, 2}, {2, 1}, {3, 2}, {0, 1}, {100002, 1}, {100999, 0}, {-1, 0}, {-4, 0}, {99, 0}};
    // -3 stands for all instances. Object 1 gives 2 because the kid counts as its parent's object
    // too, and a number such as 100002 is taken as an instance id. Other negative numbers and
    // unknown objects or ids count as 0 instead of failing.
    for (auto c : counts) EXPECT_EQ(InstanceNumber(c.object), c.expect) << c.object;
    // Set by hand so that no destroy event runs, and cleared again because the finds below need
    // the block.
    block_->marked_for_destruction = 1;
    EXPECT_EQ(InstanceNumber(3), 1);
    EXPECT_EQ(InstanceNumber(-3), 4);
    block_->marked_for_destruction = 0;

    struct {
        const char* what;
        double x, y;
        int32_t object;
        CInstance* expect;
    } at[] = {
        {"wall by all", 55, 105, -3, wall_},
        {"ball by its object", 50, 50, 1, ball_},
        {"ball is not a kid", 50, 50, 2, nullptr},
        {"kid by its parent", 205, 205, 1, kid_},
        {"by id", 205, 205, kid_->id, kid_},
        {"wrong id", 205, 205, ball_->id, nullptr},
        {"dot's pixel", 303, 304, 3, dot_},
        {"dot's box but not its pixel", 300, 300, 3, nullptr},
        {"nothing", 600, 400, -3, nullptr},
    };
    // The kid covers 200..209 on both axes, so (205, 205) hits it by parent or by id. The dot at
    // (300, 300) is hit only at (303, 304), which shows that position finds go down to the pixel.
    for (const auto& c : at) EXPECT_EQ(InstancePosition(c.x, c.y, c.object), c.expect) << c.what;
    EXPECT_TRUE(PositionMeeting(55, 105, 0));
    EXPECT_FALSE(PositionMeeting(55, 105, 1));

    // Shape finds: list order, precision, and not me.
    EXPECT_EQ(CollisionPointFind(ball_, 50, 50, -3, false, false), ball_);
    // The last argument leaves out the searching instance. The ball is the only one at this point,
    // so nothing remains, and naming it by id on the next line does not bring it back.
    EXPECT_EQ(CollisionPointFind(ball_, 50, 50, -3, false, true), nullptr);
    EXPECT_EQ(CollisionPointFind(ball_, 50, 50, ball_->id, false, true), nullptr);
    EXPECT_EQ(CollisionPointFind(kid_, 50, 50, ball_->id, false, true), ball_);
    // The rectangle covers both block_ and dot_ and the earlier one is returned; with block_
    // searching and left out, the next line reaches dot_.
    EXPECT_EQ(CollisionRectangleFind(nullptr, 0, 0, 640, 480, 3, false, false), block_);
    EXPECT_EQ(CollisionRectangleFind(block_, 0, 0, 640, 480, 3, false, true), dot_);
    // The rectangle overlaps the dot's box, which starts at 300, but ends at column 302, one short
    // of the solid pixel at 303. It therefore hits by box and misses once the precise flag is set.
    EXPECT_EQ(CollisionRectangleFind(nullptr, 299, 299, 302, 302, 3, false, false), dot_);
    EXPECT_EQ(CollisionRectangleFind(nullptr, 299, 299, 302, 302, 3, true, false), nullptr);
    EXPECT_EQ(CollisionLineFind(nullptr, 0, 105, 640, 105, -3, true, false), wall_);
    // The ellipse has its centre at (307.5, 307.5) and a radius of 12.5, so the pixel at (303,
    // 304) lies well inside it.
    EXPECT_EQ(CollisionEllipseFind(nullptr, 295, 295, 320, 320, -3, true, false), dot_);
    EXPECT_EQ(CollisionEllipseFind(nullptr, 600, 0, 640, 40, -3, false, false), nullptr);
}

TEST_F(CommandsTest, NearestFurthestAndBoxDistance) {
    Layout();
    // Distances from (0, 0): block 28.3, ball 70.7, wall 100, kid 282.8, dot 424.3.
    EXPECT_EQ(InstanceNearest(0, 0, -3), block_);
    EXPECT_EQ(InstanceFurthest(0, 0, -3), dot_);
    EXPECT_EQ(InstanceNearest(0, 0, 1), ball_);
    EXPECT_EQ(InstanceFurthest(0, 0, 1), kid_);
    EXPECT_EQ(InstanceNearest(0, 0, ball_->id), nullptr);  // ids are not candidates here
    EXPECT_EQ(InstanceNearest(0, 0, 99), nullptr);
    EXPECT_EQ(InstanceNearest(-20000, 0, -3), nullptr);  // beyond 10000 pixels
    // The distance limit applies to the nearest search only; the furthest one still answers from
    // here.
    EXPECT_EQ(InstanceFurthest(-20000, 0, -3), dot_);
    CInstance* twin = Put(3, 20, 20);  // same distance as the block: the first in the list wins
    EXPECT_EQ(InstanceNearest(0, 0, 3), block_);
    block_->marked_for_destruction = 1;
    EXPECT_EQ(InstanceNearest(0, 0, 3), twin);
    block_->marked_for_destruction = 0;

    // The block's box ends at 29, inclusive, and the ball sits at 50, so the gap is 21 on each
    // axis. Swapping the two instances must give the same result.
    EXPECT_NEAR(InstanceBoxDistance(block_, ball_), std::sqrt(21.0 * 21 * 2), 1e-4);
    EXPECT_NEAR(InstanceBoxDistance(ball_, block_), std::sqrt(21.0 * 21 * 2), 1e-4);
    EXPECT_FLOAT_EQ(InstanceBoxDistance(twin, block_), 0);  // overlapping
    // The boxes share column 50, so only the vertical gap counts: 100 - 50.
    EXPECT_FLOAT_EQ(InstanceBoxDistance(wall_, ball_), 50);  // straight below
    // 1000000 is the answer when there is no distance to measure: a null instance, an instance
    // against itself, or one marked for destruction.
    EXPECT_FLOAT_EQ(InstanceBoxDistance(nullptr, ball_), 1000000);
    EXPECT_FLOAT_EQ(InstanceBoxDistance(ball_, ball_), 1000000);
    twin->marked_for_destruction = 1;
    EXPECT_FLOAT_EQ(InstanceBoxDistance(twin, ball_), 1000000);
}

TEST_F(CommandsTest, PlaceTestsLeaveTheInstanceWhereItWas) {
    Layout();
    struct {
        const char* what;
        float x, y;
        bool free, empty;
    } cases[] = {
        {"open space", 50, 95, true, true},
        {"on the wall", 50, 100, false, false},
        {"on the non-solid block", 25, 25, true, false},
        {"on its own place", 50, 50, true, true},
        {"in the dot's box, off its pixel", 305, 305, true, true},
        {"on the dot's pixel", 303, 304, true, false},
    };
    for (const auto& c : cases) {
        // PlaceFree is stopped by solid instances only, PlaceEmpty by objBlock as well. Both try
        // the ball at the new place, and the position checks below make sure it was put back.
        EXPECT_EQ(PlaceFree(ball_, c.x, c.y), c.free) << c.what;
        EXPECT_EQ(PlaceEmpty(ball_, c.x, c.y), c.empty) << c.what;
        EXPECT_FLOAT_EQ(ball_->x, 50) << c.what;
        EXPECT_FLOAT_EQ(ball_->y, 50) << c.what;
    }
    EXPECT_TRUE(PlaceMeeting(ball_, 3, 25, 25));
    EXPECT_FALSE(PlaceMeeting(ball_, 0, 25, 25));
    EXPECT_EQ(InstancePlace(ball_, 25, 25, -3), block_);
    EXPECT_EQ(InstancePlace(ball_, 50, 50, 1), nullptr);  // never itself
    // At (50, 50) the kid's 10 x 10 sprite covers the ball, which is also of object 1. The kid
    // itself is never moved there for good.
    EXPECT_EQ(InstancePlace(kid_, 50, 50, 1), ball_);
}

// Direction is in degrees with 90 up and 270 down; a distance of 0 asks for the default limit.
// With all false only solid instances stop the move. ex and ey are the expected final position.
struct ContactCase {
    const char* what;
    float x, y;
    double direction, distance;
    bool all;
    float ex, ey;
};

TEST_F(CommandsTest, MovesIntoContactAndOut) {
    Layout();
    const ContactCase contact[] = {
        {"down onto the wall", 50, 50, 270, 0, false, 50, 99},
        {"at most the distance", 50, 50, 270, 10, false, 50, 60},
        {"distance rounds", 50, 50, 270, 10.6, false, 50, 61},
        {"already touching does not move", 50, 105, 270, 0, false, 50, 105},
        {"0 means 1000 steps", 50, 50, 90, 0, false, 50, -950},
        {"a huge distance is capped", 50, 50, 90, 1e12, false, 50, 50 - kMaxMoveSteps},
        {"an infinite one too", 50, 50, 90, INFINITY, false, 50, 50 - kMaxMoveSteps},
        {"an undefined one does not move", 50, 50, 90, NAN, false, 50, 50},
        {"solid only passes the block", 5, 25, 0, 30, false, 35, 25},
        {"all stops at the block", 5, 25, 0, 30, true, 19, 25},
    };
    for (const auto& c : contact) {
        ball_->SetPosition(c.x, c.y);
        // The ball advances in whole steps and stops on the last free one: 99 above the wall that
        // starts at row 100, or 19 before the block that starts at column 20. When only solids
        // count, it passes the block and uses up its 30 steps, 5 + 30 = 35.
        MoveContact(ball_, c.direction, c.distance, c.all);
        EXPECT_NEAR(ball_->x, c.ex, 1e-3) << c.what;
        EXPECT_NEAR(ball_->y, c.ey, 1e-3) << c.what;
    }
    const ContactCase outside[] = {
        {"out of the wall downwards", 50, 105, 270, 0, false, 50, 110},
        {"a free place does not move", 50, 50, 270, 0, false, 50, 50},
        {"not far enough", 50, 105, 270, 2, false, 50, 107},
        {"out of the block to the left", 25, 25, 180, 0, true, 19, 25},
    };
    for (const auto& c : outside) {
        ball_->SetPosition(c.x, c.y);
        const bool freed = MoveOutside(ball_, c.direction, c.distance, c.all);
        // Only the case that runs out of steps reports false, and it keeps the two steps it made
        // (105 to 107). A place that was already free counts as success without a move.
        EXPECT_EQ(freed, std::string(c.what) != "not far enough") << c.what;
        EXPECT_NEAR(ball_->x, c.ex, 1e-3) << c.what;
        EXPECT_NEAR(ball_->y, c.ey, 1e-3) << c.what;
    }
}

TEST_F(CommandsTest, Bounces) {
    Layout();
    // Simple: the blocked axis turns round.
    ball_->SetPosition(50, 98);
    ball_->SetHSpeed(2);
    ball_->SetVSpeed(3);
    // One step would put the ball on row 101, inside the wall (100..109), while moving sideways
    // alone to (52, 98) is free. Only vspeed is turned.
    MoveBounce(ball_, false, false);
    EXPECT_FLOAT_EQ(ball_->hspeed, 2);
    EXPECT_FLOAT_EQ(ball_->vspeed, -3);
    // Only the diagonal is blocked: both turn round.
    ball_->SetPosition(101, 98);
    // The wall's last column is 99. Sideways alone leads to (99, 98) and down alone to (101, 101),
    // both free, but the two together lead to (99, 101), inside the wall.
    ball_->SetHSpeed(-2);
    ball_->SetVSpeed(3);
    MoveBounce(ball_, false, false);
    EXPECT_FLOAT_EQ(ball_->hspeed, 2);
    EXPECT_FLOAT_EQ(ball_->vspeed, -3);
    // Stuck in the wall: back to the previous place first.
    ball_->SetPosition(50, 105);
    ball_->xprevious = 50, ball_->yprevious = 40;
    MoveBounce(ball_, false, false);
    EXPECT_FLOAT_EQ(ball_->y, 40);

    // Advanced: going down to the right at 316 onto the floor. The search starts from 320 (the
    // direction rounded to tens) and finds 210 and 330, so the new direction is 40.
    ball_->SetPosition(50, 97);
    // At speed 4 from row 97, direction 330 drops 2 pixels to row 99 and stays free, while 320
    // drops 2.57 and lands in the wall. Position and speed therefore decide which directions the
    // search finds.
    ball_->SetSpeed(4);
    ball_->SetDirection(316);
    MoveBounce(ball_, true, false);
    // The middle of the free arc from 330 round to 210 is 90, straight up. The reversed heading,
    // 140, mirrored about 90 is 40; starting from the unrounded 316 would have given 44.
    EXPECT_FLOAT_EQ(ball_->direction, 40);
    EXPECT_FLOAT_EQ(ball_->speed, 4);
    EXPECT_LT(ball_->vspeed, 0);
    // In the open nothing changes.
    ball_->SetPosition(400, 50);
    ball_->SetDirection(316);
    MoveBounce(ball_, true, true);
    EXPECT_FLOAT_EQ(ball_->direction, 316);
}

TEST_F(CommandsTest, SnapWrapAndMoveTowards) {
    Layout();
    struct {
        float x, y;
        double h, v;
        float ex, ey;
    } snaps[] = {{37, 12, 10, 0, 40, 12}, {35, 12, 10, 4, 40, 12}, {25, 14, 10, 4, 20, 16}, {-25, 3, 10, -1, -20, 3}};
    for (auto c : snaps) {
        ball_->SetPosition(c.x, c.y);
        // Halves go to the even multiple: 35 / 10 = 3.5 becomes 4, so 40, but 25 / 10 = 2.5
        // becomes 2, so 20, and -25 gives -20. A grid size of 0 or below leaves that axis alone.
        MoveSnap(ball_, c.h, c.v);
        EXPECT_FLOAT_EQ(ball_->x, c.ex);
        EXPECT_FLOAT_EQ(ball_->y, c.ey);
    }
    ball_->SetPosition(50, 50);
    MoveSnap(ball_, 1e-300, 0);  // no integer conversion of the huge quotient
    EXPECT_FLOAT_EQ(ball_->x, 50);

    struct {
        float x, y, hs, vs;
        float ex, ey;
    } wraps[] = {
        {-0.5f, 10, -1, 0, 640.5f, 10},
        {640, 10, 1, 0, -1, 10},
        {639, 10, 1, 0, 639, 10},
        {-0.5f, 10, 1, 0, -0.5f, 10},  // moving away from the edge
        {10, 480, 0, 2, 10, -1},
        {10, -3, 0, -2, 10, 478},
    };
    for (auto c : wraps) {
        ball_->SetPosition(c.x, c.y);
        ball_->SetHSpeed(c.hs);
        ball_->SetVSpeed(c.vs);
        // The shift is the room size plus the sprite size, here 641 across and 481 down: -0.5
        // becomes 640.5 and 480 becomes -1. It needs both a place outside the room and a speed
        // that leads further out.
        MoveWrapByMotion(ball_, true, true);
        EXPECT_FLOAT_EQ(ball_->x, c.ex);
        EXPECT_FLOAT_EQ(ball_->y, c.ey);
    }
    kid_->SetPosition(700, 10);  // a 10-wide sprite wraps by the room width plus 10
    kid_->SetHSpeed(1);
    MoveWrapByMotion(kid_, true, false);
    EXPECT_FLOAT_EQ(kid_->x, 50);

    ball_->SetPosition(50, 50);
    // The offset (3, 4) has length 5, so speed 2 splits into 2 * 3/5 = 1.2 and 2 * 4/5 = 1.6,
    // positive being down.
    MoveTowardsPoint(ball_, 53, 54, 2);
    EXPECT_FLOAT_EQ(ball_->speed, 2);
    EXPECT_NEAR(ball_->hspeed, 1.2, 1e-5);
    EXPECT_NEAR(ball_->vspeed, 1.6, 1e-5);
}

TEST_F(CommandsTest, PositionDestroyAndChange) {
    Layout();
    // Inside the block's box, 20..29 on both axes, and away from the ball, which must survive.
    PositionDestroy(25, 25);
    EXPECT_EQ(block_->marked_for_destruction, 1);
    EXPECT_EQ(ball_->marked_for_destruction, 0);
    EXPECT_EQ(CountRuns(block_, 1), 0);  // objBlock has no destroy event
    PositionDestroy(50, 50);
    EXPECT_EQ(CountRuns(ball_, 1), 1);
    EXPECT_EQ(ball_->marked_for_destruction, 1);
    PositionDestroy(50, 50);  // a destroyed instance is not hit again
    EXPECT_EQ(CountRuns(ball_, 1), 1);
    PositionDestroy(300, 300);  // the dot's box, off its pixel
    EXPECT_EQ(dot_->marked_for_destruction, 0);

    PositionChange(55, 105, 3, false);
    EXPECT_EQ(wall_->object_index, 3);
    EXPECT_EQ(CountRuns(wall_, 0), 0);
    PositionChange(205, 205, 3, true);
    EXPECT_EQ(kid_->object_index, 3);
    // Layout creates instances without events, so this single create comes from the change.
    EXPECT_EQ(CountRuns(kid_, 0), 1);
    PositionChange(205, 205, 42, true);
    EXPECT_EQ(kid_->object_index, 3);
    EXPECT_NE(std::string(Code_Error_Last()).find("Asking to change into non-existing object: 42"), std::string::npos);
}

}  // namespace
