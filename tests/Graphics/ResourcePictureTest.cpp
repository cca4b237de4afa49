// Sprites, backgrounds and text drawn through the whole drawing layer and read back.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Platform/Win32/TBitmapM.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Graphics/GraphicsFixture.h"
#include "Sprite/ResourceFixture.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace {

using tavw::PageItem;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// 16 x 16: red top-left quarter, green top-right, blue bottom-left, white bottom-right.
std::vector<uint32_t> Quarters() {
    std::vector<uint32_t> px(256);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px[size_t(y * 16 + x)] = y < 8 ? (x < 8 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 8 ? 0xFF0000FFu : 0xFFFFFFFFu);
    return px;
}

PageItem Entry(int16_t x, int16_t y, int16_t w, int16_t h) {
    PageItem e;
    e.x = x;
    e.y = y;
    e.width = e.cropWidth = e.fullWidth = w;
    e.height = e.cropHeight = e.fullHeight = h;
    e.page = 0;
    return e;
}

class ResourcePictureTest : public GraphicsTest {
protected:
    void SetUp() override {
        Open(64, 48);
        BuiltinImages_SetTable();
        GR_Texture_Set_Interpolation(false);
        Sprite_Clear();
        Background_Clear();
        Font_Clear();
        GR_Texture_Pages_Free();
        g_SpriteDrawState = SpriteDrawState{};
        g_SpriteDrawState.viewLeft = 0;
        g_SpriteDrawState.viewTop = 0;
        g_SpriteDrawState.viewRight = 64;
        g_SpriteDrawState.viewBottom = 48;
        GR_Text_Set_Font(-1);
        GR_Text_Set_Halign(0);
        GR_Text_Set_Valign(0);
    }
    void TearDown() override {
        GR_Text_Free_Default_Font();
        Font_FreeAll();
        Background_FreeAll();
        Sprite_FreeAll();
        GR_Texture_Pages_Free();
        GraphicsTest::TearDown();
    }

    // A game file with the quarters page, the sprites, backgrounds and fonts given, loaded.
    void LoadGame(const std::vector<PageItem>& entries, std::vector<tavw::SpriteInfo> sprites,
                  std::vector<tavw::BackgroundInfo> backgrounds, std::vector<tavw::FontInfo> fonts) {
        tavw::GameWriter w;
        w.SetGeneralEnabled(false);
        std::vector<uint32_t> q = Quarters();
        w.Section<tavw::TexturePagesSection>().pages = {tavw::MakePng(16, 16, q.data())};
        auto& pages = w.Section<tavw::TexturePageItemsSection>();
        for (const auto& e : entries) pages.Add(e);
        if (!sprites.empty()) w.Section<tavw::SpriteSection>().sprites = sprites;
        if (!backgrounds.empty()) w.Section<tavw::BackgroundSection>().backgrounds = backgrounds;
        if (!fonts.empty()) w.Section<tavw::FontSection>().fonts = fonts;
        std::string err;
        ASSERT_TRUE(w.Build(&file_, &err)) << err;
        FileView view(file_.data(), file_.size());
        auto chunk = [&](const char* tag) {
            return view.Window(uint64_t(w.ChunkDataOffset(tag)), uint64_t(w.ChunkLength(tag)));
        };
        if (!sprites.empty()) {
            ASSERT_TRUE(Sprite_Load(chunk("SPRT")));
        }
        if (!backgrounds.empty()) {
            ASSERT_TRUE(Background_Load(chunk("BGND")));
        }
        if (!fonts.empty()) {
            ASSERT_TRUE(Font_Load(chunk("FONT")));
        }
        ASSERT_TRUE(GR_TPAG_Load(view, uint64_t(w.ChunkDataOffset("TPAG")), uint64_t(w.ChunkLength("TPAG"))));
        ASSERT_TRUE(GR_TXTR_Load(view, uint64_t(w.ChunkDataOffset("TXTR")), uint64_t(w.ChunkLength("TXTR"))));
        ASSERT_TRUE(Resources_Finish_Texture_Pages());
    }

