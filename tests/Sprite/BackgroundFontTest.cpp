// Backgrounds and fonts: their chunks, tables, run-time creation, measuring and glyph drawing.
#include <cmath>
#include <memory>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Sprite/Color.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "ResourceFixture.h"
#include "writer/Description.h"

namespace {

using tavw::BackgroundInfo;
using tavw::BackgroundSection;
using tavw::FontInfo;
using tavw::FontSection;
using tavw::GameWriter;
using tavw::GlyphInfo;
using tavw::PageItem;
using tavw::TexturePageItemsSection;

// Fixture for the background and font tests. The sprite, background, font and texture page tables
// outlive a single test, so each test starts by clearing them and ends by freeing them.
class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder also sets the live texture count to 0, so it has to be installed before the
        // test makes its first texture.
        rf::InstallRecorder();
        Sprite_Clear();
        Background_Clear();
        Font_Clear();
        GR_Texture_Pages_Free();
    }
    // The tables are freed while the recorder's hooks are still in place, because its TextureFree
    // is what lowers the live count. Resetting the hooks before the check would leave the count
    // too high.
    void TearDown() override {
        Font_FreeAll();
        Background_FreeAll();
        Sprite_FreeAll();
        GR_Texture_Pages_Free();
        // Each texture made adds one and each one freed takes one away, so a positive rest is a
        // leak and a negative one a double free.
        EXPECT_EQ(rf::LiveTextures(), 0);
        SpriteGraphics::ResetHooks();
    }
    // Built with the fixture object before SetUp and destroyed after TearDown, so file lookups go
    // to the temporary folders for the whole test.
    rf::Folders folders_;
};

// The stored piece is 100 x 50 and the full image 256 x 128. The two differ so that a size taken
// from the wrong pair would show.
TEST_F(ResourceTest, BackgroundChunkSizesFromTheFullImage) {
    GameWriter w;
    PageItem e;
    e.x = 4;
    e.width = 100;
    e.height = 50;
    e.fullWidth = 256;
    e.fullHeight = 128;
    int32_t entry = w.Section<TexturePageItemsSection>().Add(e);
    BackgroundInfo a;
    a.name = "bg_sky";
    a.transparent = true;
    a.entry = entry;
    BackgroundInfo gap;
    // An absent record still takes an index: the count becomes 2 and index 1 answers with the
    // undefined name.
    gap.present = false;
    w.Section<BackgroundSection>().backgrounds = {a, gap};
    rf::Built b = rf::Build(w);
    ASSERT_TRUE(Background_Load(b.Chunk(w, "BGND")));
    // Runs after Background_Load because it resolves the entries of resources that are already in
    // the tables.
    ASSERT_TRUE(rf::FinishPages(w, b));
    EXPECT_EQ(Background_Count(), 2);
    CBackground* bg = Background_Get(0);
    EXPECT_EQ(bg->GetWidth(), 256);
    EXPECT_EQ(bg->GetHeight(), 128);
    EXPECT_TRUE(bg->GetTransparent());
    EXPECT_STREQ(Background_GetName(0), "bg_sky");
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_EQ(Background_FindByName("bg_sky"), 0);

    // Drops whatever was recorded so far, so that calls 0 and 1 are the two draws below.
    rf::Calls().clear();
    bg->DrawTiled(3, 4, 2, 2, true, false, 0, 0, 640, 480, 0xFFFFFF, 1);
    bg->DrawExt(1, 2, 1, 1, 180, 0xFF, 1);
    ASSERT_EQ(rf::Calls().size(), 2u);
    EXPECT_EQ(rf::Calls()[0].entry, bg->GetTextureEntry());
    EXPECT_EQ(rf::Calls()[0].f[0], 0);  // no origin
    // A tiled call keeps its colour in c[0] and the two tiling flags after it, so this is the
    // horizontal flag that was passed as true.
    EXPECT_EQ(rf::Calls()[0].c[1], 1);
    // Value 6 of an "ext" call is the angle. 180 degrees were passed and the quad writer gets
    // radians.
    EXPECT_FLOAT_EQ(rf::Calls()[1].f[6], 3.1415927f);

    // A record offset outside the chunk and an entry outside the file are refused.
    std::vector<uint8_t> bytes = b.bytes;
    int64_t at = w.ChunkDataOffset("BGND");
    uint32_t rec;
    // The first word of the chunk data is the record count and the second the offset of record 0.
    // Offsets count from the start of the file, so rec indexes bytes directly.
    std::memcpy(&rec, &bytes[size_t(at) + 4], 4);
    // Points at the last four bytes of the file, too few for an entry and well outside the chunk,
    // so one value serves both cases.
    uint32_t bad = uint32_t(bytes.size() - 4);
    // The word at record + 16 is the offset of the texture page entry. This case comes first,
    // while the record itself can still be found.
    std::memcpy(&bytes[rec + 16], &bad, 4);
    GR_Texture_Pages_Free();
    FileView whole(bytes.data(), bytes.size());
    EXPECT_FALSE(Background_Load(whole.Window(uint64_t(at), uint64_t(w.ChunkLength("BGND")))));
    // Now the list itself points outside the chunk. The entry damaged above stays damaged, but it
    // belongs to a record the list no longer names.
    std::memcpy(&bytes[size_t(at) + 4], &bad, 4);
    EXPECT_FALSE(Background_Load(whole.Window(uint64_t(at), uint64_t(w.ChunkLength("BGND")))));
}

