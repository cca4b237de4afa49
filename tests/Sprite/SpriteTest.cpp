// Sprites: the SPRT chunk, boxes, radii and masks, the table, frames from images, the stream
// form and the drawing operations' choice of frame, cull and quad writer.
#include <cmath>
#include <memory>

#include "Files/Platform/Win32/TBitmapM.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/IO_Http.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "ResourceFixture.h"
#include "support/HttpTestServer.h"

namespace {

using tavw::GameWriter;
using tavw::PageItem;
using tavw::SpriteInfo;
using tavw::SpriteSection;
using tavw::TexturePageItemsSection;

// Fixture for the sprite tests: recording hooks, empty tables and default drawing state before
// each test, and a check for leaked textures after it.
class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        rf::InstallRecorder();
        // View, surface and 3D mode are global and change what gets culled, so settings from one
        // test must not reach the next.
        g_SpriteDrawState = SpriteDrawState{};
        Sprite_Clear();
        GR_Texture_Pages_Free();
    }
    void TearDown() override {
        // Freed before the hooks are reset, so that the recorder sees every release and the count
        // can return to 0.
        Sprite_FreeAll();
        GR_Texture_Pages_Free();
        EXPECT_EQ(rf::LiveTextures(), 0);
        SpriteGraphics::ResetHooks();
    }
    rf::Folders folders_;
};

// A game file with the given sprites, each frame on an entry of its own.
struct Game {
    GameWriter w;
    rf::Built built;
    bool loaded = false;
    // Only the number of frames in each sprite matters: their values are replaced by the entries
    // made here.
    explicit Game(std::vector<SpriteInfo> sprites, bool load = true) {
        auto& pages = w.Section<TexturePageItemsSection>();
        // Taken by reference, so the entry numbers are already in the list when it is copied into
        // the section below.
        for (auto& s : sprites)
            for (size_t i = 0; i < s.frames.size(); ++i) {
                PageItem e;
                // Gives each frame a different x, so a test can tell from an entry which frame it
                // belongs to: frame 1 has x 10.
                e.x = int16_t(10 * i);
                // The stored piece is 2 narrower and 3 lower than the sprite and sits at (1, 2),
                // like a frame with its clear border cut off. A 20 x 10 sprite gets a piece of 18
                // x 7.
                e.width = int16_t(s.width - 2);
                e.height = int16_t(s.height - 3);
                e.xOffset = 1;
                e.yOffset = 2;
                e.fullWidth = int16_t(s.width);
                e.fullHeight = int16_t(s.height);
                s.frames[i] = pages.Add(e);
            }
        w.Section<SpriteSection>().sprites = sprites;
        built = rf::Build(w);
        // Sprites first, then the pages, because the second step resolves the entries of the
        // sprites that were read.
        if (load) loaded = Sprite_Load(built.Chunk(w, "SPRT")) && rf::FinishPages(w, built);
    }
};

SpriteInfo Info(const std::string& name, int w, int h, int frames) {
    SpriteInfo s;
    s.name = name;
    s.width = w;
    s.height = h;
    // Zeros as placeholders, which Game overwrites with real entries.
    s.frames.assign(size_t(frames), 0);
    return s;
}