    // The bounding box of the pixels that are not the background, in a region.
    struct Box {
        int l = 1000, t = 1000, r = -1, b = -1;
    };
    Box Lit(int x0, int y0, int x1, int y1, uint32_t bg = 0) {
        Box box;
        int32_t w = 0, h = 0;
        uint32_t* screen = Graphics::ReadScreen(64, 48, 0, 0, 64, 48, &w, &h);
        EXPECT_NE(screen, nullptr);
        if (!screen) return box;
        for (int y = y0; y < y1 && y < h; ++y)
            for (int x = x0; x < x1 && x < w; ++x)
                if ((screen[int64_t(y) * w + x] & 0xFFFFFFu) != bg) {
                    box.l = std::min(box.l, x);
                    box.t = std::min(box.t, y);
                    box.r = std::max(box.r, x);
                    box.b = std::max(box.b, y);
                }
        MEM_FREE(screen);
        return box;
    }

    std::vector<uint8_t> file_;
    rf::Folders folders_;
};

TEST_F(ResourcePictureTest, GameSpriteFramesWithOriginScaleColourAndAlpha) {
    tavw::SpriteInfo s;
    s.name = "spr_quarters";
    s.width = s.height = 8;
    s.xOrigin = s.yOrigin = 4;
    s.frames = {0, 1, 2};  // red, green, white
    LoadGame({Entry(0, 0, 8, 8), Entry(8, 0, 8, 8), Entry(8, 8, 8, 8)}, {s}, {}, {});
    CSprite* sp = Sprite_Get(0);
    ASSERT_NE(sp, nullptr);
    Begin(0x000000);
    sp->Draw(3, 8, 8);                                    // frame 0: red over 4..11
    sp->DrawExt(4, 30, 12, 2, 1, 0, kWhite, 1);           // frame 1 green, 16 wide from 22
    sp->DrawExt(-1, 52, 12, 1, 1, 0, 0xFF0000, 1);        // frame 2 white in script blue
    sp->DrawExt(2, 12, 36, 1, 1, 0, kWhite, 0.5f);        // white at half alpha
    sp->DrawStretched(0, 40, 30, 16, 16, kWhite, 1);      // no origin: 40..55
    End();
    EXPECT_EQ(Px(4, 4), kRed);
    EXPECT_EQ(Px(11, 11), kRed);
    EXPECT_EQ(Px(12, 8), 0u);
    EXPECT_EQ(Px(3, 8), 0u);
    EXPECT_EQ(Px(22, 8), kGreen);
    EXPECT_EQ(Px(37, 15), kGreen);
    EXPECT_EQ(Px(38, 12), 0u);
    EXPECT_EQ(Px(21, 12), 0u);
    EXPECT_EQ(Px(50, 10), kBlue);
    EXPECT_TRUE(Near(Px(12, 36), 0x808080, 2));
    EXPECT_EQ(Px(40, 30), kRed);
    EXPECT_EQ(Px(55, 45), kRed);
    EXPECT_EQ(Px(56, 45), 0u);
}

