// Motion planning: grids and their breadth-first search, and the linear and potential-field
// planners stepping an instance among walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Planner.h"
#include "Files/Path/Path_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Commands.h"
#include "Motion/MotionFixture.h"
#include "support/ObjectRoomFixture.h"

using namespace fixture;

namespace {

std::vector<std::pair<float, float>> Points(const CPath& p) {
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < p.GetPointCount(); ++i) out.push_back({p.GetPoint(i).x, p.GetPoint(i).y});
    return out;
}

// Scans the whole grid for a cell that is neither 0 (free) nor -1 (forbidden), which would be a
// mark left behind by a search. The cell count is widened to 64 bits before multiplying so that it
// cannot overflow.
bool OnlyFreeOrForbidden(int32_t grid) {
    const CGrid* g = MotionGrid_Get(grid);
    for (int64_t i = 0; i < int64_t(g->hcells) * g->vcells; ++i)
        if (g->cells[i] != 0 && g->cells[i] != -1) return false;
    return true;
}

class GridTest : public ::testing::Test {
protected:
    // Grids sit in a table shared by the whole process, and the tests expect fixed slot numbers
    // such as 0 for the first grid, so a leftover grid would break the next test.
    void TearDown() override { MotionGrid_FreeAll(); }
};

TEST_F(GridTest, SearchesFindTheFewestStepsAndLeaveOnlyFreeAndForbidden) {
    using Pts = std::vector<std::pair<float, float>>;
    struct Case {
        const char* what;
        int h, v;
        std::vector<std::pair<int, int>> forbidden;
        int xs, ys, xg, yg;
        bool diagonal, found;
        Pts points;
    };
    // A found path holds the exact start and goal with cell centres between them. In the corner
    // case a direct step from cell 0,0 to 1,1 would pass the forbidden 1,0, so the route takes
    // cell 0,1 with its centre 5,15. A goal at x = 30 falls in column 30 / 10 = 3, while three
    // columns end at 2.
    const Case cases[] = {
        {"round a forbidden centre, up before down", 3, 3, {{1, 1}}, 5, 15, 25, 15, false, true,
         {{5, 15}, {5, 5}, {15, 5}, {25, 5}, {25, 15}}},
        {"start and goal in one cell", 3, 3, {}, 2, 2, 7, 8, false, true, {{2, 2}, {7, 8}}},
        {"diagonal across a free grid", 3, 3, {}, 1, 1, 28, 27, true, true, {{1, 1}, {15, 15}, {28, 27}}},
        {"no diagonal past a forbidden corner", 2, 2, {{1, 0}}, 5, 5, 15, 15, true, true, {{5, 5}, {5, 15}, {15, 15}}},
        {"goal on the right edge is outside", 3, 3, {}, 5, 5, 30, 5, false, false, {}},
        {"goal above the grid", 3, 3, {}, 5, 5, 5, -1, false, false, {}},
        {"goal in a forbidden cell", 3, 3, {{2, 2}}, 5, 5, 25, 25, true, false, {}},
        {"walled off", 3, 3, {{1, 0}, {1, 1}, {1, 2}}, 5, 5, 25, 25, true, false, {}},
    };
    for (const Case& c : cases) {
        const int32_t g = MotionGrid_Create(0, 0, c.h, c.v, 10, 10);
        ASSERT_EQ(g, 0) << c.what;
        for (auto [i, j] : c.forbidden) MotionGrid_AddCell(g, i, j);
        CPath path;
        path.AddPoint(-1, -1, 7);  // a failed search leaves this alone
        EXPECT_EQ(MotionGrid_Path(g, &path, c.xs, c.ys, c.xg, c.yg, c.diagonal), c.found) << c.what;
        const Pts untouched = {{-1, -1}};
        EXPECT_EQ(Points(path), c.found ? c.points : untouched) << c.what;
        if (c.found) {
            EXPECT_EQ(path.GetKind(), 0) << c.what;
            EXPECT_FALSE(path.GetClosed()) << c.what;
        }
        // Checked after failed searches too, since a search that gives up also has to wipe its
        // marks.
        EXPECT_TRUE(OnlyFreeOrForbidden(g)) << c.what;
        MotionGrid_Destroy(g);
    }
}

