// 3D mode, the drawing depth, the world stack, the transforms and the cameras.
#include <cmath>

#include "Files/Graphics/Graphics_3D.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Platform/Maths.h"
#include "tests/Graphics/GraphicsFixture.h"

namespace {

// Reads the matrix back from the graphics layer, so the tests check what the GR_3D_Transform calls
// left there. Its translation is in row 3, so m[3][0] is the x offset.
Matrix World() {
    Matrix m;
    Graphics::GetTransform(2, &m);
    return m;
}

::testing::AssertionResult SameMatrix(const Matrix& a, const Matrix& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-5f)
                return ::testing::AssertionFailure() << "differs at [" << r << "][" << c << "]: " << a.m[r][c] << " vs " << b.m[r][c];
    return ::testing::AssertionSuccess();
}

class D3DStateTest : public GraphicsTest {
protected:
    // Runs before the base teardown, while the layer is still up. Leaving 3D mode through
    // GR_3D_Set_Mode also turns off hidden surfaces and the perspective flag, and the stack and
    // world matrix are emptied for the next test.
    void TearDown() override {
        GR_3D_Stack_Clear();
        GR_3D_Set_Mode(false);
        GR_3D_Transform_Set_Identity();
        GraphicsTest::TearDown();
    }
};

}  // namespace

TEST_F(D3DStateTest, StackHoldsFiftyOneWorldsAndRefusesBeyond) {
    Open(64, 48);
    GR_3D_Stack_Clear();
    EXPECT_TRUE(GR_3D_Stack_Empty());
    // The braced list runs all three calls before the loop checks their results, so each one meets
    // an empty stack.
    for (bool op : {GR_3D_Stack_Pop(), GR_3D_Stack_Top(), GR_3D_Stack_Discard()}) EXPECT_FALSE(op);
    for (int i = 0; i < 51; ++i) {
        GR_3D_Transform_Set_Translation(float(i), 0, 0);
        ASSERT_TRUE(GR_3D_Stack_Push()) << i;
    }
    // The value 99 marks the refused world: had the 52nd push been stored, Top would give 99
    // rather than 50.
    GR_3D_Transform_Set_Translation(99, 0, 0);
    EXPECT_FALSE(GR_3D_Stack_Push());
    // Top restores without removing; pops come back in reverse order.
    ASSERT_TRUE(GR_3D_Stack_Top());
    EXPECT_EQ(World().m[3][0], 50.0f);
    // Top left its entry in place, so the first pop gives 50 again and 51 pops empty the stack.
    for (int i = 50; i >= 0; --i) {
        ASSERT_TRUE(GR_3D_Stack_Pop()) << i;
        EXPECT_EQ(World().m[3][0], float(i));
    }
    EXPECT_FALSE(GR_3D_Stack_Pop());
    EXPECT_TRUE(GR_3D_Stack_Empty());
    ASSERT_TRUE(GR_3D_Stack_Push());
    EXPECT_TRUE(GR_3D_Stack_Discard());
    EXPECT_TRUE(GR_3D_Stack_Empty());
}