TEST_F(SpriteTest, ReadsRecordsNamesMasksAndRadius) {
    SpriteInfo a = Info("spr_a", 32, 32, 2);
    a.xOrigin = a.yOrigin = 16;
    a.left = 1, a.right = 30, a.bottom = 29, a.top = 2;
    a.bboxMode = 2;
    SpriteInfo b = Info("spr_b", 8, 1, 1);
    b.masks = {{1, 0, 0, 0, 0, 0, 0, 1}};  // stored as the single byte 0x81
    SpriteInfo c = Info("spr_c", 9, 2, 1);
    // Nine columns do not fit in one byte, which tests the unpacking across a byte boundary. The
    // rows are 100000001 and 010000001, different so that mixed-up rows would show.
    c.masks = {{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}};
    SpriteInfo gap;
    gap.present = false;
    SpriteInfo d = Info("spr_d", 32, 32, 1);
    // The gap takes index 2, so spr_c is at 3 and spr_d at 4.
    Game g({a, b, gap, c, d});
    ASSERT_TRUE(g.loaded);
    ASSERT_EQ(Sprite_Count(), 5);
    EXPECT_STREQ(Sprite_GetName(0), "spr_a");
    EXPECT_FALSE(Sprite_Exists(2));
    EXPECT_STREQ(Sprite_GetName(2), "<undefined>");
    EXPECT_EQ(Sprite_Get(2), nullptr);
    // An index past the end gives null, just like the empty slot above.
    EXPECT_EQ(Sprite_Get(9), nullptr);
    EXPECT_EQ(Sprite_FindByName("spr_c"), 3);
    // The search by name respects case.
    EXPECT_EQ(Sprite_FindByName("SPR_C"), -1);

    CSprite* s = Sprite_Get(0);
    EXPECT_EQ(s->GetFrameCount(), 2);
    // The farthest corner is measured from the origin at (16, 16): the square root of 16² + 16² is
    // 22.6, rounded up to 23. With its origin at (0, 0), spr_d gives 45.3 and so 46.
    EXPECT_EQ(s->GetRadius(), 23);
    EXPECT_EQ(s->GetBboxLeft(), 1);
    EXPECT_EQ(s->GetBboxTop(), 2);
    EXPECT_EQ(s->GetBboxRight(), 30);
    EXPECT_EQ(s->GetBboxBottom(), 29);
    EXPECT_FALSE(s->HasMasks());
    EXPECT_EQ(Sprite_Get(4)->GetRadius(), 46);
    ASSERT_TRUE(s->HasTextureEntries());
    EXPECT_EQ(s->GetTextureEntry(1)->x, 10);
    // Frame numbers wrap in both directions: -1 of two frames is frame 1.
    EXPECT_EQ(s->GetTextureEntry(-1), s->GetTextureEntry(1));
    ASSERT_NE(s->GetTextureEntry(0), nullptr);
    // For a sprite from the game file GetTexture returns a handle that leads back to the page
    // entry, not an index in the texture table.
    EXPECT_EQ(GR_TPE_From_Handle(s->GetTexture(0)), s->GetTextureEntry(0));

    const uint8_t* m = Sprite_Get(1)->GetMask(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(m, m + 8), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 1}));
    m = Sprite_Get(3)->GetMask(5);  // one mask serves every frame
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(m, m + 18), c.masks[0]);

    // Textures: game-file sprites make none.
    Sprite_InitTextures();
    EXPECT_EQ(rf::LiveTextures(), 0);
}

TEST_F(SpriteTest, GameSpriteModeChangesGiveTheUnionOfItsFramesAndPreciseChangesDropMasks) {
    SpriteInfo a = Info("a", 20, 10, 2);
    a.masks = {std::vector<uint8_t>(200, 1)};
    a.bboxMode = 1;
    Game g({a});
    ASSERT_TRUE(g.loaded);
    CSprite* s = Sprite_Get(0);
    // Mode 0 computes the box from the frames. A game-file sprite has no bitmaps to scan, so the
    // areas of its entries are used.
    s->SetBboxMode(0);
    // Entries sit at (1, 2) and are 18 x 7: the box is their area, never an inverted one.
    EXPECT_EQ(s->GetBboxLeft(), 1);
    EXPECT_EQ(s->GetBboxTop(), 2);
    // Left 1 + width 18 gives 19, and top 2 + height 7 gives 9.
    EXPECT_EQ(s->GetBboxRight(), 19);
    EXPECT_EQ(s->GetBboxBottom(), 9);
    s->SetBboxMode(1);
    // Changing the box mode leaves the masks alone, unlike a change of the precise flag further
    // down.
    EXPECT_TRUE(s->HasMasks());
    EXPECT_NE(s->GetMask(0), nullptr);
    // A copy shares the entries and has no masks.
    int32_t copy = Sprite_Duplicate(0);
    EXPECT_EQ(Sprite_Get(copy)->GetTextureEntry(0), s->GetTextureEntry(0));
    EXPECT_FALSE(Sprite_Get(copy)->HasMasks());
    // Assigning a sprite to itself changes nothing.
    EXPECT_TRUE(Sprite_Assign(0, 0));
    EXPECT_TRUE(s->HasMasks());
    EXPECT_EQ(s->GetFrameCount(), 2);
    // Its masks came from the record, which cannot be read again: a change of the precise
    // flag leaves it without them, whichever way it goes.
    s->SetPrecise(false);
    EXPECT_FALSE(s->HasMasks());
    s->SetPrecise(true);
    EXPECT_FALSE(s->HasMasks());
    EXPECT_EQ(s->GetMask(0), nullptr);
}