TEST_F(ResourceTest, RunTimeBackgrounds) {
    folders_.PutGame("bg.png", testimg::PNG(testimg::Pixels(12 * 5, 0xFF112233), 12, 5));
    folders_.PutSave("saved.png", testimg::PNG(testimg::Pixels(3 * 2, 0xFF112233), 3, 2));
    // Three bytes that no image decoder accepts, for a file that exists but cannot be read as a
    // picture.
    folders_.PutGame("junk.png", {1, 2, 3});
    int32_t i = Background_Add("bg.png", true, true, false);
    ASSERT_EQ(i, 0);
    // The name is a fixed prefix followed by the index the background received.
    EXPECT_STREQ(Background_GetName(0), "__newbackground0");
    EXPECT_EQ(Background_Get(0)->GetWidth(), 12);
    EXPECT_EQ(Background_Get(0)->GetHeight(), 5);
    // The first two flags given to Background_Add were true, yet the background's own transparent
    // flag reads false.
    EXPECT_FALSE(Background_Get(0)->GetTransparent());
    // A file in the save area is read from there.
    int32_t s = Background_Add("saved.png", false, false, false);
    ASSERT_EQ(s, 1);
    EXPECT_EQ(Background_Get(1)->GetWidth(), 3);
    // A missing file and an undecodable one both give -1 and use up no slot, so the count below is
    // still 2.
    EXPECT_EQ(Background_Add("missing.png", false, false, false), -1);
    EXPECT_EQ(Background_Add("junk.png", false, false, false), -1);
    EXPECT_EQ(Background_Count(), 2);
    // Index 2 equals the count, one past the last background, so there is nothing to replace.
    EXPECT_FALSE(Background_Replace(2, "bg.png", false, false, false));
    EXPECT_TRUE(Background_ReplaceAlpha(1, "bg.png", false));
    EXPECT_EQ(Background_Get(1)->GetWidth(), 12);

    // A copy of a file background has no image.
    int32_t copy = Background_Duplicate(0);
    EXPECT_EQ(Background_Get(copy)->GetTextureIndex(), -1);

    int32_t col = Background_CreateEmpty();
    // A width of 0 is kept as the background's size, while the bitmap behind it is made at least
    // one pixel wide.
    Background_Get(col)->CreateColor(0, 4, 0x0000FF, false);
    EXPECT_EQ(Background_Get(col)->GetWidth(), 0);
    EXPECT_EQ(Background_Get(col)->GetBitmap()->GetWidth(), 1);
    rf::Calls().clear();
    // Stretching to 10 pixels would need a scale of 10 / 0, so nothing may reach the quad writers.
    Background_Get(col)->DrawStretched(0, 0, 10, 10, 0, 1);
    EXPECT_TRUE(rf::Calls().empty());

    int32_t grad = Background_CreateEmpty();
    // Both gradient colours are white and the result is opaque, which gives a known alpha of 0xFF
    // to compare with after the change to the copy.
    Background_Get(grad)->CreateGradient(4, 4, 0xFFFFFF, 0xFFFFFF, 0, false);
    int32_t dup = Background_Duplicate(grad);
    int32_t dark = Background_CreateEmpty();
    Background_Get(dark)->CreateColor(4, 4, 0x101010, false);
    Background_Get(dup)->SetAlphaFromBackground(Background_Get(dark));
    // The grey 0x10 of the dark image has become the copy's alpha. The source keeps 0xFF in the
    // next check, which proves that the copy has pixels of its own.
    EXPECT_EQ(Background_Get(dup)->GetBitmap()->Pixels()[0] >> 24, 0x10u);
    EXPECT_EQ(Background_Get(grad)->GetBitmap()->Pixels()[0] >> 24, 0xFFu);
    std::string log;
    Console_SetCapture(&log);
    // Background 0 came from a file and keeps no bitmap, so the call reports to the console
    // instead of changing alpha. The capture points at a local string and is switched off before
    // that string goes away.
    Background_Get(0)->SetAlphaFromBackground(Background_Get(dark));
    Console_SetCapture(nullptr);
    EXPECT_NE(log.find("Both bitmaps need to be duplicated first\n"), std::string::npos);

    EXPECT_TRUE(Background_Delete(grad));
    // The slot of grad is empty after the delete, so it cannot be a source. Further down it is a
    // valid target, and the assignment fills it again.
    EXPECT_FALSE(Background_Assign(dup, grad));
    EXPECT_TRUE(Background_Assign(dup, dup));  // to itself: unchanged
    EXPECT_EQ(Background_Get(dup)->GetBitmap()->Pixels()[0] >> 24, 0x10u);
    EXPECT_TRUE(Background_Assign(grad, dark));
    EXPECT_EQ(Background_Get(grad)->GetWidth(), 4);
}

