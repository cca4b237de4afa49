// Collision tests: the box rejection and its edges, the order of the checks, and the precise
// per-pixel tests under scale and rotation.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Object/Instance_Collision.h"
#include "Files/Sprite/Sprite_Collision.h"
#include "Motion/MotionFixture.h"

namespace {

enum Shape { kPoint, kRect, kEllipse, kLine };

struct ShapeCase {
    const char* what;
    Shape shape;
    double x1, y1, x2, y2;
    bool precise;
    bool expect;
};

bool Ask(CInstance& i, const ShapeCase& c) {
    switch (c.shape) {
        case kPoint: return i.CollisionPoint(c.x1, c.y1, c.precise);
        case kRect: return i.CollisionRectangle(c.x1, c.y1, c.x2, c.y2, c.precise);
        case kEllipse: return i.CollisionEllipse(c.x1, c.y1, c.x2, c.y2, c.precise);
        case kLine: return i.CollisionLine(c.x1, c.y1, c.x2, c.y2, c.precise);
    }
    return false;
}

// One solid pixel at (px, py) of a w x h frame.
mf::Spr Dot(int w, int h, int px, int py) {
    mf::Spr s;
    s.w = w, s.h = h;
    s.rows.assign(size_t(h), std::string(size_t(w), '.'));
    s.rows[size_t(py)][size_t(px)] = '#';
    return s;
}

class CollisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 0: solid 10 x 10; 1: 16 x 16 with the pixel (3, 4); 2: 16 x 16 with the pixel (10, 2);
        // 3: a 1 x 8 bar; 4: no frames; 5: 4 frames sharing one mask with the pixel (1, 1);
        // 6: 16 x 16 dot (3, 4) that is not precise; 7: a solid 1 x 1.
        mf::Spr noFrames = mf::Solid(10, 10);
        noFrames.frames = 0;
        mf::Spr shared = Dot(4, 4, 1, 1);
        shared.frames = 4;
        mf::Spr loose = Dot(16, 16, 3, 4);
        loose.precise = false;
        ASSERT_TRUE(mf::LoadSprites({mf::Solid(10, 10), Dot(16, 16, 3, 4), Dot(16, 16, 10, 2), mf::Solid(1, 8), noFrames,
                                     shared, loose, mf::Solid(1, 1)},
                                    &file_));
    }
    void TearDown() override {
        Sprite_Clear();
    }
    std::vector<uint8_t> file_;
};

TEST_F(CollisionTest, BoxEdgesAndShapesAgainstABox) {
    // Box 10..19 x 10..19, every pixel solid.
    const ShapeCase cases[] = {
        {"point just inside the right edge", kPoint, 19.9, 10, 0, 0, false, true},
        {"point on right + 1", kPoint, 20, 10, 0, 0, false, false},
        {"point left of the box", kPoint, 9.99, 10, 0, 0, false, false},
        {"point just inside the bottom", kPoint, 10, 19.99, 0, 0, false, true},
        {"precise point rounds onto bottom + 1", kPoint, 10, 19.99, 0, 0, true, false},
        {"point on bottom + 1", kPoint, 10, 20, 0, 0, true, false},
        {"rectangle with swapped corners", kRect, 30, 12, 5, 14, false, true},
        {"rectangle ending at left", kRect, 0, 12, 10, 14, false, true},
        {"rectangle starting at right + 1", kRect, 20, 12, 30, 14, false, false},
        {"rectangle ending just before left", kRect, 0, 12, 9.5, 14, false, false},
        {"rectangle above", kRect, 12, 0, 14, 9.9, true, false},
        {"huge rectangle", kRect, -1e300, -1e300, 1e300, 1e300, true, true},
        {"infinite rectangle", kRect, -INFINITY, -INFINITY, INFINITY, INFINITY, true, true},
        {"ellipse one column thin is a rectangle", kEllipse, 14.8, 0, 15.2, 30, true, true},
        {"ellipse above the box", kEllipse, 0, 0, 24, 8, false, false},
        {"ellipse whose centre column crosses the box", kEllipse, 5, 0, 24, 12, false, true},
        {"ellipse missing the corner", kEllipse, 0, 0, 10, 10, false, false},
        {"ellipse holding the corner", kEllipse, 0, 0, 14, 14, false, true},
        {"vertical line above the box", kLine, 15, 0, 15, 5, false, false},
        {"vertical line through", kLine, 15, 0, 15, 30, true, true},
        {"diagonal through", kLine, 30, 30, 0, 0, true, true},
        {"line cutting past the corner", kLine, 0, 12, 12, 0, false, false},
        {"line below the box", kLine, 0, 20, 40, 25, false, false},
    };
    for (const auto& c : cases) {
        auto inst = mf::Inst(0, 10, 10);
        EXPECT_EQ(Ask(*inst, c), c.expect) << c.what;
        inst->marked_for_destruction = 1;
        EXPECT_FALSE(Ask(*inst, c)) << c.what << " (marked for destruction)";
    }
    // The rectangle reaching the corner is met where the ellipse in it is not.
    auto inst = mf::Inst(0, 10, 10);
    EXPECT_TRUE(inst->CollisionRectangle(0, 0, 10, 10, false));
}

