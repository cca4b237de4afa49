// Surfaces drawn into and with, the view map that takes window positions into the room, and
// the BMP images and replaced files of screen saves.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Files/Base/FileReplace.h"
#include "Files/Graphics/Graphics_ImageFile.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Platform/Win32/TBitmapM.h"
#include "Files/Run/Run_Frame.h"
#include "Graphics/GraphicsFixture.h"

namespace {

class SurfaceTest : public GraphicsTest {
protected:
    void SetUp() override { Open(64, 48); }
    // The surface's pixel as 0xRRGGBB.
    uint32_t SPx(int32_t s, int32_t x, int32_t y) {
        int32_t w = 0, h = 0;
        uint32_t* px = GR_Surface_Read(s, x, y, 1, 1, &w, &h);
        if (!px) return 0xDEADBEEF;
        uint32_t c = px[0] & 0xFFFFFFu;
        MEM_FREE(px);
        return c;
    }
    // A surface filled with one colour (0x00BBGGRR).
    int32_t Filled(int32_t w, int32_t h, uint32_t colour) {
        int32_t s = GR_Surface_Create(w, h);
        EXPECT_TRUE(GR_Surface_Set_Target(s));
        GR_Draw_Clear(0xFF000000u | colour);
        EXPECT_TRUE(GR_Surface_Reset_Target());
        return s;
    }
};

TEST_F(SurfaceTest, TableReusesFreedIndicesAndRefusesUnusableSizes) {
    int32_t a = GR_Surface_Create(8, 8), b = GR_Surface_Create(8, 8), c = GR_Surface_Create(8, 8);
    EXPECT_EQ(std::vector<int32_t>({a, b, c}), std::vector<int32_t>({0, 1, 2}));
    GR_Surface_Free(b);
    EXPECT_FALSE(GR_Surface_Exists(b));
    EXPECT_EQ(GR_Surface_Get_Width(b), -1);
    EXPECT_EQ(GR_Surface_Get_Texture(b), -1);
    EXPECT_EQ(GR_Surface_Create(4, 2), 1);
    EXPECT_EQ(GR_Surface_Get_Width(1), 4);
    EXPECT_EQ(GR_Surface_Get_Height(1), 2);
    for (auto [w, h] : {std::pair{0, 8}, {8, -1}, {20000, 8}, {8, 1 << 30}}) EXPECT_EQ(GR_Surface_Create(w, h), -1) << w << "x" << h;
    EXPECT_FALSE(GR_Surface_Exists(3));
    // A device reset takes every surface; game code makes them again.
    GR_D3D_Reset();
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(GR_Surface_Exists(i));
}

TEST_F(SurfaceTest, TargetsDoNotNestAndTheScreenComesBackWithItsView) {
    Begin();
    GR_D3D_Set_View_Projection(5, 6, 64, 48, 0);
    const int32_t depth = Graphics::RenderTargetDepth();
    int32_t a = GR_Surface_Create(8, 8), b = GR_Surface_Create(16, 4);
    EXPECT_FALSE(GR_Surface_Reset_Target());  // nothing to reset
    ASSERT_TRUE(GR_Surface_Set_Target(a));
    EXPECT_TRUE(GR_Surface_Drawing_Into());
    EXPECT_TRUE(GR_Surface_Set_Target(a));  // already the target
    EXPECT_EQ(Graphics::RenderTargetDepth(), depth + 1);
    ASSERT_TRUE(GR_Surface_Set_Target(b));  // resets to the screen first
    EXPECT_EQ(Graphics::RenderTargetDepth(), depth + 1);
    EXPECT_EQ(GR_Surface_Get_Target(), b);
    float view[5];
    GR_D3D_Get_View_Area(view);
    EXPECT_EQ(view[2], 16.0f);
    // Freeing the target returns drawing to the screen with the screen's view.
    GR_Surface_Free(b);
    EXPECT_EQ(GR_Surface_Get_Target(), -1);
    EXPECT_FALSE(GR_Surface_Drawing_Into());
    EXPECT_EQ(Graphics::RenderTargetDepth(), depth);
    GR_D3D_Get_View_Area(view);
    EXPECT_EQ(view[0], 5.0f);
    EXPECT_EQ(view[1], 6.0f);
    EXPECT_FALSE(GR_Surface_Set_Target(b));
    EXPECT_FALSE(GR_Surface_Set_Target(-1));
    // A target left open at the frame's end is gone with it: the next set targets again.
    ASSERT_TRUE(GR_Surface_Set_Target(a));
    End();
    EXPECT_EQ(GR_Surface_Get_Target(), -1);
    Begin();
    const int32_t open = Graphics::RenderTargetDepth();
    ASSERT_TRUE(GR_Surface_Set_Target(a));
    EXPECT_EQ(Graphics::RenderTargetDepth(), open + 1);
    GR_Draw_Clear(0xFF0000FFu);
    GR_Surface_Reset_Target();
    End();
    EXPECT_EQ(SPx(a, 3, 3), 0xFF0000u);
}

TEST_F(SurfaceTest, DrawnIntoDrawnStretchedCopiedAndNeverReadWhileWritten) {
    Begin(0x000000);
    int32_t green = Filled(8, 4, 0x00FF00);
    // 8 x 4 stretched to 16 x 16: scales 2 and 4.
    GR_Surface_Draw_Stretched(green, 0, 0, 16, 16, 0xFFFFFF, 1);
    GR_Surface_Draw(green, 40, 40);
    End();
    EXPECT_EQ(Px(14, 14), 0x00FF00u);
    EXPECT_EQ(Px(17, 3), 0u);
    EXPECT_EQ(Px(3, 17), 0u);
    EXPECT_EQ(Px(47, 43), 0x00FF00u);
    EXPECT_EQ(Px(48, 40), 0u);

    // The target drawn into itself draws nothing; a copy onto itself goes through a temporary.
    Begin();
    int32_t s = Filled(8, 8, 0x0000FF);
    ASSERT_TRUE(GR_Surface_Set_Target(s));
    GR_Draw_Set_Color(0xFF0000);
    GR_Draw_Rectangle(0, 0, 4, 8, false);  // left half blue
    GR_Surface_Draw_Stretched(s, 0, 0, 8, 8, 0xFFFFFF, 1);
    GR_Surface_Reset_Target();
    End();
    EXPECT_EQ(SPx(s, 6, 2), 0xFF0000u) << "still red on the right: the self draw drew nothing";
    EXPECT_EQ(SPx(s, 1, 2), 0x0000FFu);
    GR_Surface_Copy(s, 4, 0, s, 0, 0, 4, 8);
    EXPECT_EQ(SPx(s, 6, 2), 0x0000FFu);
    // Between surfaces the copy is cut to the destination.
    const int32_t small = Filled(8, 4, 0x00FF00);
    Begin();
    GR_Surface_Draw(small, 40, 0);  // its texture now holds the green
    End();
    GR_Surface_Copy(small, 2, 0, s, 4, 0, 8, 8);
    EXPECT_EQ(SPx(small, 1, 1), 0x00FF00u);
    EXPECT_EQ(SPx(small, 3, 2), 0x0000FFu);
    EXPECT_EQ(SPx(small, 5, 3), 0x0000FFu);
    EXPECT_EQ(SPx(small, 7, 3), 0x00FF00u) << "the source ends at its own edge";
    // Drawn after the copy, the surface shows what was copied into it.
    Begin();
    GR_Surface_Draw(small, 0, 0);
    End();
    EXPECT_EQ(Px(3, 2), 0x0000FFu);
    EXPECT_EQ(Px(1, 1), 0x00FF00u);

    // Reading is clipped to the surface and sized by what was read.
    int32_t w = 0, h = 0;
    uint32_t* px = GR_Surface_Read(s, -2, 6, 20, 20, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 2);
    MEM_FREE(px);
    EXPECT_EQ(GR_Surface_Read(s, 8, 0, 4, 4, &w, &h), nullptr);
    TBitmap* b = GR_Surface_To_Bitmap(s, 4, 4, 100, 100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), 4);
    EXPECT_EQ(b->GetHeight(), 4);
    delete b;
}

