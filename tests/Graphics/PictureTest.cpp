// Pictures drawn through the whole layer and read back from the game's screen.
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Files/DataFile/GameFile.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Graphics/GraphicsFixture.h"
#include "Graphics/PageFile.h"

namespace {

using tavw::Bytes;
using tavw::PageItem;

// A 16 x 16 page: red top-left quarter, green top-right, blue bottom-left, white bottom-right.
std::vector<uint32_t> Quarters() {
    std::vector<uint32_t> px(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px[y * 16 + x] = y < 8 ? (x < 8 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 8 ? 0xFF0000FFu : 0xFFFFFFFFu);
    return px;
}

TEST_F(GraphicsTest, ClearColourAndDrawingFollowEachViewAndPort) {
    Open(64, 48);
    // Pixel centring follows the first view's port.
    CentreOnPort(32, 48);
    ASSERT_TRUE(GR_D3D_Start_Frame());
    // View 0: room area (0, 0, 32, 48) into the left half; view 1: room area (100, 100, 32, 48)
    // into the right half.
    GR_D3D_Set_Viewport(0, 0, 32, 48);
    GR_D3D_Set_View_Projection(0, 0, 32, 48, 0);
    GR_Draw_Clear(0x0000FF);
    GR_D3D_Set_Viewport(32, 0, 32, 48);
    GR_D3D_Set_View_Projection(100, 100, 32, 48, 0);
    GR_Draw_Clear(0xFF0000);
    GR_Draw_Set_Color(0x00FF00);
    // With pixel centres half a pixel in, this covers room pixels 100 to 102.
    GR_Draw_Rectangle(100, 100, 103, 103, false);
    End();
    EXPECT_EQ(Px(0, 0), 0xFF0000u);
    EXPECT_EQ(Px(31, 47), 0xFF0000u);
    EXPECT_EQ(Px(36, 10), 0x0000FFu);
    EXPECT_EQ(Px(63, 47), 0x0000FFu);
    EXPECT_EQ(Px(32, 0), 0x00FF00u);
    EXPECT_EQ(Px(34, 2), 0x00FF00u);
    EXPECT_EQ(Px(35, 2), 0x0000FFu);
    EXPECT_EQ(Px(34, 3), 0x0000FFu);
    EXPECT_EQ(Px(31, 0), 0xFF0000u);
}

TEST_F(GraphicsTest, PageEntriesDrawFromRawPngAndDxtPages) {
    Open(64, 48);
    std::vector<uint32_t> q = Quarters();
    std::vector<Bytes> pages = {tavw::MakeRawBlock(16, 16, 0, q.data()), tavw::MakePng(16, 16, q.data()),
                                tavw::MakeDds(16, 16, q.data()), tavw::MakeRawBlock(16, 16, 1, q.data())};
    // One entry per page: its green quarter, drawn at 8 x 8.
    std::vector<PageItem> items;
    for (int16_t p = 0; p < 4; ++p) items.push_back({8, 0, 8, 8, 0, 0, 8, 8, 8, 8, p});
    PageFile file;
    ASSERT_TRUE(file.Build(pages, items, true));
    ASSERT_TRUE(file.Load());
    ASSERT_EQ(GR_TPE_Count(), 4);
    Begin(0x000000);
    for (int i = 0; i < 4; ++i) GR_Texture_Draw_TPE(GR_TPE_Get(i), float(i * 12), 4);
    End();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Near(Px(i * 12, 4), 0x00FF00u, 17));
        EXPECT_TRUE(Near(Px(i * 12 + 7, 11), 0x00FF00u, 17));
        EXPECT_EQ(Px(i * 12 + 8, 4), 0u);
        EXPECT_EQ(Px(i * 12, 12), 0u);
    }
    // A page that is not a power of two: 12 x 12, entry over its bottom-right 4 x 4.
    std::vector<uint32_t> odd(144, 0xFF000000u);
    for (int y = 8; y < 12; ++y)
        for (int x = 8; x < 12; ++x) odd[y * 12 + x] = 0xFFFFFF00u;
    Bytes rawPage = tavw::MakeRawBlock(12, 12, 0, odd.data());
    int32_t slot = GR_Texture_Load_Page(rawPage.data(), rawPage.size());
    ASSERT_GE(slot, 0);
    Begin(0x000000);
    GR_Texture_Draw_Part(slot, 8, 8, 4, 4, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    End();
    EXPECT_EQ(Px(20, 20), 0xFFFF00u);
    EXPECT_EQ(Px(23, 23), 0xFFFF00u);
    EXPECT_EQ(Px(24, 20), 0u);
}

// Pages decode several at a time: every PNG page (RGBA, RGB, one whose checksum is broken, one
// that does not decode at all) between raw ones lands on its own slot, slots in page order.
// Neither decoder checks checksums.
TEST_F(GraphicsTest, ManyPngPagesLoadInPageOrderWhateverDecodesThem) {
    Open(64, 48);
    constexpr int kPages = 20;
    std::vector<Bytes> pages;
    std::vector<PageItem> items;
    std::vector<uint32_t> colours;
    for (int p = 0; p < kPages; ++p) {
        const uint32_t c = 0xFF000000u | uint32_t((p * 37) & 0xFF) << 16 | uint32_t((p * 91) & 0xFF) << 8 | uint32_t(255 - p * 11);
        colours.push_back(c & 0xFFFFFFu);
        std::vector<uint32_t> px(16 * 16, c);
        if (p % 7 == 3) pages.push_back(tavw::MakeRawBlock(16, 16, 0, px.data()));
        else pages.push_back(tavw::MakePng(16, 16, px.data(), p % 3 == 1));
        items.push_back({0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(p)});
    }
    tavw::BreakPngChecksum(pages[5]);
    pages[9].resize(pages[9].size() / 2);  // cut short: decodes with neither
    // Decoded as the chunk is read, with the reader uploading; then decoded ahead, with the
    // device there to take the pages up on the filler's thread.
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead);
        PageFile file;
        ASSERT_TRUE(file.Build(pages, items, true));
        if (ahead) {
            FileView view(file.bytes.data(), file.bytes.size());
            GR_TXTR_Begin_Decoding(view, uint64_t(file.txtr), uint64_t(file.txtrLen));
            GR_TXTR_Device_Ready();
        }
        ASSERT_TRUE(file.Load());
        int32_t last = -1;
        for (int p = 0; p < kPages; ++p) {
            SCOPED_TRACE(p);
            TexturePageEntry* e = GR_TPE_Get(p);
            ASSERT_NE(e, nullptr);
            if (p == 9) continue;
            EXPECT_GT(e->textureIndex, last);
            last = e->textureIndex;
            Begin(0x000000);
            GR_Texture_Draw_TPE(e, 10, 10);
            End();
            EXPECT_TRUE(Near(Px(12, 12), colours[size_t(p)], 2)) << std::hex << Px(12, 12) << " " << colours[size_t(p)];
            EXPECT_EQ(Px(20, 20), 0u);
        }
    }
}