// A FONT chunk with one font of glyphs A (shift 10), B (shift 12) plus the given codes.
struct FontGame {
    // The writer and the built bytes are kept together because finding a chunk needs both: the
    // offsets come from the writer, the data from the built file.
    GameWriter w;
    rf::Built built;
    // Stays false when loading was not asked for or when either loading step fails, so tests that
    // need the font assert it first.
    bool loaded = false;
    // With load set to false the file is built but not read, which lets a test damage the bytes or
    // cut the window first.
    explicit FontGame(std::vector<FontInfo> fonts, bool load = true) {
        PageItem e;
        e.x = 16;
        e.y = 32;
        e.width = 128;
        e.height = 64;
        e.page = 5;
        int32_t entry = w.Section<TexturePageItemsSection>().Add(e);
        // All fonts share the one entry, and an entry set by the caller is overwritten. This must
        // happen before the list is assigned to the section below.
        for (auto& f : fonts) f.entry = entry;
        auto& sec = w.Section<FontSection>();
        sec.fonts = fonts;
        // The table maps each position to itself except 65, 66 and 67, which give x, y and z. A
        // glyph code that went through the table can so be told from one that did not: position 66
        // gives 'y', not 'B'.
        for (int i = 0; i < 256; ++i) sec.codeTable[size_t(i)] = uint16_t(i == 65 ? 'x' : i == 66 ? 'y' : i == 67 ? 'z' : i);
        built = rf::Build(w);
        // The font is loaded first, since finishing the pages resolves its entry; a refused chunk
        // skips the second step.
        if (load) loaded = Font_Load(built.Chunk(w, "FONT")) && rf::FinishPages(w, built);
    }
};

FontInfo AB() {
    FontInfo f;
    f.name = "fnt_main";
    f.first = 32;
    f.charset = 1;
    f.antialiasPlusOne = 2;
    // Each glyph is code, x, y, width, height, shift and offset, in ascending order of code. A is
    // therefore 8 x 11 at (1, 2) in the font's image, moves the pen by 10 and is drawn 1 to the
    // right of it.
    f.glyphs = {{32, 0, 0, 4, 9, 4, 0}, {65, 1, 2, 8, 11, 10, 1}, {66, 10, 2, 9, 12, 12, 0}, {200, 20, 2, 5, 5, 6, 0}};
    return f;
}