// ---------------------------------------------------------------- view map

class ViewMapTest : public GraphicsTest {
protected:
    void SetUp() override {
        Open(64, 48);
        GR_View_Map_Clear();
        Client(64, 48);
    }
    void TearDown() override {
        GR_View_Map_Clear();
        GraphicsTest::TearDown();
    }
    void Client(int32_t w, int32_t h) {
        g_Graphics.clientWidth = w;
        g_Graphics.clientHeight = h;
    }
    std::pair<int32_t, int32_t> Room(int32_t wx, int32_t wy) {
        int32_t x = -999, y = -999;
        GR_Window_To_Room(wx, wy, &x, &y);
        return {x, y};
    }
};

TEST_F(ViewMapTest, WindowPositionsMapThroughTheTopmostViewThatHoldsThem) {
    using P = std::pair<int32_t, int32_t>;
    // Without views the client area scales to the screen.
    Client(128, 96);
    EXPECT_EQ(Room(100, 50), P(50, 25));
    Client(64, 48);
    // View 0 shows room (100, 100, 64, 48) on the whole screen; view 3 shows room (0, 0, 16, 16)
    // doubled in the screen's top-left 32 x 32.
    GR_View_Map_Set(0, 0, 0, 64, 48, 100, 100, 64, 48, 0, 1);
    GR_View_Map_Set(3, 0, 0, 32, 32, 0, 0, 16, 16, 0, 1);
    GR_View_Map_Set(3, 0, 0, 32, 32, 0, 0, 16, 16, 0, 1);  // set again: counted once
    EXPECT_EQ(GR_View_Map_Active_Count(), 2);
    struct Case {
        int32_t wx, wy;
        P room;
        const char* why;
    } cases[] = {
        {10, 10, {5, 5}, "the overlap maps through the higher view"},
        {40, 10, {140, 110}, "only view 0 holds it"},
        {63, 47, {163, 147}, "the far corner"},
    };
    for (const Case& c : cases) EXPECT_EQ(Room(c.wx, c.wy), c.room) << c.why;
    // A point outside every view keeps the lowest view's mapping.
    GR_View_Map_Remove(0);
    GR_View_Map_Remove(0);
    EXPECT_EQ(GR_View_Map_Active_Count(), 1);
    EXPECT_EQ(Room(40, 40), P(20, 20));
    // Indices outside the table are ignored.
    GR_View_Map_Set(32, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1);
    GR_View_Map_Set(-1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1);
    EXPECT_EQ(GR_View_Map_Active_Count(), 1);
}