TEST_F(ResourcePictureTest, AnimatedRunTimeSpriteRotatesCounterClockwise) {
    // Two 8 x 8 frames in a GIF: frame 1 is blue with a red top row.
    const uint32_t pal[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<uint8_t> f0(64, 2), f1(64, 3);
    for (int x = 0; x < 8; ++x) f1[size_t(x)] = 1;
    folders_.PutGame("anim.gif", testimg::GIF({f0, f1}, 8, 8, pal));
    int32_t i = Sprite_Add("anim.gif", 1, false, false, false, true, 0, 0);
    ASSERT_GE(i, 0);
    CSprite* sp = Sprite_Get(i);
    ASSERT_EQ(sp->GetFrameCount(), 2);
    Begin(0x000000);
    sp->Draw(0, 2, 2);
    sp->DrawExt(1, 20.5f, 30.5f, 1, 1, 90, kWhite, 1);
    End();
    EXPECT_EQ(Px(2, 2), kGreen);
    EXPECT_EQ(Px(9, 9), kGreen);
    // Turned a quarter about (20.5, 30.5): x 20..27, y 23..30, the red row down the left.
    EXPECT_EQ(Px(20, 26), kRed);
    EXPECT_EQ(Px(24, 26), kBlue);
    EXPECT_EQ(Px(27, 23), kBlue);
    EXPECT_EQ(Px(24, 32), 0u);
    EXPECT_EQ(Px(29, 26), 0u);
}

TEST_F(ResourcePictureTest, BackgroundsTiledAndStretched) {
    tavw::BackgroundInfo b;
    b.name = "bg_band";
    b.entry = 0;
    LoadGame({Entry(0, 0, 16, 8)}, {}, {b}, {});  // red then green, 16 x 8
    // A 2 x 2 image file: red, green over blue, white.
    folders_.PutGame("q.png", testimg::PNG({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, 2, 2));
    int32_t file = Background_Add("q.png", false, false, false);
    ASSERT_GE(file, 0);
    EXPECT_EQ(Background_Get(file)->GetWidth(), 2);
    Begin(0x000000);
    Background_Get(0)->DrawTiled(4, 2, 1, 1, true, false, 0, 0, 64, 48, kWhite, 1);
    Background_Get(file)->DrawStretched(32.5f, 20.5f, 16, 16, kWhite, 1);
    End();
    EXPECT_EQ(Px(2, 5), kGreen);  // the tile left of x 4
    EXPECT_EQ(Px(4, 5), kRed);
    EXPECT_EQ(Px(11, 9), kRed);
    EXPECT_EQ(Px(12, 2), kGreen);
    EXPECT_EQ(Px(20, 5), kRed);
    EXPECT_EQ(Px(63, 5), kGreen);
    EXPECT_EQ(Px(10, 10), 0u);  // not tiled down
    EXPECT_EQ(Px(10, 1), 0u);
    EXPECT_EQ(Px(33, 21), kRed);
    EXPECT_EQ(Px(46, 21), kGreen);
    EXPECT_EQ(Px(33, 34), kBlue);
    EXPECT_EQ(Px(47, 35), kWhite);
    EXPECT_EQ(Px(48, 35), 0u);
}

// A game font on the quarters page: A is the white 4 x 6 block at (8, 8), B the 2 x 6 block
// at (12, 8), the space only moves the pen.
tavw::FontInfo BlockFont() {
    tavw::FontInfo f;
    f.name = "fnt_blocks";
    f.entry = 0;
    f.glyphs = {{32, 0, 0, 0, 0, 4, 0}, {'A', 8, 8, 4, 6, 5, 0}, {'B', 12, 8, 2, 6, 3, 1}};
    return f;
}

TEST_F(ResourcePictureTest, GameFontTextAlignedAndWrapped) {
    LoadGame({Entry(0, 0, 16, 16)}, {}, {}, {BlockFont()});
    GR_Text_Set_Font(0);
    GR_Draw_Set_Color(0x0000FF);  // red
    Begin(0x000000);
    GR_Text_Draw(10, 2, "AB A", -1, -1);
    GR_Text_Set_Halign(1);
    GR_Text_Draw(40, 12, "AB A", -1, -1);  // width 17: starts at 40 - 8
    GR_Text_Set_Halign(0);
    GR_Text_Draw(2, 24, "AB AB", -1, 10);  // wraps after the first word
    End();
    Box a = Lit(0, 0, 64, 10);
    EXPECT_EQ(a.l, 10);
    EXPECT_EQ(a.t, 2);
    EXPECT_EQ(a.b, 7);
    EXPECT_EQ(a.r, 25);           // the second A: 10 + 5 + 3 + 4 .. + 3
    EXPECT_EQ(Px(14, 4), 0u);     // the gap before B's offset
    EXPECT_EQ(Px(16, 4), kRed);   // B drawn one to the right of the pen
    EXPECT_EQ(Px(18, 4), 0u);
    Box c = Lit(0, 10, 64, 20);
    EXPECT_EQ(c.l, 32);
    EXPECT_EQ(c.r, 47);
    Box w = Lit(0, 20, 64, 48);
    EXPECT_EQ(w.l, 2);
    EXPECT_EQ(w.r, 9);            // "AB" on each line
    EXPECT_EQ(w.t, 24);
    EXPECT_EQ(w.b, 35);           // two lines of 6
    EXPECT_EQ(GR_Text_Get_Width("AB AB", -1, 10), 8);
    EXPECT_EQ(GR_Text_Get_Height("AB AB", -1, 10), 12);
    EXPECT_EQ(GR_Text_Get_Height("AB#AB#AB", 10, -1), 26);
    EXPECT_EQ(GR_Text_Get_Width("", -1, 0), 1);
}

TEST_F(ResourcePictureTest, SpriteFontAndColouredTransformedText) {
    // Two 4 x 4 frames: a red, b green.
    testimg::Pixels px(32, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) px[size_t(y * 8 + x)] = x < 4 ? 0xFFFF0000u : 0xFF00FF00u;
    folders_.PutGame("ab.png", testimg::PNG(px, 8, 4));
    int32_t spr = Sprite_Add("ab.png", 2, false, false, false, true, 0, 0);
    ASSERT_GE(spr, 0);
    int32_t font = Font_AddSpriteExt(spr, "ab", false, 1);
    GR_Text_Set_Font(font);
    GR_Draw_Set_Color(0xFFFFFF);
    Begin(0x000000);
    // Run-time frames draw through the whole-texture writers, whose pixel centres lie half a
    // pixel in: half-pixel positions put the glyphs on whole pixels.
    GR_Text_Draw(10.5f, 4.5f, "ab a", -1, -1);
    GR_Text_Set_Halign(2);
    GR_Text_Draw_Transformed(60.5f, 20.5f, "ab", -1, -1, 2, 2, 0);  // right-aligned at 2x: from 40
    GR_Text_Set_Halign(0);
    GR_Text_Draw_Color(10.5f, 36.5f, "ab", -1, -1, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000, 1);
    End();
    EXPECT_EQ(Px(10, 4), kRed);
    EXPECT_EQ(Px(13, 7), kRed);
    EXPECT_EQ(Px(14, 4), 0u);
    EXPECT_EQ(Px(15, 4), kGreen);
    EXPECT_EQ(Px(25, 5), kRed);  // after the space: 10 + 5 + 5 + 5
    EXPECT_EQ(Px(40, 20), kRed);
    EXPECT_EQ(Px(47, 27), kRed);
    EXPECT_EQ(Px(48, 20), 0u);
    EXPECT_EQ(Px(50, 20), kGreen);
    EXPECT_EQ(Px(57, 27), kGreen);
    EXPECT_EQ(Px(39, 20), 0u);
    // Top corners white, bottom corners black: the top row keeps its colour, the bottom fades.
    EXPECT_TRUE(Near(Px(11, 36), kRed, 40));
    uint32_t bottom = Px(11, 39);
    EXPECT_LT((bottom >> 16) & 255, 0x80u);
}

TEST_F(ResourcePictureTest, PlatformBitmapsBecomeTextures) {
    // 24-bit pixels are opaque, 32-bit ones keep their alpha.
    std::unique_ptr<TBitmap> rgb(TBitmap::Create());
    rgb->SetPixelFormat(6);
    rgb->SetWidth(2);
    rgb->SetHeight(1);
    uint8_t* row = nullptr;
    rgb->Lock(0, &row, nullptr);
    ASSERT_NE(row, nullptr);
    const uint8_t bgr[6] = {0, 0, 255, 255, 0, 0};  // red, blue
    std::memcpy(row, bgr, 6);
    uint32_t half[1] = {0x0000FF00};
    std::unique_ptr<TBitmap> clear(TBitmap::FromPixels32(half, 1, 1));
    Texture* a = rgb->CreateTexture();
    Texture* b = clear->CreateTexture();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The device textures may be larger than the images: draw the images' own texels.
    int32_t ta = GR_Texture_Wrap(a, int32_t(a->Width()), int32_t(a->Height()));
    int32_t tb = GR_Texture_Wrap(b, int32_t(b->Width()), int32_t(b->Height()));
    Begin(0x000000);
    GR_Texture_Draw_Part(ta, 0, 0, 2, 1, 0.5f, 0.5f, 4, 4, 0, kWhite, 1);
    GR_Texture_Draw_Part(tb, 0, 0, 1, 1, 20.5f, 0.5f, 4, 4, 0, kWhite, 1);
    End();
    EXPECT_EQ(Px(1, 1), kRed);
    EXPECT_EQ(Px(6, 2), kBlue);
    EXPECT_EQ(Px(21, 1), 0u);  // alpha 0: nothing shows
}

TEST_F(ResourcePictureTest, BuiltInFontDrawsWhenNoGameFontIsSet) {
    GR_Text_Set_Font(42);  // no such font: the built-in one
    EXPECT_EQ(GR_Text_Get_Font(), -1);
    const uint8_t* g = GR_Text_Default_Glyphs();
    EXPECT_EQ(g[4 * ('M' - 32)], 144);  // M: x 144, y 26, width 12
    EXPECT_EQ(g[4 * ('M' - 32) + 1], 26);
    EXPECT_EQ(g[4 * ('M' - 32) + 2], 12);
    EXPECT_EQ(g[4 * (128 - 32)], 13);
    EXPECT_EQ(g[4 * (128 - 32) + 1], 81);
    EXPECT_EQ(GR_Text_Get_Width("AA", -1, -1), 22);  // A: x 14, width 11
    EXPECT_EQ(GR_Text_Get_Height("A", -1, -1), 12);
    GR_Draw_Set_Color(0xFFFFFF);
    Begin(0x000000);
    GR_Text_Draw(4, 4, "A", -1, -1);
    GR_Text_Set_Valign(2);
    GR_Text_Set_Halign(1);
    GR_Text_Draw(40, 44, "A#A", -1, -1);  // two lines ending at 44, centred on 40
    End();
    Box m = Lit(0, 0, 30, 20);
    ASSERT_GE(m.r, 0) << "nothing drawn";
    EXPECT_GE(m.l, 4);
    EXPECT_LE(m.r, 14);
    EXPECT_GE(m.t, 4);
    EXPECT_LE(m.b, 15);
    Box two = Lit(30, 16, 64, 48);
    ASSERT_GE(two.r, 0);
    EXPECT_GE(two.l, 35);
    EXPECT_LE(two.r, 45);
    EXPECT_GE(two.t, 20);
    EXPECT_LE(two.b, 43);
    EXPECT_GT(two.b - two.t, 12);  // two lines
}

TEST_F(ResourcePictureTest, SplittingNeverWritesTheCallersText) {
    LoadGame({Entry(0, 0, 16, 16)}, {}, {}, {BlockFont()});
    GR_Text_Set_Font(0);
    char text[] = "AB#A\\#B  AAAAAAAAAA A";
    const std::string before = text;
    GR_TextLines lines;
    GR_Text_Split(text, 12, &lines);
    EXPECT_EQ(text, before);
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(std::u16string(lines.Line(0)), u"AB");
    EXPECT_EQ(std::u16string(lines.Line(1)), u"A#B");
    EXPECT_EQ(std::u16string(lines.Line(2)), u"AAAAAAAAAA");  // the long word whole
    EXPECT_EQ(std::u16string(lines.Line(3)), u"A");
    GR_Text_Split("A\r\nB", -1, &lines);
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(std::u16string(lines.Line(1)), u"");
    GR_Text_Split("A B", 0, &lines);
    EXPECT_EQ(lines.Count(), 0);
}

// Middle alignment takes half the lines' height off the start, on the plain and the
// transformed forms alike.
TEST_F(ResourcePictureTest, MiddleAlignedTextStartsHalfItsHeightUp) {
    LoadGame({Entry(0, 0, 16, 16)}, {}, {}, {BlockFont()});
    GR_Text_Set_Font(0);
    GR_Draw_Set_Color(0xFFFFFF);
    const int line = GR_Text_Get_Height("A", -1, -1);
    GR_Text_Set_Valign(1);
    Begin(0x000000);
    GR_Text_Draw(4, 24, "A#A", -1, -1);
    GR_Text_Draw_Transformed(40, 24, "A#A", -1, -1, 1, 1, 0);
    End();
    EXPECT_EQ(Lit(0, 0, 30, 48).t, 24 - line);
    EXPECT_EQ(Lit(30, 0, 64, 48).t, 24 - line);
}

// Wrapping (space 4, A 5, B 3 wide): a line ends before the character that would pass the
// width, and the spaces it ends on are dropped (those it starts with are not measured).
TEST_F(ResourcePictureTest, WrappingEndsBeforeTheCharacterThatDoesNotFitAndDropsTrailingSpaces) {
    LoadGame({Entry(0, 0, 16, 16)}, {}, {}, {BlockFont()});
    GR_Text_Set_Font(0);
    struct {
        const char* text;
        int32_t width;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"A B A", 10, {u"A", u"B", u"A"}},  // "A B" would take 12
        {"AB  AB", 13, {u"AB", u" AB"}},  // the next line keeps its leading spaces
        {"AB A  ", 14, {u"AB", u"A"}},
    };
    for (const auto& c : cases) {
        GR_TextLines lines;
        GR_Text_Split(c.text, c.width, &lines);
        std::vector<std::u16string> got;
        for (int i = 0; i < lines.Count(); ++i) got.push_back(lines.Line(i));
        EXPECT_EQ(got, c.lines) << c.text << " in " << c.width;
    }
}

// A tiled page entry's texture runs from its left edge to half a texel short of its right
// one: 4 texels (red, red, green, green) over 16 pixels show red up to pixel 8.
TEST_F(ResourcePictureTest, TiledEntryStopsHalfATexelShortOfItsRightEdge) {
    tavw::BackgroundInfo b;
    b.name = "bg_edge";
    b.entry = 0;
    LoadGame({Entry(6, 0, 4, 8)}, {}, {b}, {});
    Begin(0x000000);
    Background_Get(0)->DrawTiled(0, 0, 4, 1, false, false, 0, 0, 64, 48, kWhite, 1);
    End();
    EXPECT_EQ(Px(7, 2), kRed);
    EXPECT_EQ(Px(8, 2), kRed);
    EXPECT_EQ(Px(9, 2), kGreen);
    EXPECT_EQ(Px(15, 2), kGreen);
    EXPECT_EQ(Px(16, 2), 0u);
}

// A part that starts in the cropped-off margin of an entry moves right by that margin at the
// drawing scale.
TEST_F(ResourcePictureTest, ClippedPartMovesByTheScaledMargin) {
    PageItem e = Entry(8, 0, 8, 8);  // the green quarter, stored 2 pixels in from a 10-wide image
    e.xOffset = 2;
    e.fullWidth = 10;
    LoadGame({e}, {}, {}, {});
    Begin(0x000000);
    GR_Texture_Draw_Part_TPE(GR_TPE_Get(0), 0, 0, 10, 8, 10, 20, 2, 1, 0, kWhite, 1);
    End();
    Box box = Lit(0, 16, 64, 32);
    EXPECT_EQ(box.l, 14);
    EXPECT_EQ(box.r, 29);
}

}  // namespace