TEST_F(D3DStateTest, DrawingDepthIsZeroIn2DAndClampedIn3D) {
    Open(64, 48);
    // The limits are 16000 either way and are themselves allowed: 20000 becomes 16000, while 500
    // is kept in 3D and becomes 0 in 2D.
    struct Case {
        bool mode;
        float z, want;
    } cases[] = {{false, 500, 0}, {true, 500, 500}, {true, 20000, 16000}, {true, -20000, -16000}, {true, 16000, 16000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        GR_3D_Set_Mode(c.mode);
        GR_3D_Set_Depth(c.z);
        EXPECT_EQ(GraphicsHooks::g_DrawDepth, c.want);
    }
}

TEST_F(D3DStateTest, ModeOnTwiceSwitchesHiddenSurfacesOnce) {
    Open(64, 48);
    EXPECT_FALSE(Graphics::ZEnabled());
    EXPECT_TRUE(GR_3D_Set_Mode(true));
    EXPECT_TRUE(Graphics::ZEnabled());
    EXPECT_TRUE(GR_D3D_Get_Perspective_Flag());
    const uint64_t sends = Graphics::RenderStateSends();
    // A game that turned hidden surfaces off keeps that when the mode is set again.
    GR_Set_Hidden(false);
    const uint64_t afterOff = Graphics::RenderStateSends();
    EXPECT_GT(afterOff, sends);
    // The second call still succeeds but sends no render state, which is why hidden surfaces stay
    // off.
    EXPECT_TRUE(GR_3D_Set_Mode(true));
    EXPECT_EQ(Graphics::RenderStateSends(), afterOff);
    EXPECT_FALSE(Graphics::ZEnabled());
    // Turned on again so that the check after leaving 3D mode can fail; otherwise the flag would
    // already be false.
    GR_Set_Hidden(true);
    GR_3D_Set_Mode(false);
    EXPECT_FALSE(Graphics::ZEnabled());
    EXPECT_FALSE(GR_D3D_Get_Perspective_Flag());
}

TEST_F(D3DStateTest, TransformsComposeInWorldOrder) {
    Open(64, 48);
    // The axis form about +z agrees with the z rotation, set and added alike.
    GR_3D_Transform_Set_Rotation_Z(30);
    const Matrix z = World();
    GR_3D_Transform_Set_Rotation_Axis(0, 0, 1, 30);
    EXPECT_TRUE(SameMatrix(World(), z));
    // The Add calls build on the current world, so it must be identity to match the Set form.
    GR_3D_Transform_Set_Identity();
    // An axis of length 2 gives the same matrix as one of length 1: only its direction counts.
    GR_3D_Transform_Add_Rotation_Axis(0, 0, 2, 30);
    EXPECT_TRUE(SameMatrix(World(), z));

    // A translation added after a quarter turn moves along the world x axis, and the turned
    // x axis now points along world y.
    GR_3D_Transform_Set_Rotation_Z(90);
    GR_3D_Transform_Add_Translation(10, 0, 0);
    Matrix m = World();
    EXPECT_NEAR(m.m[3][0], 10, 1e-5);
    EXPECT_NEAR(m.m[3][1], 0, 1e-5);
    // The absolute value leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(m.m[0][1]), 1, 1e-5);
    EXPECT_NEAR(m.m[0][0], 0, 1e-5);

    // Scaling added after a translation scales the translation too.
    GR_3D_Transform_Set_Translation(1, 2, 3);
    GR_3D_Transform_Add_Scaling(2, 3, 4);
    m = World();
    EXPECT_EQ(m.m[3][0], 2);
    EXPECT_EQ(m.m[3][1], 6);
    EXPECT_EQ(m.m[3][2], 12);
}

TEST_F(D3DStateTest, BothCamerasCentreTheirRectangleAndMarkSurfaceDrawing) {
    Open(64, 48);
    GR_3D_Set_Mode(true);
    for (bool ortho : {true, false}) {
        SCOPED_TRACE(ortho);
        // Begin sets a 2D view of its own, so the camera has to be set after it.
        Begin(0x000000);
        if (ortho)
            GR_3D_Set_Projection_Ortho(200, 100, 64, 48, 0);
        else
            GR_3D_Set_Projection_Perspective(200, 100, 64, 48, 0);
        EXPECT_EQ(g_SpriteDrawState.projectionOverride, ortho);
        GR_3D_Set_Depth(0);
        GR_Draw_Set_Color(0x00FF00);
        // The camera's rectangle starts at (200, 100), so this one covers about 28..36 by 20..28
        // on screen, around the centre (32, 24) and clear of both corner pixels.
        GR_Draw_Rectangle(228, 120, 236, 128, false);
        End();
        EXPECT_EQ(Px(32, 24), 0x00FF00u);
        EXPECT_EQ(Px(4, 4), 0u);
        EXPECT_EQ(Px(60, 44), 0u);
    }
    GR_3D_Set_Projection_Ext(0, 0, -100, 0, 0, 0, 0, 1, 0, 90, 1, 1, 1000);
    EXPECT_FALSE(g_SpriteDrawState.projectionOverride);
}