TEST_F(GridTest, BadSizesMakeNoGridAndSlotsAreReused) {
    // In the last three rows the sides are valid on their own and the product is refused. In 32
    // bits 2147483647 squared would wrap to 1 and look tiny, and 4096 x 4097 is one row of cells
    // over the limit.
    const int32_t bad[][4] = {{0, 3, 10, 10}, {3, -1, 10, 10}, {3, 3, 0, 10}, {3, 3, 10, -5}, {100000, 100000, 1, 1},
                              {2147483647, 2147483647, 1, 1}, {1 << 12, (1 << 12) + 1, 1, 1}};
    for (const auto& b : bad) EXPECT_EQ(MotionGrid_Create(0, 0, b[0], b[1], b[2], b[3]), -1) << b[0] << " " << b[1];
    EXPECT_EQ(MotionGrid_Create(0, 0, 1 << 12, 1 << 12, 1, 1), 0);  // the cap itself is allowed
    EXPECT_EQ(MotionGrid_Create(0, 0, 2, 2, 1, 1), 1);
    MotionGrid_Destroy(0);
    EXPECT_EQ(MotionGrid_Get(0), nullptr);
    EXPECT_EQ(MotionGrid_Create(0, 0, 2, 2, 1, 1), 0);
    // Bad indices do nothing.
    MotionGrid_AddCell(7, 0, 0);
    MotionGrid_Destroy(-1);
    CPath p;
    EXPECT_FALSE(MotionGrid_Path(9, &p, 0, 0, 1, 1, false));
}

TEST_F(GridTest, CellsAndRectangles) {
    // 2 columns, 5 rows, at (10, 20), cells 10 x 10.
    const int32_t g = MotionGrid_Create(10, 20, 2, 5, 10, 10);
    const CGrid* grid = MotionGrid_Get(g);
    // Cells are stored column by column, five rows to a column, so cell 1,4 is index 1 * 5 + 4 =
    // 9, the last of the ten.
    auto at = [&](int i, int j) { return grid->cells[i * 5 + j]; };
    MotionGrid_AddCell(g, 1, 4);
    EXPECT_EQ(at(1, 4), -1);
    MotionGrid_ClearCell(g, 1, 4);  // the last row, with fewer columns than rows
    EXPECT_EQ(at(1, 4), 0);
    MotionGrid_AddCell(g, 2, 0);  // outside: nothing
    MotionGrid_AddCell(g, 0, 5);
    EXPECT_TRUE(std::all_of(grid->cells, grid->cells + 10, [](int32_t c) { return c == 0; }));

    // Corners in any order; less than a cell above or left of the grid still maps to cell 0.
    MotionGrid_AddRectangle(g, 25, 35, 5, 15);
    // Sorted, the corners are 5,15 and 25,35, which is -5 to 15 from the grid's origin on both
    // axes. Division by 10 truncates toward zero and gives cells 0 to 1, so row 2 stays free.
    EXPECT_EQ(at(0, 0), -1);
    EXPECT_EQ(at(1, 1), -1);
    EXPECT_EQ(at(1, 2), 0);
    MotionGrid_AddRectangle(g, 0, 0, 1000000000, 1000000000);  // clipped
    EXPECT_EQ(at(1, 4), -1);
    MotionGrid_ClearRectangle(g, 20, 60, 29, 69);
    EXPECT_EQ(at(1, 4), 0);
    EXPECT_EQ(at(0, 4), -1);
    MotionGrid_ClearAll(g);
    EXPECT_EQ(at(0, 4), 0);
    MotionGrid_AddRectangle(g, 40, 0, 50, 100);  // right of the grid: nothing
    // Subtracting the origin 10 from -2147483647 would leave the 32-bit range.
    MotionGrid_AddRectangle(g, -2147483647, -2147483647, -2147483647, 2147483647);  // far left, no overflow
    EXPECT_TRUE(std::all_of(grid->cells, grid->cells + 10, [](int32_t c) { return c == 0; }));
}

// ---- with a room ------------------------------------------------------------------------------