TEST_F(ResourceTest, FontChunkLookupAndMeasure) {
    FontInfo plain = AB();
    plain.name = "fnt_plain";
    plain.charset = 0;
    plain.antialiasPlusOne = 0;
    FontInfo gap;
    gap.present = false;
    FontGame g({AB(), plain, gap, AB()});
    ASSERT_TRUE(g.loaded);
    EXPECT_EQ(Font_Count(), 4);
    EXPECT_EQ(Font_Capacity(), 4);
    CFontTV* f = Font_Get(0);
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetCharset(), 1);
    // The record stores the value plus one: 2 was written and 1 is read.
    EXPECT_EQ(f->GetAntialias(), 1);
    EXPECT_EQ(Font_Get(1)->GetCharset(), 0);
    EXPECT_STREQ(f->GetFaceName(), "Arial");
    // 12 is the greatest of the glyph heights 9, 11, 12 and 5.
    EXPECT_EQ(f->TextHeight(), 12);
    ASSERT_NE(f->FindGlyph(66), nullptr);
    EXPECT_EQ(f->FindGlyph(66)->shift, 12);
    // 67 falls in the hole between 66 and 200, and 31 lies below the first glyph. Both must give
    // null and not a neighbour.
    EXPECT_EQ(f->FindGlyph(67), nullptr);
    EXPECT_EQ(f->FindGlyph(31), nullptr);
    EXPECT_EQ(f->TextWidth(u"ABZ"), 10 + 12 + 4);  // Z: the lowest glyph's shift
    EXPECT_EQ(f->TextWidth(nullptr), 0);
    EXPECT_EQ(Font_CodeTableAt(65), 'x');
    // Positions run from 0 to 255, and -1 marks one past the end.
    EXPECT_EQ(Font_CodeTableAt(256), -1);

    // Table growth by five.
    EXPECT_EQ(Font_Add("Sans", 12, false, false, 32, 127), 4);
    EXPECT_EQ(Font_Capacity(), 9);
    EXPECT_STREQ(Font_GetName(4), "__newfont4");
    // Four more fonts fill places 5 to 8 exactly, so the capacity may not move.
    for (int i = 0; i < 4; ++i) Font_Add("Sans", 12, false, false, 32, 127);
    EXPECT_EQ(Font_Capacity(), 9);
    EXPECT_EQ(Font_Count(), 9);
    EXPECT_TRUE(Font_Delete(0));
    EXPECT_FALSE(Font_Exists(0));
    EXPECT_STREQ(Font_GetName(0), "<undefined>");
    // A delete leaves a hole and does not shift the fonts behind it, so the second font keeps
    // index 1.
    EXPECT_EQ(Font_FindByName("fnt_plain"), 1);
}

