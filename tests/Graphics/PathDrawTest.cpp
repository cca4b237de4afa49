// Paths and grids on the screen: a path drawn where it lies or from a given start, one too short
// to draw, and a grid's forbidden and free cells.
#include "Graphics/GraphicsFixture.h"

#include "Files/Motion/Motion_Grid.h"
#include "Files/Path/Path_Class.h"

namespace {

CPath Line(float x1, float y1, float x2, float y2) {
    CPath p;
    p.SetClosed(false);
    p.AddPoint(x1, y1, 100);
    p.AddPoint(x2, y2, 100);
    return p;
}

TEST_F(GraphicsTest, PathsDrawAsLinesAndGridsAsColouredCells) {
    Open(64, 48);
    Begin(0x000000);
    GR_Draw_Set_Color(0xFFFFFF);
    Line(10, 10, 50, 10).Draw(0, 0, true);    // where it lies
    Line(10, 10, 50, 10).Draw(5, 30, false);  // starting at (5, 30)
    Line(20, 40, 22, 40).Draw(0, 0, true);    // 2 long: nothing
    Line(0, 0, 1e30f, 0).Draw(0, 0, true);    // far too long to count its vertices: nothing, at once
    const int32_t g = MotionGrid_Create(40, 36, 2, 1, 8, 8);
    MotionGrid_AddCell(g, 1, 0);
    MotionGrid_Draw(g);
    MotionGrid_FreeAll();
    End();
    // Lines land on the pixel row above their y (pixel centres are half a pixel in).
    EXPECT_EQ(Px(10, 9), 0xFFFFFFu);
    EXPECT_EQ(Px(49, 9), 0xFFFFFFu);
    EXPECT_EQ(Px(51, 9), 0x000000u);
    EXPECT_EQ(Px(5, 29), 0xFFFFFFu);
    EXPECT_EQ(Px(44, 29), 0xFFFFFFu);
    EXPECT_EQ(Px(46, 29), 0x000000u);
    EXPECT_EQ(Px(21, 39), 0x000000u);
    EXPECT_EQ(Px(5, 0), 0x000000u);
    EXPECT_EQ(Px(44, 40), 0x008000u);  // free: green
    EXPECT_EQ(Px(52, 40), 0xFF0000u);  // forbidden: red
}

}  // namespace