TEST_F(CollisionTest, WithoutAUsableSpriteOnlyTheBoxCanAnswer) {
    auto none = mf::Inst(-1, 10, 10);
    EXPECT_FALSE(none->CollisionPoint(-100000, -100000, false));
    EXPECT_TRUE(none->CollisionRectangle(-100001, -100001, -99999, -99999, false));  // the box alone

    auto empty = mf::Inst(4, 10, 10);  // exists, no frames: its box still counts where no sprite is asked
    EXPECT_FALSE(empty->CollisionPoint(12, 12, false));
    EXPECT_TRUE(empty->CollisionRectangle(12, 12, 13, 13, false));
    EXPECT_TRUE(empty->CollisionLine(0, 12, 30, 12, false));
    EXPECT_FALSE(empty->CollisionRectangle(12, 12, 13, 13, true));
    EXPECT_FALSE(empty->CollisionLine(0, 12, 30, 12, true));
    auto solid = mf::Inst(0, 10, 10);
    EXPECT_FALSE(empty->CollisionInstance(solid.get(), false));
    EXPECT_FALSE(solid->CollisionInstance(empty.get(), false));
    EXPECT_FALSE(solid->CollisionInstance(solid.get(), false));
}

TEST_F(CollisionTest, InstancesMeetByBoxThenByMask) {
    auto a = mf::Inst(1, 0, 0);
    struct Case {
        int sprite;
        float x, y;
        bool precise, expect;
    } cases[] = {
        {2, -7, 2, true, true},    // the two pixels land on one room pixel
        {2, -6, 2, true, false},   // one column apart
        {2, -7, 3, true, false},
        {2, -6, 2, false, true},   // the boxes overlap
        {2, 16, 0, false, false},  // boxes touch edge to edge only
        {6, 0, 0, true, true},     // same pixel
        {6, 1, 0, true, false},    // a non-precise sprite's masks still refine a precise pair
        {0, 0, 0, true, true},     // a solid 10 x 10 covers the dot
    };
    for (const auto& c : cases) {
        auto b = mf::Inst(c.sprite, c.x, c.y);
        EXPECT_EQ(a->CollisionInstance(b.get(), c.precise), c.expect) << c.sprite << " at " << c.x << "," << c.y;
        EXPECT_EQ(b->CollisionInstance(a.get(), c.precise), c.expect) << "reversed " << c.sprite;
        b->marked_for_destruction = 1;
        EXPECT_FALSE(a->CollisionInstance(b.get(), false));
    }
    // Two imprecise sprites meet by their boxes even when asked for precision.
    auto l1 = mf::Inst(6, 0, 0), l2 = mf::Inst(6, 5, 5);
    EXPECT_TRUE(l1->CollisionInstance(l2.get(), true));
}

struct PixelCase {
    const char* what;
    int sprite;
    float x, y, xs, ys, angle;
    int px, py;
    bool expect;
};