TEST_F(ResourceTest, HostileFontChunksAreRefused) {
    struct Case {
        const char* what;
        // Receives the whole file, the offset of the chunk data and the offset of the first font
        // record, and damages one word in place.
        void (*edit)(std::vector<uint8_t>& bytes, uint64_t chunk, uint32_t rec);
    } cases[] = {
        {"glyph count past the chunk", [](std::vector<uint8_t>& b, uint64_t, uint32_t rec) {
             // That many four-byte offsets would need 0xFFFFFFFC bytes, a size that still fits 32
             // bits but no chunk of this file.
             uint32_t v = 0x3FFFFFFF;
             std::memcpy(&b[rec + 40], &v, 4);
         }},
        {"glyph outside the chunk", [](std::vector<uint8_t>& b, uint64_t, uint32_t rec) {
             uint32_t v = uint32_t(b.size() - 6);
             // The word at record + 44 is the offset of the first glyph, right after the glyph
             // count at record + 40.
             std::memcpy(&b[rec + 44], &v, 4);
         }},
        {"list longer than the chunk", [](std::vector<uint8_t>& b, uint64_t c, uint32_t) {
             uint32_t v = 200;
             std::memcpy(&b[c], &v, 4);
         }},
        {"entry outside the file", [](std::vector<uint8_t>& b, uint64_t, uint32_t rec) {
             // So near the top of the 32-bit range that adding 16 or more to it wraps round to a
             // small number. A bounds check done in 32 bits would let it pass.
             uint32_t v = 0xFFFFFFF0;
             std::memcpy(&b[rec + 28], &v, 4);
         }},
    };
    for (const auto& c : cases) {
        // Each case starts from empty tables, so nothing an earlier case left can influence the
        // result.
        Font_Clear();
        GR_Texture_Pages_Free();
        FontGame g({AB()}, false);
        std::vector<uint8_t> bytes = g.built.bytes;
        uint64_t at = uint64_t(g.w.ChunkDataOffset("FONT"));
        uint32_t rec;
        std::memcpy(&rec, &bytes[at + 4], 4);
        c.edit(bytes, at, rec);
        FileView whole(bytes.data(), bytes.size());
        EXPECT_FALSE(Font_Load(whole.Window(at, uint64_t(g.w.ChunkLength("FONT"))))) << c.what;
    }
    // Without room for the code table.
    FontGame g({AB()}, false);
    FileView whole(g.built.bytes.data(), g.built.bytes.size());
    // The table has 256 codes of 16 bits, 512 bytes in all, so a window of 300 bytes cannot hold
    // it.
    EXPECT_FALSE(Font_Load(whole.Window(uint64_t(g.w.ChunkDataOffset("FONT")), 300)));
}

TEST_F(ResourceTest, TextureFontGlyphQuads) {
    FontGame g({AB()});
    ASSERT_TRUE(g.loaded);
    CFontTV* f = Font_Get(0);
    // The page images are not loaded here: give the entry the texture its page would have.
    ASSERT_NE(f->GetTextureEntry(), nullptr);
    // Finishing the pages leaves the texture index at -1, and the recorder must see a real index
    // to report.
    f->GetTextureEntry()->textureIndex = 5;
    f->Draw(100, 50, u"A\u00C9B", 0x0000FF, 1.0f);  // the middle character has no glyph
    auto& v = rf::Glyphs();
    // Three characters with two triangles of three vertices each, the character without a glyph
    // included.
    ASSERT_EQ(v.size(), 18u);
    EXPECT_EQ(rf::GlyphTexture(), 5);
    // The colour argument has red in its low byte, the vertex has alpha on top and red below it,
    // so 0x0000FF at alpha 1 becomes 0xFFFF0000.
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(v[0].x, 101);  // offset 1
    EXPECT_FLOAT_EQ(v[0].y, 50);
    EXPECT_FLOAT_EQ(v[0].z, 7);
    // Vertex 2 is the corner opposite vertex 0: 101 + width 8 = 109, and 50 + height 11 = 61.
    EXPECT_FLOAT_EQ(v[2].x, 109);
    EXPECT_FLOAT_EQ(v[2].y, 61);
    // Entry x 16 plus glyph x 1, times the inverse texture width. The lower edge below is entry y
    // 32 + glyph y 2 + height 11 = 45, over 128.
    EXPECT_FLOAT_EQ(v[0].u, 17.0f / 256);
    EXPECT_FLOAT_EQ(v[2].v, 45.0f / 128);
    for (int k = 6; k < 12; ++k) EXPECT_EQ(v[size_t(k)].x, 0);  // an empty quad, the pen stays
    // The pen moved by A's shift of 10 and B has offset 0, so B starts at 100 + 10.
    EXPECT_FLOAT_EQ(v[12].x, 110);
    v.clear();
    f->Draw(0, 0, u"A", 0xFFFFFF, 0.5f);
    // 0.5 x 255 = 127.5 is cut to 127 and not rounded up.
    EXPECT_EQ(v[0].colour >> 24, 127u);
    v.clear();
    f->DrawTransformed(0, 0, u"A\u00C9B", 2, 1, 90, 0, 1);  // missing glyphs give their vertices back
    // Two glyphs of six vertices. The same text gave 18 with Draw, which keeps an empty quad for
    // the missing one.
    ASSERT_EQ(v.size(), 12u);
    EXPECT_NEAR(v[0].x, 0, 1e-4);
    EXPECT_NEAR(v[0].y, -2, 1e-4);   // offset 1 x scale 2 up the rotated baseline
    EXPECT_NEAR(v[6].y, -20, 1e-4);  // pen moved by shift 10 x 2

    rf::Calls().clear();
    f->DrawColor(0, 0, u"AB", 0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000, 1);
    ASSERT_EQ(rf::Calls().size(), 2u);
    EXPECT_EQ(rf::Calls()[0].c[0], 0x000000);
    // The text is 10 + 12 = 22 wide and A ends at 10, so its right corners take the mix at 10 /
    // 22. B ends at 22 / 22 and gets the plain right colour.
    EXPECT_EQ(rf::Calls()[0].c[1], Color_Merge(0, 0xFFFFFF, 10.0f / 22));
    EXPECT_EQ(rf::Calls()[1].c[1], 0xFFFFFF);
    EXPECT_FLOAT_EQ(rf::Calls()[1].f[4], 10);
}