TEST_F(SpriteTest, HostileRecordsAreRefused) {
    struct Case {
        const char* what;
        // Changes the description before the file is built. The two count words replace the counts
        // that are written, while the frames and masks themselves stay as they are.
        void (*edit)(SpriteInfo&);
    } cases[] = {
        {"frame count past the chunk", [](SpriteInfo& s) { s.frameCountWord = 0x3FFFFFFF; }},
        {"negative frame count", [](SpriteInfo& s) { s.frameCountWord = -1; }},
        {"mask count past the chunk", [](SpriteInfo& s) { s.maskCountWord = 0x7FFFFFFF; }},
        {"one mask too many", [](SpriteInfo& s) { s.maskCountWord = 2; }},
        {"huge width", [](SpriteInfo& s) {
             // A row of 0x10000000 pixels takes 32 MiB at one bit each, far more than the chunk.
             // The mask data is removed and its count forced to 1, so the reader must refuse the
             // claimed size without having the data.
             s.width = 0x10000000;
             s.masks.clear();
             s.maskCountWord = 1;
         }},
        {"zero height", [](SpriteInfo& s) { s.height = 0; }},
    };
    for (const auto& c : cases) {
        // A valid 4 x 4 sprite with one full mask, so the edit is the one thing wrong with each
        // case.
        SpriteInfo s = Info("x", 4, 4, 1);
        s.masks = {std::vector<uint8_t>(16, 1)};
        c.edit(s);
        // Leaves no sprites or entries from the previous case.
        Sprite_Clear();
        GR_Texture_Pages_Free();
        Game g({s}, false);
        EXPECT_FALSE(Sprite_Load(g.built.Chunk(g.w, "SPRT"))) << c.what;
    }
    // A list longer than the chunk, a record offset outside it, an entry offset outside the file.
    Game g({Info("x", 4, 4, 1)}, false);
    std::vector<uint8_t> bytes = g.built.bytes;
    int64_t at = g.w.ChunkDataOffset("SPRT");
    FileView whole(bytes.data(), bytes.size());
    uint32_t saved;
    // The count is saved so that it can be put back: each of the three cases below must fail for
    // its own reason.
    std::memcpy(&saved, &bytes[size_t(at)], 4);
    uint32_t huge = 0x10000000;
    std::memcpy(&bytes[size_t(at)], &huge, 4);
    EXPECT_FALSE(Sprite_Load(whole.Window(uint64_t(at), uint64_t(g.w.ChunkLength("SPRT")))));
    // With the right count restored, the bad record offset is what the next load meets.
    std::memcpy(&bytes[size_t(at)], &saved, 4);
    uint32_t outside = uint32_t(bytes.size() - 8);
    std::memcpy(&bytes[size_t(at) + 4], &outside, 4);
    EXPECT_FALSE(Sprite_Load(whole.Window(uint64_t(at), uint64_t(g.w.ChunkLength("SPRT")))));
    uint32_t record;
    // Read from the untouched original, because the copy's offset has just been overwritten.
    std::memcpy(&record, &g.built.bytes[size_t(at) + 4], 4);
    std::memcpy(&bytes[size_t(at) + 4], &record, 4);
    // The word at record + 60 is the entry offset of the first frame, and the value points far
    // past the end of the file.
    std::memcpy(&bytes[record + 60], &huge, 4);
    GR_Texture_Pages_Free();
    EXPECT_FALSE(Sprite_Load(whole.Window(uint64_t(at), uint64_t(g.w.ChunkLength("SPRT")))));
}

// A w x h image, left half red with alpha 0x80, right half fully transparent, bottom-left blue.
testimg::Pixels HalfImage(int w, int h) {
    testimg::Pixels px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = x < w / 2 ? 0x80FF0000 : 0x00000000;
    // The bottom-left pixel gives the colour that background removal takes out. It is blue here,
    // so removal leaves the red pixels alone.
    px[size_t(h - 1) * w] = 0xFF0000FF;
    return px;
}