TEST_F(ViewMapTest, TurnedViewsMapBackAndUnmappablePositionsWriteNothing) {
    // A view turned by 90 degrees: the room point a screen point shows maps back to it.
    GR_View_Map_Set(1, 0, 0, 64, 48, 200, 100, 64, 48, 90, 1);
    for (auto [rx, ry] : {std::pair{232, 124}, {220, 110}, {240, 130}}) {
        int32_t sx = 0, sy = 0, x = 0, y = 0;
        GR_View_Map_To_Window(1, rx, ry, &sx, &sy);
        GR_View_Map_To_Room(1, sx, sy, &x, &y);
        EXPECT_NEAR(x, rx, 1) << rx << "," << ry << " via " << sx << "," << sy;
        EXPECT_NEAR(y, ry, 1) << rx << "," << ry;
    }
    // The view's centre stays where it is.
    int32_t x = 0, y = 0;
    GR_View_Map_To_Room(1, 32, 24, &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(232, 124));
    // A port of no size, an inactive entry and a client area of no size leave the output alone.
    GR_View_Map_Set(2, 0, 0, 0, 48, 0, 0, 64, 48, 0, 1);
    for (int32_t i : {2, 5, 40}) {
        x = y = -7;
        GR_View_Map_To_Room(i, 10, 10, &x, &y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(-7, -7)) << i;
    }
    Client(0, 0);
    x = y = -7;
    GR_View_Map_To_Room(1, 10, 10, &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-7, -7));
    EXPECT_FALSE(GR_Window_To_Screen(10, 10, &x, &y));
    // A minimised window leaves the mouse where it last was in the room.
    Client(64, 48);
    const int32_t before = GR_Mouse_Room_X(0);
    Client(0, 0);
    EXPECT_EQ(GR_Mouse_Room_X(0), before);
    EXPECT_EQ(GR_Mouse_Room_X(6), 0);
    EXPECT_EQ(GR_Mouse_Room_Y(-1), 0);
}