// Decoding begun before its chunk is read: when the file goes away first, stopping waits for
// the threads that read it (the sanitizers see any read after it was freed) and frees the pages
// already on the device; a chunk of another file is not served what was begun for this one.
TEST_F(GraphicsTest, PagesDecodingAheadStopWithTheirFileAndServeOnlyTheirOwnChunk) {
    Open(64, 48);
    auto build = [](PageFile& f, uint32_t base) {
        std::vector<Bytes> pages;
        std::vector<PageItem> items;
        for (int p = 0; p < 10; ++p) {
            std::vector<uint32_t> px(256 * 256, base + uint32_t(p) * 0x0A0B0Cu);
            pages.push_back(tavw::MakePng(256, 256, px.data()));
            items.push_back({0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(p)});
        }
        return f.Build(pages, items, true);
    };
    PageFile mine, other;
    ASSERT_TRUE(build(mine, 0xFF102030u));
    ASSERT_TRUE(build(other, 0xFF806040u));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(g_GameFile.AdoptCopy(mine.bytes.data(), mine.bytes.size()));
        FileView view = g_GameFile.View();
        GR_TXTR_Begin_Decoding(view, uint64_t(mine.txtr), uint64_t(mine.txtrLen));
        GR_TXTR_Device_Ready();
        if (round == 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // some pages are up by now
        g_GameFile.Reset();
    }
    FileView view(mine.bytes.data(), mine.bytes.size());
    GR_TXTR_Begin_Decoding(view, uint64_t(mine.txtr), uint64_t(mine.txtrLen));
    ASSERT_TRUE(other.Load());
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE(p);
        Begin(0x000000);
        GR_Texture_Draw_TPE(GR_TPE_Get(p), 10, 10);
        End();
        EXPECT_TRUE(Near(Px(12, 12), (0xFF806040u + uint32_t(p) * 0x0A0B0Cu) & 0xFFFFFFu, 2)) << std::hex << Px(12, 12);
    }
}