TEST_F(SpriteTest, StripsAndAnimatedImagesBecomeFrames) {
    folders_.PutGame("strip.png", testimg::PNG(HalfImage(200, 50), 200, 50));
    struct Case {
        // 200 / 3 gives a frame width of 66 and drops the last two columns. Counts of 0 and -2 are
        // taken as one frame.
        int imgnumb, frames, width;
    } cases[] = {{4, 4, 50}, {3, 3, 66}, {0, 1, 200}, {-2, 1, 200}};
    for (const auto& c : cases) {
        int32_t i = Sprite_Add("strip.png", c.imgnumb, true, true, false, true, 0, 0);
        ASSERT_GE(i, 0);
        CSprite* s = Sprite_Get(i);
        EXPECT_EQ(s->GetFrameCount(), c.frames) << c.imgnumb;
        EXPECT_EQ(s->GetWidth(), c.width) << c.imgnumb;
        EXPECT_EQ(s->GetHeight(), 50);
        EXPECT_EQ(s->GetMaskCount(), c.frames);
    }
    // Kept alpha: the 200-wide sprite's box is its visible left half.
    CSprite* whole = Sprite_Get(2);
    EXPECT_EQ(whole->GetFrameBitmap(0)->Pixels()[0], 0x80FF0000u);
    EXPECT_EQ(whole->GetBboxLeft(), 0);
    // Columns 0 to 99 are visible and the box includes its last column.
    EXPECT_EQ(whole->GetBboxRight(), 99);
    // Replacing makes it opaque and removes the bottom-left colour.
    ASSERT_TRUE(Sprite_Replace(2, "strip.png", 1, true, true, false, true, 0, 0));
    EXPECT_EQ(whole->GetFrameBitmap(0)->Pixels()[0], 0xFFFF0000u);
    // Row 49, column 0: the blue corner has become transparent.
    EXPECT_EQ(whole->GetFrameBitmap(0)->Pixels()[49 * 200] >> 24, 0u);
    // The top right pixel was fully transparent in the file and is opaque now, since the file's
    // alpha is no longer kept.
    EXPECT_EQ(whole->GetFrameBitmap(0)->Pixels()[199] >> 24, 0xFFu);

    const uint32_t pal[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<std::vector<uint8_t>> frames(12, std::vector<uint8_t>(6, 1));
    // Frames 0 to 10 are all palette colour 1. The last one ends in colour 3, blue, which proves
    // that the last frame was decoded and stored in its place.
    frames[11] = {0, 0, 0, 0, 0, 3};
    folders_.PutGame("anim.gif", testimg::GIF(frames, 3, 2, pal));
    // One frame was asked for, but the animation's own 12 frames count.
    int32_t a = Sprite_Add("anim.gif", 1, true, false, false, true, 1, 1);
    ASSERT_GE(a, 0);
    CSprite* an = Sprite_Get(a);
    EXPECT_EQ(an->GetFrameCount(), 12);
    EXPECT_EQ(an->GetWidth(), 3);
    EXPECT_EQ(an->GetFrameBitmap(11)->Pixels()[5], 0xFF0000FFu);
    // -1 wraps round to the last of the 12 frames.
    EXPECT_EQ(an->GetTexture(-1), an->GetTexture(11));
    // Opaque: full box and no masks.
    EXPECT_EQ(an->GetBboxRight(), 2);
    EXPECT_FALSE(an->HasMasks());
}

TEST_F(SpriteTest, FailedAddsLeaveTheTableAndTheSpriteAsTheyWere) {
    folders_.PutGame("bad.png", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    folders_.PutGame("good.png", testimg::PNG(HalfImage(4, 4), 4, 4));
    int32_t good = Sprite_Add("good.png", 1, true, true, false, true, 0, 0);
    ASSERT_EQ(good, 0);
    EXPECT_EQ(Sprite_Add("bad.png", 1, true, true, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_Add("missing.png", 1, true, true, false, true, 0, 0), -1);
    EXPECT_EQ(Sprite_AddAlpha("bad.png", 1, true, true, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), 1);
    // The image is decoded before the old frames are given up, so a failed replace must leave
    // width and frame count as they were. The next call fails on its index, which equals the
    // count.
    EXPECT_FALSE(Sprite_Replace(0, "bad.png", 1, true, true, false, true, 0, 0));
    EXPECT_FALSE(Sprite_Replace(1, "good.png", 1, true, true, false, true, 0, 0));
    EXPECT_EQ(Sprite_Get(0)->GetWidth(), 4);
    EXPECT_EQ(Sprite_Get(0)->GetFrameCount(), 1);
    // Gets index 1, so the three failed adds used up no place.
    EXPECT_EQ(Sprite_Add("good.png", 1, true, true, false, true, 0, 0), 1);
}

TEST_F(SpriteTest, IndicesNamesAndSlots) {
    std::vector<SpriteInfo> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(Info("s" + std::to_string(i), 2, 2, 1));
    Game g(ten);
    ASSERT_TRUE(g.loaded);
    folders_.PutGame("one.png", testimg::PNG(HalfImage(4, 4), 4, 4));
    int32_t i = Sprite_Add("one.png", 1, true, true, false, true, 0, 0);
    // The ten sprites of the file take 0 to 9, so the first one added at run time gets 10.
    EXPECT_EQ(i, 10);
    EXPECT_STREQ(Sprite_GetName(10), "__newsprite10");
    EXPECT_TRUE(Sprite_Delete(10));
    // The slot is already empty, so a second delete reports failure.
    EXPECT_FALSE(Sprite_Delete(10));
    EXPECT_EQ(Sprite_FindByName("__newsprite10"), -1);
    // The deleted slot 10 is not reused: new sprites go to the end, so indices held elsewhere
    // never come to mean another sprite by way of an add.
    EXPECT_EQ(Sprite_Add("one.png", 1, true, true, false, true, 0, 0), 11);
    EXPECT_EQ(Sprite_CreateEmpty(), 12);
    EXPECT_EQ(Sprite_Get(12)->GetFrameCount(), 0);
    EXPECT_FALSE(Sprite_Assign(3, 10));   // empty source
    // The count is 13 here, so 13 is one past the end, while the empty slot 10 below lies inside
    // the table and can be filled.
    EXPECT_FALSE(Sprite_Assign(13, 11));  // target at the count
    EXPECT_TRUE(Sprite_Assign(10, 11));   // an empty target slot gets a sprite
    EXPECT_EQ(Sprite_Get(10)->GetWidth(), 4);
    EXPECT_EQ(Sprite_Duplicate(10), 13);
    EXPECT_EQ(Sprite_Duplicate(99), -1);

    // The save area's file is taken before the bundle's.
    folders_.PutGame("both.png", testimg::PNG(HalfImage(4, 4), 4, 4));
    folders_.PutSave("both.png", testimg::PNG(HalfImage(6, 2), 6, 2));
    // The two files differ in width, 6 in the save area and 4 in the bundle, so the width tells
    // which one was read.
    EXPECT_EQ(Sprite_Get(Sprite_Add("both.png", 1, true, true, false, true, 0, 0))->GetWidth(), 6);
}

TEST_F(SpriteTest, BoxesMasksAndRadiusOfRunTimeSprites) {
    folders_.PutGame("h.png", testimg::PNG(HalfImage(8, 4), 8, 4));
    CSprite* s = Sprite_Get(Sprite_Add("h.png", 1, true, true, false, true, 0, 0));
    // The left half, columns 0 to 3, is visible, so the computed box ends at 3. Mode 1 takes the
    // full 8 x 4 frame and ends at 7 and 3.
    EXPECT_EQ(s->GetBboxRight(), 3);
    s->SetBboxMode(1);
    EXPECT_EQ(s->GetBboxRight(), 7);
    EXPECT_EQ(s->GetBboxBottom(), 3);
    s->SetBboxMode(0);
    EXPECT_EQ(s->GetBboxRight(), 3);
    // Modes outside 0 to 2 are ignored and the old one stays.
    for (int bad : {3, -1}) {
        s->SetBboxMode(bad);
        EXPECT_EQ(s->GetBboxMode(), 0);
    }
    // The box can be set by hand in mode 2 alone. In mode 0 the call has no effect and the left
    // edge stays 0.
    s->SetBoundingBox(5, 5, 6, 6);
    EXPECT_EQ(s->GetBboxLeft(), 0);
    s->SetBboxMode(2);
    s->SetBoundingBox(5, 5, 6, 6);
    EXPECT_EQ(s->GetBboxLeft(), 5);

    const uint8_t* m = s->GetMask(0);
    ASSERT_NE(m, nullptr);
    // Column 3 is the last visible one and column 4 the first clear one.
    EXPECT_EQ(m[3], 1);
    EXPECT_EQ(m[4], 0);
    s->SetPrecise(false);
    EXPECT_FALSE(s->HasMasks());
    // A run-time sprite still has its bitmaps, so the masks can be made again, which a game-file
    // sprite cannot do.
    s->SetPrecise(true);
    EXPECT_TRUE(s->HasMasks());

    s->SetOffset(4, 2);
    EXPECT_EQ(s->GetRadius(), 5);  // ceil(sqrt(16 + 4))
    s->SetOffset(0, 0);
    // The square root of 8² + 4² is 8.94, rounded up to 9.
    EXPECT_EQ(s->GetRadius(), 9);
    // Origins at the ends of the integer range saturate the radius (no out-of-range convert).
    for (int32_t o : {INT32_MAX, INT32_MIN}) {
        s->SetOffset(o, o);
        EXPECT_EQ(s->GetRadius(), INT32_MAX) << o;
    }
    s->SetOffset(0, 0);

    // Fully transparent frames give the inverted box.
    folders_.PutGame("clear.png", testimg::PNG(testimg::Pixels(12, 0), 4, 3));
    CSprite* c = Sprite_Get(Sprite_AddAlpha("clear.png", 1, true, true, 0, 0));
    // The left and top edges stay at the last column and row, 3 and 2, and the right and bottom
    // ones at 0, because no visible pixel moved them. Code that uses a box must expect left to be
    // greater than right.
    EXPECT_EQ(c->GetBboxLeft(), 3);
    EXPECT_EQ(c->GetBboxTop(), 2);
    EXPECT_EQ(c->GetBboxRight(), 0);
    EXPECT_EQ(c->GetBboxBottom(), 0);
}

TEST_F(SpriteTest, MergingAddingFramesAndAlpha) {
    folders_.PutGame("big.png", testimg::PNG(testimg::Pixels(64 * 64, 0xFF808080), 64, 64));
    folders_.PutGame("small.png", testimg::PNG(testimg::Pixels(32 * 32, 0xFFFFFFFF), 32, 32));
    int32_t big = Sprite_Add("big.png", 1, true, true, false, true, 0, 0);
    int32_t small = Sprite_Add("small.png", 1, true, true, false, true, 0, 0);
    int32_t empty = Sprite_CreateEmpty();
    // An empty sprite has no size of its own and takes the 64 x 64 of the source.
    Sprite_Get(empty)->Merge(Sprite_Get(big));
    EXPECT_EQ(Sprite_Get(empty)->GetWidth(), 64);
    EXPECT_EQ(Sprite_Get(empty)->GetFrameCount(), 1);
    Sprite_Get(small)->Merge(Sprite_Get(big));
    EXPECT_EQ(Sprite_Get(small)->GetFrameCount(), 2);
    // A sprite with frames keeps its size, so the 64-wide frame is scaled down to 32. The 100 x 80
    // bitmap added below is scaled in the same way.
    EXPECT_EQ(Sprite_Get(small)->GetFrameBitmap(1)->GetWidth(), 32);
    std::unique_ptr<TBitmap> cap(TBitmap::FromPixels32(std::vector<uint32_t>(100 * 80, 0xFF00FF00).data(), 100, 80));
    Sprite_Get(small)->AddFrame(cap.get(), false);
    EXPECT_EQ(Sprite_Get(small)->GetFrameCount(), 3);
    EXPECT_EQ(Sprite_Get(small)->GetFrameBitmap(2)->GetWidth(), 32);
    Sprite_Get(small)->SetAlphaFromSprite(Sprite_Get(big));
    // The grey 0x80 of the other sprite, which is twice as large, becomes the alpha of this white
    // frame.
    EXPECT_EQ(Sprite_Get(small)->GetFrameBitmap(0)->Pixels()[0] >> 24, 0x80u);

    // Replaces the frames the sprite already had and takes over the bitmap's size and the given
    // origin.
    Sprite_Get(empty)->CreateFromBitmap(cap.get(), true, false, false, true, 3, 4, false);
    EXPECT_EQ(Sprite_Get(empty)->GetWidth(), 100);
    EXPECT_EQ(Sprite_Get(empty)->GetXOrigin(), 3);
}

TEST_F(SpriteTest, SpritesAddedFromUrlsFillAtTheNextDispatch) {
    auto png = testimg::PNG(HalfImage(6, 4), 6, 4);
    httptest::Server server(false, std::string(png.begin(), png.end()));
    // Any other path answers with the image, while this one downloads well but holds no picture.
    server.Route("/text", "no image here");
    std::string console;
    Console_SetCapture(&console);
    const int32_t image = Sprite_Add(server.Url("/image").c_str(), 1, false, false, false, false, 0, 0);
    const int32_t text = Sprite_Add(server.Url("/text").c_str(), 1, false, false, false, false, 0, 0);
    // Deleted before its download is handed over: the bytes still arrive, and they must not bring
    // the sprite back.
    const int32_t deleted = Sprite_Add(server.Url("/image").c_str(), 1, false, false, false, false, 0, 0);
    // Nothing listens on this port, so the connection itself fails. The sprite still gets an index
    // and stays empty.
    const int32_t failed = Sprite_Add(("http://127.0.0.1:" + std::to_string(httptest::ClosedPort()) + "/").c_str(), 1,
                                      false, false, false, false, 0, 0);
    ASSERT_GE(image, 0);
    EXPECT_EQ(Sprite_Get(image)->GetFrameCount(), 0) << "empty until the event";
    EXPECT_TRUE(Sprite_Delete(deleted));
    // Downloaded images are put into their sprites here and not when the bytes arrive.
    AsyncEvents_Dispatch();
    Console_SetCapture(nullptr);
    EXPECT_EQ(Sprite_Get(image)->GetFrameCount(), 1);
    EXPECT_EQ(Sprite_Get(image)->GetWidth(), 6);
    EXPECT_EQ(Sprite_Get(text)->GetFrameCount(), 0);
    EXPECT_FALSE(Sprite_Exists(deleted));
    EXPECT_EQ(Sprite_Get(failed)->GetFrameCount(), 0);
    // A search limited to position 0, so the message must stand at the very start of the console
    // output.
    EXPECT_EQ(console.rfind("InternetConnect: ", 0), 0u) << console;
    EXPECT_EQ(AsyncEvents_Count(), 0) << "every download was handed over, the failed one too";
    // Backgrounds have no download form: a URL is a file name that is not there.
    const int requests = server.Requests();
    EXPECT_EQ(Background_Add(server.Url("/image").c_str(), false, false, false), -1);
    EXPECT_EQ(server.Requests(), requests);
    DataStructures_FreeAll();
}

TEST_F(SpriteTest, ImageBytesLoadIntoTheWaitingSpriteAndNothingElse) {
    // Allocated with the memory manager and not with new, to match Sprite_FreeImageRequest at the
    // end.
    auto* pending = static_cast<Sprite_ImageRequest*>(MEM_ALLOC(sizeof(Sprite_ImageRequest), true));
    const int32_t j = Sprite_CreateEmpty();
    *pending = {j, 1, 2, 3, 1 | 2 | 8};
    auto png = testimg::PNG(HalfImage(6, 4), 6, 4);
    // A start value that neither outcome writes, so a status that was never set would fail the
    // check.
    int32_t status = 99;
    // The return value is 60 for good and for missing data alike; success shows in the status, 0
    // here and -1 below.
    EXPECT_EQ(Sprite_OnImageLoaded(pending, png.data(), int64_t(png.size()), &status), 60);
    EXPECT_EQ(status, 0);
    CSprite* s = Sprite_Get(j);
    EXPECT_EQ(s->GetWidth(), 6);
    EXPECT_EQ(s->GetBboxRight(), 5);  // transparent off: whole frame, no masks
    EXPECT_FALSE(s->HasMasks());
    EXPECT_EQ(Sprite_OnImageLoaded(pending, nullptr, 0, &status), 60);
    EXPECT_EQ(status, -1);
    // The request survived both calls, so its owner has to release it.
    Sprite_FreeImageRequest(pending);
}

TEST_F(SpriteTest, StreamForms) {
    CStream s;
    s.WriteInt(800);
    s.WriteInt(1);
    s.WriteInt(2);
    // The fourth word is the number of frames and must match the bitmaps that follow.
    s.WriteInt(2);
    for (int f = 0; f < 2; ++f) {
        std::unique_ptr<CBitmap32> b(CBitmap32::ConstructFilled(3, 2, 0xFF));
        // One cleared pixel makes the frames differ from the stored mask, which is written
        // separately below.
        b->Pixels()[0] = 0;
        b->WriteToStream(&s);
    }
    s.WriteInt(0);  // one mask for all
    // The mask starts with a version word of its own, followed by width, height, four box values
    // and one word per pixel.
    s.WriteInt(800);
    s.WriteInt(3);
    s.WriteInt(2);
    for (int k = 0; k < 4; ++k) s.WriteInt(0);
    for (int k = 0; k < 6; ++k) s.WriteInt(k % 2);
    // Writing left the position at the end, so it goes back to the start before reading.
    s.SetPosition(0);
    CSprite sp;
    ASSERT_TRUE(sp.ReadFromStream(&s));
    EXPECT_EQ(sp.GetFrameCount(), 2);
    EXPECT_EQ(sp.GetWidth(), 3);
    EXPECT_EQ(sp.GetMaskCount(), 1);
    // Frame 1 uses the single shared mask, whose pixels alternate 0 and 1.
    EXPECT_EQ(sp.GetMask(1)[1], 1);
    EXPECT_EQ(sp.GetBboxLeft(), 0);

    // Version 542 with frames smaller than the sprite: masks stay inside each frame's pixels.
    CStream old;
    for (int32_t v : {542, 6, 5, 0, 5, 4, 0, 1, 0, 1, 0, 1, 0, 0, 2}) old.WriteInt(v);
    for (int f = 0; f < 2; ++f) {
        // The frames are 2 and 3 pixels wide and 2 high, in a sprite of 6 x 5.
        std::unique_ptr<CBitmap32> b(CBitmap32::ConstructFilled(2 + f, 2, 0xFF));
        b->WriteToStream(&old);
    }
    old.SetPosition(0);
    // Reads into the sprite that was filled above, so the old frames and masks must be replaced.
    ASSERT_TRUE(sp.ReadFromStream(&old));
    EXPECT_EQ(sp.GetWidth(), 6);
    ASSERT_NE(sp.GetMask(1), nullptr);
    // A mask row has the sprite's width of 6. The second frame covers columns 0 to 2 of rows 0 and
    // 1, so index 2 is set, while index 3 and the start of row 4 are clear.
    EXPECT_EQ(sp.GetMask(1)[2], 1);
    EXPECT_EQ(sp.GetMask(1)[3], 0);
    EXPECT_EQ(sp.GetMask(1)[6 * 4], 0);

    CStream bad;
    bad.WriteInt(801);
    bad.SetPosition(0);
    EXPECT_FALSE(sp.ReadFromStream(&bad));
    // An unknown version is refused, and the sprite is left empty and not with its earlier frames.
    EXPECT_EQ(sp.GetFrameCount(), 0);
    CStream huge;
    huge.WriteInt(800);
    huge.WriteInt(0);
    huge.WriteInt(0);
    // The frame count again, now so large that the reader must refuse it before allocating room
    // for the frames.
    huge.WriteInt(0x7FFFFFFF);
    huge.SetPosition(0);
    EXPECT_FALSE(sp.ReadFromStream(&huge));
}

TEST_F(SpriteTest, DrawingPicksTheFrameCullsAndChoosesTheWriter) {
    SpriteInfo tiny = Info("tiny", 1, 1, 3);
    SpriteInfo big = Info("big", 40, 40, 1);
    big.xOrigin = big.yOrigin = 20;  // radius 29
    Game g({tiny, big});
    ASSERT_TRUE(g.loaded);
    CSprite* t = Sprite_Get(0);
    auto& calls = rf::Calls();
    // The view is x 100 to 200 and y 0 to 100, and the culling checks below work at its left edge.
    g_SpriteDrawState.viewLeft = 100;
    g_SpriteDrawState.viewTop = 0;
    g_SpriteDrawState.viewRight = 200;
    g_SpriteDrawState.viewBottom = 100;

    // A 1 x 1 frame at origin 0, 0 reaches ceil(sqrt(2)) = 2 pixels from its origin.
    ASSERT_EQ(t->GetRadius(), 2);
    // Frame 7 of 3 wraps to frame 1, and 98 + radius 2 = 100 just touches the view.
    t->Draw(7, 98, 50);  // two pixels left of the view: still drawn
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entry, t->GetTextureEntry(1));
    // 97 + 2 = 99 stays left of the view, so no call is added.
    t->Draw(-4, 97, 50);  // one more: culled
    EXPECT_EQ(calls.size(), 1u);
    g_SpriteDrawState.surfaceTarget = 3;  // never culled on a surface
    t->Draw(-4, 97, 50);
    ASSERT_EQ(calls.size(), 2u);
    // -4 wraps to frame 2, since -4 + 6 = 2.
    EXPECT_EQ(calls[1].entry, t->GetTextureEntry(2));

    CSprite* b = Sprite_Get(1);
    ASSERT_EQ(b->GetRadius(), 29);
    calls.clear();
    // The radius is scaled by 3 to 87: from x = 14 the sprite reaches 101, inside the view, and
    // from x = 12 in the next call just 99.
    b->DrawExt(0, 100 - 29 * 3 + 1, 50, 3, 1, 90, 0xFF, 0.5f);  // within 3 radii
    b->DrawExt(0, 100 - 29 * 3 - 1, 50, 3, 1, 90, 0xFF, 0.5f);  // surface does not stop this cull
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "ext");
    // DrawExt passes the origin on to the quad writer, which has to rotate and scale around it.
    EXPECT_FLOAT_EQ(calls[0].f[0], 20);
    EXPECT_FLOAT_EQ(calls[0].f[6], float(90.0 * 3.1415927410125732 / 180.0));
    EXPECT_EQ(calls[0].c[0], 0xFF);
    // In 3D mode the view rectangle says nothing about what is visible, so even x = -5000 is
    // drawn.
    g_SpriteDrawState.mode3D = true;
    b->DrawExt(0, -5000, 50, 3, 1, 0, 0, 1);
    EXPECT_EQ(calls.size(), 2u);

    calls.clear();
    b->DrawStretched(0, 5, 6, 80, 20, 0, 1);
    b->DrawStretched(0, 5, 6, 0, 20, 0, 1);
    ASSERT_EQ(calls.size(), 1u);
    // The scales are 80 / 40 = 2 and 20 / 40 = 0.5. The origin is passed as 0, 0, so the given
    // point is the top left corner. The second call, with width 0, drew nothing.
    EXPECT_EQ(calls[0].f, (std::vector<float>{0, 0, 5, 6, 2, 0.5f, 0, 1}));
    b->DrawTiled(0, 1, 2, 1, 1, 1, 0, 0, 0, 300, 200, 0xFFFFFF, 1);
    EXPECT_EQ(calls.back().kind, "tiled");
    EXPECT_FLOAT_EQ(calls.back().f[0], 20);
    EXPECT_EQ(calls.back().c[1], 1);
    b->DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, -1, 1);
    EXPECT_EQ(calls.back().kind, "pos");

    // A run-time sprite draws from its textures and never through DrawPos.
    folders_.PutGame("r.png", testimg::PNG(HalfImage(4, 4), 4, 4));
    CSprite* r = Sprite_Get(Sprite_Add("r.png", 1, true, true, false, true, 1, 1));
    calls.clear();
    r->DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, -1, 1);
    EXPECT_TRUE(calls.empty());
    r->Draw(0, 10, 10);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].tex, r->GetTexture(0));
    // Plain Draw subtracts the origin itself: 10 - 1 = 9 on both axes.
    EXPECT_EQ(calls[0].f, (std::vector<float>{9, 9}));
    // With no frames there is nothing to wrap a frame number to, so drawing must stop before it
    // picks one, and the texture is -1.
    CSprite empty;
    empty.Draw(0, 0, 0);
    empty.DrawExt(0, 0, 0, 1, 1, 0, 0, 1);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(empty.GetTexture(0), -1);
}

}  // namespace