TEST_F(ViewMapTest, WindowSizesBelowOnePixelAreRefused) {
    g_Graphics.pendingWidth = g_Graphics.pendingHeight = -1;
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, -5}}) {
        GR_Window_Set_Size(w, h);
        GR_Window_Set_Rectangle(0, 0, w, h);
        EXPECT_EQ(g_Graphics.pendingWidth, -1) << w << "x" << h;
    }
    GR_Window_Set_Size(100, 80);
    EXPECT_EQ(g_Graphics.pendingWidth, 100);
    EXPECT_EQ(g_Graphics.pendingHeight, 80);
    EXPECT_TRUE(g_Graphics.displayChangePending);
    // The colour is kept without alpha; the cursor keeps any value it is given.
    GR_Window_Set_Color(0xAAFF0000u);
    EXPECT_EQ(GR_Window_Get_Color(), 0xFF0000u);
    GR_Window_Set_Cursor(7);
    EXPECT_EQ(GR_Window_Get_Cursor(), 7);
    GR_Window_Set_Color(0);
    Run_ResetFrameState();
}

// ---------------------------------------------------------------- image files

std::vector<uint8_t> Bytes(const uint8_t* p, int64_t n) { return std::vector<uint8_t>(p, p + n); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(ImageFile, BmpRowsArePaddedAndBottomUp) {
    // 3 x 2: rows of 9 bytes padded to 12; 4 x 2: rows of 12 with no padding.
    const uint32_t px[8] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C};
    for (int32_t w : {3, 4}) {
        int64_t size = 0;
        uint8_t* image = GR_Create_BMP_Image(px, w, 2, &size, 4);
        ASSERT_NE(image, nullptr);
        std::vector<uint8_t> b = Bytes(image, size);
        MEM_FREE(image);
        ASSERT_EQ(size, 78) << w;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32(b, 2), 78u);
        EXPECT_EQ(U32(b, 10), 54u);
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(U32(b, 18), uint32_t(w));
        EXPECT_EQ(U32(b, 22), 2u);
        EXPECT_EQ(b[28], 24);
        EXPECT_EQ(U32(b, 34), 24u);
        // The source's top-left pixel starts the last row; the first row is the bottom one.
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 66, b.begin() + 69), (std::vector<uint8_t>{0x33, 0x22, 0x11}));
        const uint32_t bottomLeft = px[w];
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 57),
                  (std::vector<uint8_t>{uint8_t(bottomLeft), uint8_t(bottomLeft >> 8), uint8_t(bottomLeft >> 16)}));
        if (w == 3) EXPECT_EQ(std::vector<uint8_t>(b.begin() + 63, b.begin() + 66), (std::vector<uint8_t>{0, 0, 0}));
    }
    int64_t size = 1;
    EXPECT_EQ(GR_Create_BMP_Image(px, 0, 2, &size, 4), nullptr);
    EXPECT_EQ(size, 0);
    // A size whose image does not fit the file's 32-bit fields is refused, not wrapped.
    EXPECT_EQ(GR_Create_BMP_Image(px, 0x7FFFFFFF, 0x7FFFFFFF, &size, 4), nullptr);
}

TEST(ImageFile, SavesReplaceTheirFileWholeAndLeaveNothingOnFailure) {
    static std::string dir;
    dir = (std::filesystem::temp_directory_path() / ("tav_save_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir + "/shot.bmp.d");
    LoadSave_Folders folders;
    folders.gameDirectory = [] { return dir.c_str(); };
    folders.saveDirectory = [] { return dir.c_str(); };
    LoadSave_SetFolders(folders);
    const uint32_t px[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    ASSERT_TRUE(GR_Save_BMP("shot.bmp", px, 2, 2));
    EXPECT_EQ(std::filesystem::file_size(dir + "/shot.bmp"), 54u + 2 * 8);
    ASSERT_TRUE(GR_Save_BMP("shot.bmp", px, 1, 1));
    EXPECT_EQ(std::filesystem::file_size(dir + "/shot.bmp"), 54u + 4);
    // A folder in the way is not replaced.
    EXPECT_FALSE(GR_Save_BMP("shot.bmp.d", px, 1, 1));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/shot.bmp.d"));
    // A write that cannot finish removes its partial file and keeps the old one.
    FileReplace r;
    FILE* f = FileReplace_Begin(&r, (dir + "/shot.bmp").c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("cut", f);
    EXPECT_FALSE(FileReplace_Finish(&r, false));
    EXPECT_EQ(std::filesystem::file_size(dir + "/shot.bmp"), 54u + 4);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
    std::filesystem::remove_all(dir);
    LoadSave_SetFolders({});
}

}  // namespace