TEST_F(CollisionTest, PrecisePointsUnderScaleAndRotation) {
    const PixelCase cases[] = {
        {"the pixel", 1, 0, 0, 1, 1, 0, 3, 4, true},
        {"its neighbour", 1, 0, 0, 1, 1, 0, 4, 4, false},
        {"doubled covers 2 x 2", 1, 0, 0, 2, 2, 0, 7, 9, true},
        {"doubled, first room pixel", 1, 0, 0, 2, 2, 0, 6, 8, true},
        {"doubled, left of it", 1, 0, 0, 2, 2, 0, 5, 8, false},
        {"doubled, right of it", 1, 0, 0, 2, 2, 0, 8, 8, false},
        {"mirrored", 1, 0, 0, -1, 1, 0, -3, 4, true},
        {"mirrored, unmirrored place", 1, 0, 0, -1, 1, 0, 3, 4, false},
        {"moved", 1, 100, 50, 1, 1, 0, 103, 54, true},
        {"bar unrotated", 3, 10, 10, 1, 1, 0, 10, 14, true},
        {"bar turned 90 lies to the right", 3, 10, 10, 1, 1, 90, 13, 9, true},
        {"bar turned 90 leaves its old place", 3, 10, 10, 1, 1, 90, 10, 14, false},
        {"bar turned 90, the row below misses (floor)", 3, 10, 10, 1, 1, 90, 13, 10, false},
        {"bar turned -90 lies to the left", 3, 10, 10, 1, 1, -90, 6, 10, true},
        {"bar turned 180 points up", 3, 10, 10, 1, 1, 180, 9, 5, true},
        {"doubled across and turned 90", 1, 0, 0, 2, 1, 90, 4, -7, true},
        {"doubled across and turned 90, second pixel", 1, 0, 0, 2, 1, 90, 4, -8, true},
        {"doubled across and turned 90, before", 1, 0, 0, 2, 1, 90, 4, -6, false},
        {"doubled across and turned 90, after", 1, 0, 0, 2, 1, 90, 4, -9, false},
        {"doubled across and turned 90, next column", 1, 0, 0, 2, 1, 90, 5, -7, false},
        {"scaled to nothing", 1, 0, 0, 0, 1, 0, 0, 4, false},
        {"scaled to nothing, rotated", 1, 0, 0, 1, 0, 30, 3, 0, false},
    };
    for (const auto& c : cases) {
        auto inst = mf::Inst(c.sprite, c.x, c.y, c.xs, c.ys, c.angle);
        EXPECT_EQ(inst->CollisionPoint(c.px, c.py, true), c.expect) << c.what;
    }
    // Without precision, any point of the box hits.
    auto dot = mf::Inst(1, 0, 0);
    EXPECT_TRUE(dot->CollisionPoint(0, 0, false));
    EXPECT_FALSE(dot->CollisionPoint(0, 0, true));
}

TEST_F(CollisionTest, PreciseShapesUseTheMask) {
    const ShapeCase cases[] = {
        {"rectangle over the pixel", kRect, 2, 3, 4, 5, true, true},
        {"rectangle beside it", kRect, 4, 3, 8, 8, true, false},
        {"rectangle beside it, imprecise", kRect, 4, 3, 8, 8, false, true},
        {"horizontal line across", kLine, 0, 4, 15, 4, true, true},
        {"horizontal line a row below", kLine, 0, 5, 15, 5, true, false},
        {"horizontal line a row below, imprecise", kLine, 0, 5, 15, 5, false, true},
        {"shallow diagonal through", kLine, 0, 1, 6, 7, true, true},
        {"shallow diagonal beside", kLine, 0, 2, 6, 8, true, false},
        {"steep line through", kLine, 3, 0, 4, 15, true, true},
        {"steep line, reversed ends", kLine, 4, 15, 3, 0, true, true},
        {"steep line beside", kLine, 5, 0, 6, 15, true, false},
        {"ellipse around the pixel", kEllipse, 0, 1, 6, 7, true, true},
        {"ellipse whose corner holds it", kEllipse, 3, 4, 13, 14, true, false},
        {"its rectangle holds it", kRect, 3, 4, 13, 14, true, true},
    };
    for (const auto& c : cases) {
        auto inst = mf::Inst(1, 0, 0);
        EXPECT_EQ(Ask(*inst, c), c.expect) << c.what;
    }
    // Rotated: the bar turned 90 degrees at (10, 10) lies along row 9.
    auto bar = mf::Inst(3, 10, 10, 1, 1, 90);
    EXPECT_TRUE(bar->CollisionLine(0, 9, 30, 9, true));
    EXPECT_TRUE(bar->CollisionRectangle(16, 9, 20, 9, true));
    EXPECT_FALSE(bar->CollisionRectangle(11, 10, 20, 12, true));
    EXPECT_TRUE(bar->CollisionRectangle(11, 10, 20, 12, false));
}