// Sprites: 0 solid 10 x 10, 1 a 100 x 10 wall. Objects: 0 objWall (solid), 1 objMover.
class PlannerTest : public Tables {
protected:
    // The order of the list given to LoadObjects fixes the indices, wall 0 and mover 1, that Put
    // is called with.
    void SetUp() override {
        Tables::SetUp();
        ASSERT_TRUE(mf::LoadSprites({mf::Solid(10, 10), mf::Solid(100, 10)}, &sprites_));
        tavw::ObjectDesc wall = Obj("objWall");
        wall.sprite = 1;
        wall.solid = true;
        tavw::ObjectDesc mover = Obj("objMover");
        mover.sprite = 0;
        ASSERT_TRUE(LoadObjects({wall, mover}));
        ASSERT_TRUE(Object_Prepare(false));
        room_ = new CRoom();
        Room_SetCurrent(room_);
    }
    // The planner settings are shared by the whole process, so they go back to 30, 10, 3, true for
    // the next test. The room stops being current before it is deleted, and the base tables go
    // last because a deleted instance still leaves the lists of its object.
    void TearDown() override {
        Motion_PotentialSettings(30, 10, 3, true);
        MotionGrid_FreeAll();
        Room_SetCurrent(nullptr);
        room_->DeleteActiveInstances();
        delete room_;
        Sprite_Clear();
        Tables::TearDown();
    }
    CInstance* Put(int32_t object, float x, float y) { return room_->CreateInstance(x, y, object); }
    std::vector<uint8_t> sprites_;
    CRoom* room_ = nullptr;
};

TEST_F(PlannerTest, GridCellsCoveredByInstances) {
    Put(0, 0, 100);  // box 0..99 x 100..109
    CInstance* m = Put(1, 155, 5);
    const int32_t g = MotionGrid_Create(0, 0, 20, 20, 10, 10);
    MotionGrid_AddInstance(g, m, false);
    const CGrid* grid = MotionGrid_Get(g);
    auto at = [&](int i, int j) { return grid->cells[i * 20 + j]; };
    EXPECT_EQ(at(15, 0), -1);
    EXPECT_EQ(at(16, 1), -1);  // the box 155..164 x 5..14 touches four cells
    EXPECT_EQ(at(17, 0), 0);
    // The wall spans columns 0 / 10 = 0 to 99 / 10 = 9 and row 10 alone, as both 100 / 10 and 109
    // / 10 give 10.
    for (CInstance* i = room_->active.head; i; i = i->next) MotionGrid_AddInstance(g, i, true);
    EXPECT_EQ(at(0, 10), -1);
    EXPECT_EQ(at(9, 10), -1);
    EXPECT_EQ(at(10, 10), 0);
    EXPECT_EQ(at(5, 11), 0);
}

TEST_F(PlannerTest, LinearStepsAndPaths) {
    CInstance* m = Put(1, 0, 0);
    EXPECT_TRUE(Motion_LinearStep(m, 3, 0, 5, kObjectAll, false));
    EXPECT_FLOAT_EQ(m->x, 3);
    EXPECT_TRUE(Motion_LinearStep(m, 3, 0, 5, kObjectAll, false));  // already there
    EXPECT_FALSE(Motion_LinearStep(m, 3, 100, 10, kObjectAll, false));
    EXPECT_FLOAT_EQ(m->y, 10);
    EXPECT_FLOAT_EQ(m->direction, 270);

    Put(0, 0, 100);
    m->SetPosition(0, 95);
    // At y = 98 the mover's box would reach down to 107 and overlap the wall. A caller that needs
    // a real arrival must compare the position, as true is returned here as well.
    EXPECT_TRUE(Motion_LinearStep(m, 0, 98, 5, kObjectAll, false));  // blocked goal: true, no move
    EXPECT_FLOAT_EQ(m->y, 95);

    // Toward a goal behind the wall: the points up to the wall, the instance back.
    m->SetPosition(0, 0);
    m->SetDirection(45);
    CPath p;
    EXPECT_FALSE(Motion_LinearPath(m, &p, 0, 200, 10, kObjectAll, false));
    // The points are y = 0, 10 and so on to 90. At 90 the box ends at 99, just short of the wall,
    // and at 100 it would overlap.
    ASSERT_EQ(p.GetPointCount(), 10);
    EXPECT_FLOAT_EQ(p.GetPoint(9).y, 90);
    EXPECT_FLOAT_EQ(m->y, 0);
    EXPECT_FLOAT_EQ(m->direction, 45);
    // Not solid to check all = false through the object form: the wall object blocks.
    EXPECT_FALSE(Motion_LinearPath(m, &p, 0, 200, 10, 0, true));
    // An open way ends exactly on the goal.
    EXPECT_TRUE(Motion_LinearPath(m, &p, 200, 0, 30, kObjectAll, true));
    // Six steps of 30 reach 180 and the last is shortened to 20. The length of 200 also shows that
    // the points of the earlier calls on the same path are gone.
    EXPECT_FLOAT_EQ(p.GetPoint(p.GetPointCount() - 1).x, 200);
    EXPECT_FLOAT_EQ(p.GetLength(), 200);
    // A tiny step ends at the step cap; a step of 0 is refused.
    EXPECT_FALSE(Motion_LinearPath(m, &p, 200, 0, 1e-30, kObjectAll, true));
    EXPECT_FALSE(Motion_LinearPath(m, &p, 200, 0, 0, kObjectAll, true));
}