TEST_F(GraphicsTest, BlendModesCombineAsTheirFactorsSay) {
    Open(64, 48);
    struct Case {
        int mode;
        uint32_t want;
    } cases[] = {
        // Background 0x404040, source 0xC08000 at alpha 0.5 (127).
        {0, 0x806020},  // normal: s*a + d*(1-a)
        {1, 0xA08040},  // add: s*a + d
        {2, 0x706040},  // max: s*a + d*(1-s)
        {3, 0x102040},  // subtract: d*(1-s)
        {7, 0x806020},  // anything else is normal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Begin(0x404040);
        GR_Set_Blend_Mode(c.mode);
        GR_Draw_Set_Alpha(0.5);
        GR_Draw_Set_Color(0x0080C0);
        GR_Draw_Rectangle(0, 0, 20, 20, false);
        GR_Set_Blend_Mode(0);
        GR_Draw_Set_Alpha(1);
        End();
        EXPECT_TRUE(Near(Px(10, 10), c.want, 3));
    }
}

TEST_F(GraphicsTest, AlphaTestDropsTransparentPixelsOnlyWithHiddenSurfacesIn3D) {
    Open(64, 48);
    for (bool in3D : {false, true}) {
        SCOPED_TRACE(in3D);
        GraphicsHooks::g_3DMode = in3D;
        GR_Set_Hidden(true);
        Begin(0x0000FF);
        // Replace rather than blend, so only the alpha test can keep the background.
        GR_Set_Blend_Mode_Ext(2, 1);
        GR_Draw_Set_Alpha(0);
        GR_Draw_Set_Color(0x00FF00);
        // Full height: the 3D camera shows the room with y upwards.
        GR_Draw_Rectangle(0, 0, 20, 47, false);
        GR_Draw_Set_Alpha(1);
        GR_Set_Blend_Mode(0);
        End();
        EXPECT_EQ(Px(10, 24), in3D ? 0xFF0000u : 0x00FF00u);
    }
    GraphicsHooks::g_3DMode = false;
    GR_Set_Hidden(true);
}

TEST_F(GraphicsTest, RotationTurnsCounterClockwise) {
    Open(64, 48);
    // 8 x 8: a red top row over blue.
    std::vector<uint32_t> px(64, 0xFF0000FFu);
    for (int x = 0; x < 8; ++x) px[x] = 0xFFFF0000u;
    int32_t t = GR_Texture_Create_From_Pixels(8, 8, reinterpret_cast<uint8_t*>(px.data()), px.size() * 4);
    ASSERT_GE(t, 0);
    Begin(0x000000);
    GR_Texture_Draw_Ext(t, 0, 0, 20.5f, 30.5f, 1, 1, float(M_PI / 2), 0xFFFFFF, 1);
    End();
    // Turned a quarter counter-clockwise about (20.5, 30.5): pixels x 20..27, y 23..30, the
    // top row now down the left side.
    EXPECT_EQ(Px(20, 26), 0xFF0000u);
    EXPECT_EQ(Px(24, 26), 0x0000FFu);
    EXPECT_EQ(Px(27, 23), 0x0000FFu);
    EXPECT_EQ(Px(24, 32), 0u);
    EXPECT_EQ(Px(24, 21), 0u);
    EXPECT_EQ(Px(29, 26), 0u);
}

TEST_F(GraphicsTest, FullScreenLetterboxesTheGameAndReadsGamePixels) {
    Open(64, 48, 0x1 | 0x10);  // full screen, keep aspect ratio
    int32_t bw = g_Graphics.backBufferWidth, bh = g_Graphics.backBufferHeight;
    ASSERT_GT(bw, 64);
    GR_Window_Set_Color(0x00FFFFu);  // yellow borders
    Begin(0x0000FF);
    GR_Draw_Set_Color(0x00FF00);
    GR_Draw_Rectangle(0, 0, 7, 7, false);
    End();
    GR_Window_Set_Color(0);
    int32_t ox, oy;
    Graphics::GetLetterboxOffsets(&ox, &oy);
    double scale = std::min(double(bw) / 64, double(bh) / 48);
    int32_t shownW = int32_t(64 * scale), shownH = int32_t(48 * scale);
    EXPECT_NEAR(ox, (bw - shownW) / 2, 1);
    EXPECT_NEAR(oy, (bh - shownH) / 2, 1);
    int32_t w, h;
    uint32_t* bb = Graphics::ReadScreen(bw, bh, 0, 0, bw, bh, &w, &h);
    ASSERT_NE(bb, nullptr);
    auto at = [&](int x, int y) { return bb[int64_t(y) * w + x] & 0xFFFFFFu; };
    if (oy > 0) {
        EXPECT_EQ(at(bw / 2, oy / 2), 0xFFFF00u);
    }
    if (ox > 0) {
        EXPECT_EQ(at(ox / 2, bh / 2), 0xFFFF00u);
    }
    EXPECT_EQ(at(ox + shownW / 2, oy + shownH / 2), 0xFF0000u);    // the game's red
    EXPECT_EQ(at(ox + 2, oy + 2), 0x00FF00u);                       // its top-left square, scaled
    MEM_FREE(bb);
    // The game's own pixels are read from its screen, not from the scaled window.
    EXPECT_EQ(Px(3, 3), 0x00FF00u);
    EXPECT_EQ(Px(8, 8), 0xFF0000u);
    EXPECT_EQ(GR_Screen_Get_Pixel(64, 0), 0u);
}