TEST_F(ResourceTest, FontsWithoutGlyphsMeasureAndDrawNothing) {
    // The range is cut to character codes: -5 becomes 0 and 400 becomes 255.
    int32_t i = Font_Add("Sans", 12, true, false, -5, 400);
    CFontTV* f = Font_Get(i);
    EXPECT_EQ(f->GetFirst(), 0);
    EXPECT_EQ(f->GetLast(), 255);
    EXPECT_EQ(f->GetGlyphCount(), 0);
    EXPECT_EQ(f->CharWidth('A'), 0);
    EXPECT_EQ(f->TextWidth(u"Hello"), 0);
    f->Draw(0, 0, u"Hello", 0, 1);
    f->DrawTransformed(0, 0, u"Hello", 1, 1, 30, 0, 1);
    f->DrawColor(0, 0, u"Hello", 1, 2, 3, 4, 1);
    f->DrawTransformedColor(0, 0, u"Hello", 1, 1, 30, 1, 2, 3, 4, 1);
    // Holds both when no vertices were asked for and when empty quads at x = 0 were written.
    for (const auto& v : rf::Glyphs()) EXPECT_EQ(v.x, 0);
    EXPECT_TRUE(rf::Calls().empty());
}

TEST_F(ResourceTest, SpriteFonts) {
    // Three 10 x 12 frames whose visible columns run from 2 to 9.
    testimg::Pixels px(30 * 12, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x)
            if (x % 10 >= 2) px[size_t(y) * 30 + x] = 0xFFFFFFFF;
    folders_.PutGame("glyphs.png", testimg::PNG(px, 30, 12));
    int32_t spr = Sprite_Add("glyphs.png", 3, false, true, false, true, 0, 0);
    ASSERT_GE(spr, 0);
    // Font_AddSprite below looks its characters up in this table, so a FONT chunk must have been
    // read before it is called.
    FontGame g({AB()});  // for the code table
    ASSERT_TRUE(g.loaded);

    // Four characters for three frames: a, b and c get a frame and d is left out. The fourth glyph
    // is a space that was not in the string.
    int32_t a = Font_AddSpriteExt(spr, "abcd", true, 2);
    CFontTV* f = Font_Get(a);
    EXPECT_EQ(f->GetGlyphCount(), 4);
    EXPECT_EQ(f->GetGlyph(0)->code, ' ');
    EXPECT_EQ(f->FindGlyph('d'), nullptr);
    // Not a width in pixels, since the visible part is 8 columns wide: for a sprite font this
    // field holds 1 for b, its place among the frames.
    EXPECT_EQ(f->FindGlyph('b')->width, 1);
    // Proportional spacing pulls the glyph left over its two empty columns.
    EXPECT_EQ(f->FindGlyph('b')->offset, -2);
    // The separation of 2 plus the visible box's right less its left, 9 - 2 = 7. The space has no
    // visible box and takes the full frame width of 10.
    EXPECT_EQ(f->FindGlyph('b')->shift, 2 + 7);
    EXPECT_EQ(f->FindGlyph(' ')->shift, 2 + 10);
    EXPECT_EQ(f->GetFirst(), 32);
    // The range does not follow the character codes: c is 99, yet the last value is 36.
    EXPECT_EQ(f->GetLast(), 36);
    EXPECT_EQ(f->TextHeight(), 12);
    // This string brings its own space, so none is added and three characters match three frames.
    EXPECT_EQ(Font_Get(Font_AddSpriteExt(spr, "ab ", false, 0))->GetGlyphCount(), 3);

    int32_t t = Font_AddSprite(spr, 65, false, 0);
    // The frames start at table position 65, and the table gives x, y and z there, so 'y' exists
    // and 'B' does not. Font_ReplaceSprite below uses 65, 66 and 67 as codes directly, which is
    // why 'B' then exists.
    EXPECT_NE(Font_Get(t)->FindGlyph('y'), nullptr);
    EXPECT_EQ(Font_Get(t)->FindGlyph('B'), nullptr);
    ASSERT_TRUE(Font_ReplaceSprite(t, spr, 65, false, 0));
    EXPECT_NE(Font_Get(t)->FindGlyph('B'), nullptr);
    // Positions past the end of the code table give no characters.
    EXPECT_EQ(Font_Get(Font_AddSprite(spr, 254, false, 0))->GetGlyphCount(), 3);
    EXPECT_EQ(Font_Get(Font_AddSprite(spr, 100000, false, 0))->GetGlyphCount(), 1);

    rf::Calls().clear();
    f->Draw(5, 6, u"a b", 0xFF, 1);
    // The space moves the pen but draws nothing, so three characters give two calls.
    ASSERT_EQ(rf::Calls().size(), 2u);
    EXPECT_EQ(rf::Calls()[0].kind, "ext");
    EXPECT_FLOAT_EQ(rf::Calls()[0].f[2], 5 - 2);
    // Start 5, plus a's shift 9, plus the space's 12, less b's offset of 2, gives 24.
    EXPECT_FLOAT_EQ(rf::Calls()[1].f[2], 5 + 9 + 12 - 2);
    rf::Calls().clear();
    f->DrawTransformed(0, 0, u"a b", 1, 1, 90, 0, 1);
    ASSERT_EQ(rf::Calls().size(), 2u);
    EXPECT_NEAR(rf::Calls()[1].f[2], 0, 1e-4);  // still on the rotated baseline
    // At 90 degrees the advance of 21 runs up the screen, and the offset of -2 takes 2 of it back:
    // -19.
    EXPECT_NEAR(rf::Calls()[1].f[3], -(9 + 12) + 2, 1e-4);
    rf::Calls().clear();
    f->DrawTransformedColor(0, 0, u"ab", 2, 3, 0, 1, 2, 3, 4, 1);
    ASSERT_EQ(rf::Calls().size(), 2u);
    EXPECT_EQ(rf::Calls()[0].kind, "general");
    EXPECT_FLOAT_EQ(rf::Calls()[0].f[6], 2);
    EXPECT_FLOAT_EQ(rf::Calls()[0].f[7], 3);

    // Colour text of no width: the corner colours are the given ones, never a NaN mix.
    int32_t flat = Font_AddSpriteExt(spr, "ab", false, -10);  // every shift 0
    EXPECT_EQ(Font_Get(flat)->TextWidth(u"ab"), 0);
    rf::Calls().clear();
    Font_Get(flat)->DrawColor(0, 0, u"ab", 0xFFFFFF, 0x00FF00, 0x0000FF, 0xFF0000, 1);
    ASSERT_EQ(rf::Calls().size(), 2u);
    // With a total width of 0 the position along the text counts as 0, so the right corners repeat
    // the left ones: white at the top and 0xFF0000 at the bottom.
    EXPECT_EQ(rf::Calls()[1].c, (std::vector<int32_t>{0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFF0000}));

    // A font whose sprite is gone draws nothing.
    Sprite_Delete(spr);
    rf::Calls().clear();
    f->Draw(0, 0, u"ab", 0, 1);
    f->DrawColor(0, 0, u"ab", 0, 0, 0, 0, 1);
    EXPECT_TRUE(rf::Calls().empty());
    // Without a sprite there are no frames to use, and not even the space is added.
    EXPECT_EQ(Font_Get(Font_AddSpriteExt(spr, "ab", false, 0))->GetGlyphCount(), 0);
}

}  // namespace