TEST_F(CollisionTest, RotatedAndScaledInstancesAgainstEachOther) {
    auto flat = mf::Inst(3, 10, 10, 1, 1, 90);  // along row 9, x 10..17 (its box: rows 9..10)
    struct Case {
        float x, y, xs, ys, angle;
        bool expect;
    } cases[] = {
        {13, 5, 1, 1, 0, true},    // a standing bar crossing row 9
        {13, 10, 1, 1, 0, true},   // only row 10 overlaps; the sprite test truncates into the bar
        {13, 11, 1, 1, 0, false},  // boxes apart
        {18, 5, 1, 1, 0, false},
        {12, 3, 1, 1, 0, true},    // rows 3..10 cross row 9
        {5, 9, 4, 1, 0, false},    // a bar doubled four times across: still column 5..8
        {20, 9, 1, 1, 90, false},  // another flat bar further right
        {16, 9, 1, 1, 90, true},   // overlapping flat bars
        {13, 5, 0, 1, 0, false},   // scaled to nothing: no pixel, no division
    };
    for (const auto& c : cases) {
        auto other = mf::Inst(3, c.x, c.y, c.xs, c.ys, c.angle);
        EXPECT_EQ(flat->CollisionInstance(other.get(), true), c.expect) << c.x << "," << c.y << " angle " << c.angle;
    }
}

TEST_F(CollisionTest, SpriteLevelRoundingMaskChoiceAndThinEllipses) {
    const CSprite* bar = Sprite_Get(3);
    const CSprite* one = Sprite_Get(7);
    // A room pixel that maps to u = -0.3: the point test floors it out of the frame, the
    // sprite-against-sprite test truncates it into column 0.
    SpritePlacement scaled{0, {9, 10, 9, 10}, 10, 10, 10.0f / 3.0f, 1, 0};
    EXPECT_FALSE(SpriteCollision_Point(bar, scaled, 9, 10));
    SpritePlacement single{0, {9, 10, 9, 10}, 9, 10, 1, 1, 0};
    EXPECT_TRUE(SpriteCollision_Sprite(bar, scaled, one, single));
    EXPECT_TRUE(SpriteCollision_Point(bar, SpritePlacement{0, {}, 10, 10, 10.0f / 3.0f, 1, 0}, 10, 10));

    // Four frames, one stored mask: every frame (and a negative one) uses it.
    const CSprite* shared = Sprite_Get(5);
    for (int frame : {0, 3, 7, -1}) {
        SpritePlacement p{frame, {0, 0, 3, 3}, 0, 0, 1, 1, 0};
        EXPECT_TRUE(SpriteCollision_Point(shared, p, 1, 1)) << frame;
        EXPECT_FALSE(SpriteCollision_Point(shared, p, 2, 1)) << frame;
    }

    // Ellipses of zero width or height test their centre line, and never divide by zero.
    const CSprite* dot = Sprite_Get(1);  // pixel (3, 4)
    SpritePlacement at0{0, {0, 0, 15, 15}, 0, 0, 1, 1, 0};
    EXPECT_TRUE(SpriteCollision_Ellipse(dot, at0, SpriteBox{3, 0, 3, 15}));
    EXPECT_TRUE(SpriteCollision_Ellipse(dot, at0, SpriteBox{3, 0, 4, 15}));  // radius 0, centre 3
    EXPECT_FALSE(SpriteCollision_Ellipse(dot, at0, SpriteBox{4, 0, 4, 15}));
    EXPECT_TRUE(SpriteCollision_Ellipse(dot, at0, SpriteBox{0, 4, 15, 4}));
    EXPECT_FALSE(SpriteCollision_Ellipse(dot, at0, SpriteBox{0, 5, 15, 5}));
    EXPECT_FALSE(Ellipse_ContainsPoint(SpriteBox{3, 0, 4, 15}, 3, 7));
    EXPECT_TRUE(Ellipse_ContainsPoint(SpriteBox{0, 0, 10, 10}, 5, 0));
    EXPECT_FALSE(Ellipse_ContainsPoint(SpriteBox{0, 0, 10, 10}, 1, 1));

    // Boxes at the ends of the integer range neither overflow nor walk past them.
    SpritePlacement far{0, {2147483600, 2147483600, 2147483647, 2147483647}, 2147483647, 2147483647, 1, 1, 0};
    EXPECT_FALSE(SpriteCollision_Rectangle(dot, far, SpriteBox{2147483640, 2147483640, 2147483647, 2147483647}));
    SpritePlacement low{0, {-2147483647 - 1, -2147483647 - 1, -2147483600, -2147483600}, -2147483647 - 1, -2147483647 - 1, 1, 1, 0};
    EXPECT_TRUE(SpriteCollision_Sprite(one, low, one, low));
}

}  // namespace