TEST_F(GraphicsTest, SurfaceDrawnIntoShowsItsNewContentWhenDrawn) {
    Open(64, 48);
    int32_t surf = GR_Texture_Create(16, 16, true);
    ASSERT_GE(surf, 0);
    Begin(0x000000);
    Graphics::Flush();
    Graphics::PushRenderTarget();
    Graphics::SetRenderTarget(GR_Texture_Get_D3D(surf));
    GR_D3D_Set_Viewport(0, 0, 16, 16);
    GR_D3D_Set_View_Projection(0, 0, 16, 16, 0);
    GR_Draw_Clear_Alpha(0x00FFFF, 1);
    Graphics::Flush();
    Graphics::PopRenderTarget();
    GR_D3D_Set_Viewport(0, 0, 64, 48);
    GR_D3D_Set_View_Projection(0, 0, 64, 48, 0);
    GR_Texture_Draw(surf, 10, 10);
    End();
    EXPECT_EQ(Px(10, 10), 0xFFFF00u);
    EXPECT_EQ(Px(25, 25), 0xFFFF00u);
    EXPECT_EQ(Px(26, 26), 0u);
}

TEST_F(GraphicsTest, LostDeviceIsResetBeforeTheNextFrame) {
    Open(64, 48);
    g_Graphics.device->SimulateLost();
    trace_.clear();
    Begin(0x00FF00);
    End();
    EXPECT_NE(trace_.find("Free all surfaces\nGraphics::Reset()\n--Reset Begin\n"), std::string::npos) << trace_;
    EXPECT_NE(trace_.find("Graphics::Clear()\nD3D Settings Init\n"), std::string::npos);
    EXPECT_EQ(Px(5, 5), 0x00FF00u);
}

}  // namespace

namespace {

TEST_F(GraphicsTest, DisplayResetTakesThePendingSizeAndKeepsTheSwitches) {
    Open(64, 48);
    GR_Set_Blend_Mode(1);  // add
    g_Graphics.pendingWidth = 80;
    g_Graphics.pendingHeight = 60;
    ASSERT_TRUE(Graphics::Reset());
    EXPECT_EQ(g_Graphics.pendingWidth, -1);
    EXPECT_EQ(g_Graphics.screenTexture->Width(), 80u);
    EXPECT_EQ(g_Graphics.backBufferWidth, 80);
    s_gameW = 80;
    s_gameH = 60;
    Begin(0x404040);
    GR_Draw_Set_Color(0x404040);
    GR_Draw_Rectangle(60, 40, 79, 59, false);
    End();
    GR_Set_Blend_Mode(0);
    EXPECT_TRUE(Near(Px(70, 50), 0x808080u, 2));
    EXPECT_EQ(Px(10, 10), 0x404040u);
}

}  // namespace

