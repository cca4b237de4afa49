// Start-up of the drawing layer on a window and the frame loop's use of it.
#include "Files/Graphics/Graphics_Install.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Steps.h"
#include "Graphics/GraphicsFixture.h"

namespace {

class GraphicsInstallTest : public GraphicsTest {
protected:
    // Makes the window but does not call Open, because Graphics_Start has to create the device
    // itself. The capture is set first so that the trace holds the start-up lines.
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("test", 0, 0, 64, 48, SDL_WINDOW_OPENGL);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        Console_SetCapture(&trace_);
    }
};

TEST_F(GraphicsInstallTest, StartMakesTheDeviceThenTheResourceTexturesInOrder) {
    ASSERT_TRUE(Graphics_Start(window_, 64, 48, 0, GraphicsStartOptions{}));
    EXPECT_TRUE(GR_D3D_Has_Device());
    size_t init = trace_.find("GR_D3D_Init()\n"), bg = trace_.find("Background_InitTextures()\n"),
           spr = trace_.find("Sprite_InitTextures()\n"), font = trace_.find("Font_InitTextures()\n");
    // A missing line gives npos, the largest value, so a found font line and the rising order
    // below prove that all four are present.
    ASSERT_NE(font, std::string::npos) << trace_;
    EXPECT_LT(init, bg);
    EXPECT_LT(bg, spr);
    EXPECT_LT(spr, font);
}

TEST_F(GraphicsInstallTest, FramesAreBracketedAndTheDisplayResets) {
    ASSERT_TRUE(Graphics_Start(window_, 64, 48, 0, GraphicsStartOptions{}));
    s_gameW = 64;
    s_gameH = 48;
    GR_D3D_Start_Frame();
    EXPECT_TRUE(Graphics::FrameOpen());
    GR_D3D_Set_Viewport(0, 0, 64, 48);
    // Script colours keep red in the low byte and Px swaps it to the top, hence 0xFF0000 below.
    GR_Draw_Clear(0xFF0000FFu);  // script red
    GR_D3D_Finish_Frame(true);
    EXPECT_FALSE(Graphics::FrameOpen());
    EXPECT_EQ(Px(10, 10), 0xFF0000u);

    g_Graphics.displayChangePending = true;
    // Emptied so that the reset line found below can only come from this call.
    trace_.clear();
    Graphics_ResetDisplay();
    EXPECT_NE(trace_.find("--Reset Begin"), std::string::npos);
    EXPECT_FALSE(g_Graphics.displayChangePending);
    // A whole frame after the reset shows that the device is still there once drawing resumes.
    GR_D3D_Start_Frame();
    GR_D3D_Finish_Frame(false);
    EXPECT_TRUE(GR_D3D_Has_Device());
}

}  // namespace