namespace {

TEST_F(ResourceTest, DescriptionSectionsWriteResources) {
    folders_.PutGame("page.png", testimg::PNG(testimg::Pixels(16 * 16, 0xFFFFFFFF), 16, 16));
    // An entry row is x, y, width, height, x and y offset, cropped size, full size and page. The
    // second entry is a piece 4 high placed 2 down in an 8 x 8 image, so its offset and its full
    // height can both be checked.
    const std::string text = R"(
[page]
file = page.png
[entries]
0 0 8 8 0 0 8 8 8 8 0
8 0 8 4 0 2 8 4 8 8 0
[sprite spr_two]
size = 8 8
origin = 4 4
bbox = 0 0 7 7
mode = 2
frames = 0 1
mask = 1000000000000000000000000000000000000000000000000000000000000001
[background bg_one]
entry = 1
transparent = 1
[font fnt_one]
face = "Mono"
size = 9
first = 65
antialias = 2
entry = 0
scale = 2 0.5
glyph = 65 0 0 4 6 5 1
[font_codes]
65 66 67
[general]
room_order = r
[room r]
)";
    tavw::GameWriter w;
    tavw::DescriptionParser p;
    // The parser has to be given the resource sections before Parse can accept them.
    tavw::RegisterResourceSections(p);
    std::string err;
    // No game.txt is written: the path tells the parser in which folder to look for page.png.
    ASSERT_TRUE(p.Parse(text, folders_.game + "/game.txt", w, &err)) << err;
    rf::Built b = rf::Build(w);
    ASSERT_TRUE(Sprite_Load(b.Chunk(w, "SPRT")));
    ASSERT_TRUE(Background_Load(b.Chunk(w, "BGND")));
    ASSERT_TRUE(Font_Load(b.Chunk(w, "FONT")));
    // Comes after all three loads, so that sprites, backgrounds and fonts alike get their entries
    // resolved.
    ASSERT_TRUE(rf::FinishPages(w, b));
    EXPECT_GT(w.ChunkLength("TXTR"), 0);
    CSprite* s = Sprite_Get(Sprite_FindByName("spr_two"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetFrameCount(), 2);
    EXPECT_EQ(s->GetBboxMode(), 2);
    // The mask text has 64 digits for 8 x 8 pixels, and the last one is a 1.
    EXPECT_EQ(s->GetMask(0)[63], 1);
    EXPECT_EQ(s->GetTextureEntry(1)->yOffset, 2);
    // The full height of the second entry, not the 4 rows that are stored.
    EXPECT_EQ(Background_Get(0)->GetHeight(), 8);
    EXPECT_TRUE(Background_Get(0)->GetTransparent());
    CFontTV* f = Font_Get(0);
    EXPECT_STREQ(f->GetFaceName(), "Mono");
    EXPECT_EQ(f->GetFirst(), 65);
    EXPECT_EQ(f->GetAntialias(), 2);
    EXPECT_FLOAT_EQ(f->GetYScale(), 0.5f);
    // The sixth number of the glyph line is the shift.
    EXPECT_EQ(f->CharWidth('A'), 5);
    EXPECT_EQ(Font_CodeTableAt(2), 67);

    tavw::GameWriter bad;
    // Three refusals: a size with one number instead of two, an entry row with three of its
    // eleven, and a page image that does not exist.
    EXPECT_FALSE(p.Parse("[sprite x]\nsize = 2\n", "x.txt", bad, &err));
    EXPECT_FALSE(p.Parse("[entries]\n1 2 3\n", "x.txt", bad, &err));
    EXPECT_FALSE(p.Parse("[page]\nfile = missing.png\n", "x.txt", bad, &err));
}

}  // namespace