namespace {

TEST_F(GraphicsTest, ViewAngleTurnsTheRoomAndCapturesClipToTheScreen) {
    Open(64, 64);
    ASSERT_TRUE(GR_D3D_Start_Frame());
    GR_D3D_Set_Viewport(0, 0, 64, 64);
    GR_D3D_Set_View_Projection(0, 0, 64, 64, 90);
    GR_Draw_Clear(0x000000);
    GR_Draw_Set_Color(0x0000FF);
    GR_Draw_Rectangle(56, 0, 64, 64, false);  // the room's right edge
    End();
    EXPECT_EQ(Px(32, 2), 0xFF0000u);   // now along the top
    EXPECT_EQ(Px(62, 32), 0u);
    EXPECT_EQ(Px(32, 32), 0u);
    int32_t w, h;
    uint32_t* px = GR_Screen_Capture(-10, -10, 20, 20, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(px[2 * 20 + 10] & 0xFFFFFFu, 0xFF0000u);
    MEM_FREE(px);
    EXPECT_EQ(GR_Screen_Capture(64, 0, 4, 4, &w, &h), nullptr);
    EXPECT_EQ(GR_Screen_Capture(0, 70, 4, 4, &w, &h), nullptr);
}

}  // namespace

namespace {

TEST_F(GraphicsTest, LinearFogMixesByDistanceFromTheCamera) {
    Open(64, 48);
    GraphicsHooks::g_3DMode = true;
    GR_Set_Hidden(true);
    // In 3D the camera stands the view's width (64) in front of the drawing plane.
    Begin(0x000000);
    GR_Set_Fog(true, 0xFFFFFF, 0, 128);  // white: the colour a marker-filled cache would lose
    GR_Draw_Set_Color(0x000000);
    GR_Draw_Rectangle(0, 0, 63, 47, false);
    GR_Set_Fog(false, 0, 0, 1);
    GraphicsHooks::g_DrawDepth = -1;  // in front, so the depth test lets it through
    GR_Draw_Rectangle(0, 0, 10, 47, false);
    GraphicsHooks::g_DrawDepth = 0;
    End();
    GraphicsHooks::g_3DMode = false;
    GR_Set_Hidden(true);
    EXPECT_TRUE(Near(Px(32, 24), 0x808080u, 6));
    EXPECT_EQ(Px(5, 24), 0u);
}

}  // namespace

namespace {

// Corners given in any order draw the same rectangle: sorted first, so the right edge that
// lies on a whole coordinate is the one moved out over its last pixel. Zoomed in a hundred
// times, that hundredth of a unit is one pixel.
TEST_F(GraphicsTest, RectanglesSortTheirCornersBeforeWideningTheFarEdge) {
    Open(64, 48);
    Begin(0x000000);
    GR_D3D_Set_View_Projection(9.5f, 9.5f, 0.64f, 0.48f, 0);
    GR_Draw_Set_Color(0xFFFFFF);
    GR_Draw_Rectangle(10, 9.6f, 9.7f, 9.9f, false);  // x 9.7 .. 10 (+ 0.01): pixels 20 .. 50
    End();
    struct {
        int x, y;
        uint32_t want;
    } probes[] = {{20, 20, 0xFFFFFF}, {50, 20, 0xFFFFFF}, {51, 20, 0}, {19, 20, 0}};
    for (const auto& p : probes) EXPECT_EQ(Px(p.x, p.y), p.want) << p.x << "," << p.y;
}

// The bar's colour runs from the minimum colour to the middle one over the first half and on
// to the maximum over the second.
TEST_F(GraphicsTest, HealthBarColourFollowsTheAmount) {
    Open(64, 48);
    Begin(0x000000);
    const uint32_t red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;  // script colours
    struct {
        double amount;
        uint32_t want;
    } rows[] = {{25, 0x808000}, {50, 0x00FF00}, {75, 0x008080}, {100, 0x0000FF}};
    for (int i = 0; i < 4; ++i)
        GR_Draw_Healthbar(0, float(i * 8), 40, float(i * 8 + 4), rows[i].amount, 0, red, green, blue, 0, false, false);
    End();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(Px(2, i * 8 + 2), rows[i].want, 3)) << rows[i].amount;
}

// The four arcs sit in their own corners: the sides are reached at their middles, the
// rectangle's corners are cut off.
TEST_F(GraphicsTest, RoundedRectangleArcsSitInTheirCorners) {
    Open(64, 48);
    Begin(0x000000);
    GR_Draw_Set_Color(0xFFFFFF);
    GR_Draw_Roundrect(10, 10, 50, 40, 16, 16, false);
    End();
    struct {
        int x, y;
        uint32_t want;
    } probes[] = {{30, 25, 0xFFFFFF}, {10, 25, 0xFFFFFF}, {49, 25, 0xFFFFFF}, {30, 10, 0xFFFFFF}, {30, 39, 0xFFFFFF},
                  {11, 11, 0},        {49, 11, 0},        {11, 39, 0},        {49, 39, 0}};
    for (const auto& p : probes) EXPECT_EQ(Px(p.x, p.y), p.want) << p.x << "," << p.y;
}

}  // namespace