TEST_F(PlannerTest, PotentialStepsTurnAtMostTheMaximumAndPathsGoRoundWalls) {
    // The three numeric settings are raised to 1 when they are given below it.
    Motion_PotentialSettings(0, 0, 0.5, false);
    const PotentialSettings s = Motion_GetPotentialSettings();
    EXPECT_EQ(s.maxRotation, 1);
    EXPECT_EQ(s.rotationStep, 1);
    EXPECT_EQ(s.ahead, 1);
    EXPECT_FALSE(s.onSpot);
    Motion_PotentialSettings(30, 10, 3, true);

    Put(0, 0, 100);
    CInstance* m = Put(1, 45, 60);
    m->SetDirection(0);
    for (int i = 0; i < 40; ++i) {
        const float before = m->direction;
        if (Motion_PotentialStep(m, 45, 200, 4, kObjectAll, false)) break;
        float turn = std::fabs(m->direction - before);
        // The raw difference is wrong across the 0/360 seam: from 350 to 10 it gives 340, and the
        // shorter way round is 360 - 340 = 20.
        turn = std::min(turn, 360 - turn);
        EXPECT_LE(turn, 30.0001f) << i;
    }

    m->SetPosition(45, 60);
    m->SetDirection(270);
    CPath p;
    ASSERT_TRUE(Motion_PotentialPath(m, &p, 45, 200, 4, 10, kObjectAll, false));
    const PathPoint last = p.GetPoint(p.GetPointCount() - 1);
    EXPECT_FLOAT_EQ(last.x, 45);
    EXPECT_FLOAT_EQ(last.y, 200);
    EXPECT_FLOAT_EQ(m->x, 45);
    EXPECT_FLOAT_EQ(m->y, 60);
    EXPECT_FLOAT_EQ(m->direction, 270);
    EXPECT_FALSE(Motion_PotentialPath(m, &p, 45, 200, 4, 0.5, kObjectAll, false));  // factor below 1
}

TEST_F(PlannerTest, ABoxedInPotentialPathGivesUp) {
    Put(0, 0, 100);
    CInstance* m = Put(1, 10, 100);  // inside the wall: every step of 1 is blocked
    CPath p;
    for (bool onSpot : {true, false}) {
        Motion_PotentialSettings(30, 10, 3, onSpot);
        EXPECT_FALSE(Motion_PotentialPath(m, &p, 10, 1000, 1, 1000, kObjectAll, false)) << onSpot;
        // So few points show that the planner stops because it is blocked, instead of running on
        // until the step cap.
        EXPECT_LE(p.GetPointCount(), 1 + 12) << onSpot;
        EXPECT_FLOAT_EQ(m->y, 100);
    }
    // So does a tiny step in the open, at the step cap.
    m->SetPosition(300, 300);
    // Adding 1e-30 to 300 rounds back to 300, so the mover never gets nearer and the cap has to
    // end the loop.
    EXPECT_FALSE(Motion_PotentialPath(m, &p, 300, 1000, 1e-30, 1000, kObjectAll, false));
}

}  // namespace
