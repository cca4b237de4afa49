// The layer's bookkeeping: batching, the state cache, textures and their table, the page
// chunks, primitives, and the guards against bad input.
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Surface.h"
#include "Graphics/GraphicsFixture.h"
#include "Graphics/PageFile.h"

namespace {

using tavw::Bytes;
using tavw::PageItem;

class LayerTest : public GraphicsTest {
protected:
    void SetUp() override { Open(64, 48); }
    // Draw calls a piece of drawing costs once flushed.
    template <typename F>
    uint64_t Calls(F draw) {
        Graphics::Flush();
        uint64_t before = Graphics::DrawCallCount();
        draw();
        Graphics::Flush();
        return Graphics::DrawCallCount() - before;
    }
    int32_t Page16() {
        std::vector<uint32_t> px(256, 0xFFFFFFFFu);
        Bytes raw = tavw::MakeRawBlock(16, 16, 0, px.data());
        return GR_Texture_Load_Page(raw.data(), raw.size());
    }
};

TEST_F(LayerTest, BatchMergesListsOfOneTextureAndSplitsOnAnythingElse) {
    int32_t page = Page16();
    TexturePageEntry e{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(page)};
    EXPECT_EQ(Calls([&] {
                  GR_Texture_Draw_TPE(&e, 0, 0);
                  GR_Texture_Draw_TPE(&e, 10, 0);
              }),
              1u);
    EXPECT_EQ(Calls([&] {
                  GR_Texture_Draw_TPE(&e, 0, 0);
                  GR_Draw_Line(0, 0, 5, 5);
                  GR_Texture_Draw_TPE(&e, 10, 0);
              }),
              3u);
    EXPECT_EQ(Calls([&] {
                  GR_Texture_Draw(page, 0, 0);
                  GR_Texture_Draw(page, 10, 0);
              }),
              2u);
    // The batch holds 32768 vertices; a larger single reservation gets room of its own.
    Graphics::Flush();
    ASSERT_NE(Graphics::AllocVertices(4, nullptr, 24, 32760), nullptr);
    Graphics::AllocVertices(4, nullptr, 24, 8);
    EXPECT_EQ(Graphics::BatchCount(), 32768);
    Graphics::AllocVertices(4, nullptr, 24, 10);
    EXPECT_EQ(Graphics::BatchCount(), 10);
    Graphics::Flush();
    auto* big = static_cast<TexturedVertex*>(Graphics::AllocVertices(4, nullptr, 24, 40002));
    ASSERT_NE(big, nullptr);
    big[40001] = {1, 2, 3, 0, 0, 0};
    EXPECT_EQ(Graphics::BatchCount(), 40002);
    EXPECT_EQ(Calls([] {}), 0u);  // flushing an empty batch does nothing
    // Too few vertices for one primitive draw nothing.
    EXPECT_EQ(Calls([] {
                  Graphics::AllocVertices(3, nullptr, 16, 1);
                  Graphics::Flush();
                  Graphics::AllocVertices(4, nullptr, 16, 2);
              }),
              0u);
    // Freeing the pending batch's texture leaves its vertices untextured, not dangling.
    int32_t doomed = Page16();
    GR_Texture_Draw_TPE(&e, 0, 0);
    TexturePageEntry d{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(doomed)};
    GR_Texture_Draw_TPE(&d, 0, 0);
    GR_Texture_Free(doomed);
    uint64_t before = Graphics::DrawCallCount();
    Graphics::Flush();
    EXPECT_EQ(Graphics::DrawCallCount() - before, 1u);
    GR_Texture_Free(page);
}

TEST_F(LayerTest, RenderStateCacheMapsAndSendsOnlyChanges) {
    struct Case {
        int32_t id, value;
        uint32_t state, sent;
    } cases[] = {{6, 0, D3D::RS_SRCBLEND, 1}, {6, 18, D3D::RS_SRCBLEND, 1}, {7, 9, D3D::RS_DESTBLEND, 9},
                 {8, 2, D3D::RS_CULLMODE, 3}, {8, 5, D3D::RS_CULLMODE, 1}, {11, 0, D3D::RS_ALPHAFUNC, 8},
                 {2, 7, D3D::RS_FILLMODE, 3}, {16, 9, D3D::RS_FOGTABLEMODE, 3}};
    for (const Case& c : cases) {
        Graphics::SetRenderState(c.id, c.value);
        EXPECT_EQ(Graphics::CachedRenderState(c.state), c.sent) << c.id << " " << c.value;
        EXPECT_EQ(g_Graphics.device->GetRenderState(c.state), c.sent);
    }
    uint64_t sends = Graphics::RenderStateSends();
    Graphics::SetRenderState(8, 5);  // same as before
    Graphics::SetRenderState(2, 3);  // maps to the same solid fill
    Graphics::SetRenderState(4, 1);
    Graphics::SetRenderState(9, 1);
    EXPECT_EQ(Graphics::RenderStateSends(), sends);
    // Fog start and end are kept as 16-bit integers.
    GR_Set_Fog(true, 0x0000FF, 70000, 100);
    float start;
    uint32_t bits = Graphics::CachedRenderState(D3D::RS_FOGSTART);
    std::memcpy(&start, &bits, 4);
    EXPECT_EQ(start, 4464.0f);
    EXPECT_EQ(Graphics::CachedRenderState(D3D::RS_FOGCOLOR), 0xFFFF0000u);
    // A reset re-sends everything, with the game's own interpolation setting.
    GR_Texture_Set_Interpolation(true);
    GR_D3D_Reset();
    EXPECT_EQ(Graphics::CachedRenderState(D3D::RS_FOGCOLOR), 0xFFFF0000u);
    EXPECT_FALSE(GR_Texture_Get_Interpolation());
    EXPECT_EQ(g_Graphics.device->GetSamplerState(0, D3D::SAMP_MAGFILTER), D3D::TEXF_POINT);
    GR_Set_Fog(false, 0, 0, 1);
}

TEST_F(LayerTest, DeviceTexturesRoundUpAndRawBlocksAreChecked) {
    Texture* t = Graphics::CreateTexture(100, 30, 1, 0, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 128u);
    EXPECT_EQ(t->Height(), 64u);
    Graphics::FreeTexture(t);
    t = Graphics::CreateTexture(100, 30, 1, 1, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 100u);
    EXPECT_EQ(t->Height(), 30u);
    Graphics::FreeTexture(t);
    // Wider than any texture: what fits is copied.
    std::vector<uint32_t> wide(5000 * 2, 0xFF00FF00u);
    ImageInfo info;
    t = Graphics::CreateTextureFromPixels(wide.data(), 5000, 2, &info);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 4096u);
    Graphics::FreeTexture(t);

    // 16-bit pixel words have their nibbles turned round in place.
    uint32_t word = 0x1234;
    Bytes raw = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, uint8_t(word), uint8_t(word >> 8)};
    t = Graphics::CreateTextureFromPage(raw.data(), raw.size(), &info, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(raw[16] | (raw[17] << 8), 0x4321);
    EXPECT_EQ(info.format, 11u);
    Graphics::FreeTexture(t);

    struct Case {
        int32_t w, h, format;
        size_t bytes;
    } bad[] = {{1, 1, 2, 20}, {4, 4, 0, 16 + 63}, {0, 4, 0, 16}, {4097, 1, 1, 16 + 8194}, {65536, 65536, 0, 64}};
    for (const Case& c : bad) {
        Bytes b = {'R', 'A', 'W', ' '};
        for (int32_t v : {c.w, c.h, c.format})
            for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        b.resize(c.bytes, 0);
        EXPECT_EQ(GR_Texture_Load_Page(b.data(), b.size()), -1) << c.w << "x" << c.h;
    }
    int32_t before = Graphics::TextureCount();
    Bytes junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    int32_t slot = GR_Texture_Load_Page(junk.data(), junk.size());
    EXPECT_GE(slot, 0);  // an undecodable page still takes its slot, drawing untextured
    EXPECT_EQ(GR_Texture_Get_D3D(slot)->texture, nullptr);
    GR_Texture_Free(slot);
    EXPECT_EQ(Graphics::TextureCount(), before);
}

TEST_F(LayerTest, TextureTableReusesTheLowestFreeIndex) {
    int32_t a = GR_Texture_Create(100, 20, false), b = GR_Texture_Create(8, 8, false), c = GR_Texture_Create(8, 8, false);
    EXPECT_FLOAT_EQ(GR_Texture_Get_Width(a), 0.78125f);
    GR_Texture_Free(b);
    GR_Texture_Free(a);
    EXPECT_FALSE(GR_Texture_Exists(a));
    EXPECT_EQ(GR_Texture_Create(4, 4, false), a);
    EXPECT_EQ(GR_Texture_Create(4, 4, false), b);
    for (int32_t bad : {-1, 999, c + 1}) {
        EXPECT_EQ(GR_Texture_Get_Width(bad), 1.0f);
        EXPECT_EQ(GR_Texture_Get_D3D(bad), nullptr);
        GR_Texture_Free(bad);
    }
    // Zero sizes are repaired where drawing would divide or vanish.
    TextureSlot* s = GR_Texture_Get_Slot(c);
    s->width = 0;
    GR_Texture_Draw_Ext(c, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(s->width, 8);
    EXPECT_EQ(s->inverseWidth, 0.125f);
    TexturePageEntry e{0, 0, 8, 8, 0, 0, 0, 0, 8, 8, int16_t(c)};
    GR_Texture_Draw_Part_TPE(&e, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    GR_Texture_Draw_TPE(&e, 0, 0);
    EXPECT_EQ(e.cropWidth, 1);
    EXPECT_EQ(e.cropHeight, 1);
    // The surface slots go with the texture flush, textures and all.
    const int32_t surface = GR_Surface_Create(16, 16);
    ASSERT_GE(surface, 0);
    const int32_t slot = GR_Surface_Get_Texture(surface);
    int32_t live = Graphics::TextureCount();
    GR_Texture_Flush();
    EXPECT_FALSE(GR_Surface_Exists(surface));
    EXPECT_FALSE(GR_Texture_Exists(slot));
    EXPECT_EQ(Graphics::TextureCount(), live - 1);
}

TEST_F(LayerTest, PageChunksAreCheckedAndNumberedInAnyOrder) {
    std::vector<uint32_t> px(64, 0xFFFFFFFFu);
    std::vector<Bytes> pages = {tavw::MakeRawBlock(8, 8, 0, px.data()), tavw::MakePng(8, 8, px.data())};
    std::vector<PageItem> items = {{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 1}, {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0},
                                   {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 7}, {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, -3}};
    int32_t taken = GR_Texture_Create(4, 4, false);  // slots made before the pages
    for (bool pagesFirst : {false, true}) {
        SCOPED_TRACE(pagesFirst);
        PageFile file;
        ASSERT_TRUE(file.Build(pages, items, pagesFirst));
        ASSERT_TRUE(file.Load());
        EXPECT_EQ(GR_TPE_Get(0)->textureIndex, GR_TXTR_Page_Texture(1));
        EXPECT_EQ(GR_TPE_Get(1)->textureIndex, GR_TXTR_Page_Texture(0));
        EXPECT_NE(GR_TXTR_Page_Texture(0), taken);
        EXPECT_EQ(GR_TPE_Get(2)->textureIndex, -1);  // no such page
        EXPECT_EQ(GR_TPE_Get(3)->textureIndex, -1);
        EXPECT_EQ(Calls([] { GR_Texture_Draw_TPE(GR_TPE_Get(2), 0, 0); }), 0u);
        // Handles given to game code come back as the entry, and nothing else does.
        int32_t h = GR_TPE_Handle(GR_TPE_Get(1));
        EXPECT_EQ(GR_TPE_From_Handle(h), GR_TPE_Get(1));
        EXPECT_EQ(GR_TPE_From_Handle(h + 100), nullptr);
        EXPECT_EQ(GR_TPE_From_Handle(12345), nullptr);
        GR_Texture_Free(GR_TXTR_Page_Texture(0));
        GR_Texture_Free(GR_TXTR_Page_Texture(1));
    }
    // Counts and offsets that leave the chunk fail the load.
    PageFile file;
    ASSERT_TRUE(file.Build(pages, items, true));
    uint64_t at = uint64_t(file.tpag), len = uint64_t(file.tpagLen);
    Bytes bigCount = file.bytes;
    bigCount[at + 3] = 0x7F;
    FileView v2(bigCount.data(), bigCount.size());
    EXPECT_FALSE(GR_TPAG_Load(v2, at, len));
    Bytes badOffset = file.bytes;
    badOffset[at + 4 + 3] = 0x7F;
    FileView v3(badOffset.data(), badOffset.size());
    EXPECT_FALSE(GR_TPAG_Load(v3, at, len));
    Bytes badImage = file.bytes;
    uint64_t rec;
    std::memcpy(&rec, &badImage[uint64_t(file.txtr) + 4], 4);
    rec &= 0xFFFFFFFFu;
    badImage[rec + 4 + 3] = 0x7F;
    FileView v4(badImage.data(), badImage.size());
    EXPECT_FALSE(GR_TXTR_Load(v4, uint64_t(file.txtr), uint64_t(file.txtrLen)));
    EXPECT_FALSE(GR_TXTR_Load(v4, uint64_t(file.txtr), 2));
}

// A primitive textured with a page entry maps (0, 0)..(1, 1) onto the entry's rectangle of
// the device texture, which for a raw page is its image rounded up to a power of two.
TEST_F(LayerTest, PageEntryPrimitivesMapOntoTheEntry) {
    std::vector<uint32_t> px(100 * 50, 0xFFFFFFFFu);
    PageFile file;
    ASSERT_TRUE(file.Build({tavw::MakeRawBlock(100, 50, 0, px.data())}, {{20, 10, 40, 20, 0, 0, 40, 20, 40, 20, 0}}, false));
    ASSERT_TRUE(file.Load());
    GR_Draw_Primitive_Begin(4, GR_TPE_Handle(GR_TPE_Get(0)));
    struct {
        float u, v, mappedU, mappedV;
    } cases[] = {{0, 0, 20.0f / 128, 10.0f / 64}, {1, 1, 60.0f / 128, 30.0f / 64}, {0.5f, 0.25f, 40.0f / 128, 15.0f / 64}};
    for (const auto& c : cases) {
        float out[2];
        GR_Primitive_Map_UV(out, c.u, c.v);
        EXPECT_FLOAT_EQ(out[0], c.mappedU) << c.u;
        EXPECT_FLOAT_EQ(out[1], c.mappedV) << c.v;
    }
    GR_Draw_Primitive_End();
    GR_Texture_Free(GR_TXTR_Page_Texture(0));
}

TEST_F(LayerTest, PrimitivesKeepToWholeShapesAndLimits) {
    Graphics::Flush();
    GR_Draw_Primitive_Begin(4, -1);
    for (int i = 0; i < 1005; ++i) GR_Draw_Vertex(float(i), 0);
    GR_Draw_Primitive_End();
    EXPECT_EQ(Graphics::BatchCount(), 999);  // 1001 kept, cut to whole triangles
    Graphics::Flush();
    GR_Draw_Primitive_Begin(2, 424242);  // neither a texture nor a page handle: untextured
    GR_Draw_Vertex_Texture(0, 0, 0.5f, 0.5f);
    GR_Draw_Primitive_End();
    EXPECT_EQ(Graphics::BatchCount(), 0);
    GR_Draw_Line_Width(5, 5, 5, 5, 4);
    GR_Draw_Line_Width_Color(5, 5, 5, 5, 4, 0, 0);
    GR_Draw_Arrow(1, 1, 1, 1, 3);
    EXPECT_EQ(Graphics::BatchType(), -1);
    struct {
        int32_t in, out;
    } precision[] = {{3, 4}, {25, 24}, {100, 64}, {24, 24}};
    for (auto p : precision) {
        GR_Set_Circle_Precision(p.in);
        EXPECT_EQ(GR_Get_Circle_Precision(), p.out);
        Graphics::Flush();
        GR_Draw_Circle(10, 10, 5, true);
        EXPECT_EQ(Graphics::BatchCount(), p.out + 1);
        Graphics::Flush();
    }
    for (auto [alpha, byte] : std::vector<std::pair<double, int>>{{1.5, 255}, {0.5, 127}, {-1, 0}}) {
        GR_Draw_Set_Alpha(alpha);
        EXPECT_EQ(GR_Draw_Get_Alpha_Byte(), byte);
    }
    GR_Draw_Set_Alpha(1);
    EXPECT_EQ(GR_Merge_Color(0x00FFFF, 0x00FF00, 0.5), 0x00FF80u);
    EXPECT_EQ(GR_Color_To_ARGB(0x0000FF, 0.5), 0x7FFF0000u);
}

TEST_F(LayerTest, FrameEndReturnsToTheScreenAndCopiesStayInside) {
    int32_t surf = GR_Texture_Create(16, 16, true);
    Begin(0x00FF00);
    Graphics::Flush();
    Graphics::PushRenderTarget();
    Graphics::SetRenderTarget(GR_Texture_Get_D3D(surf));  // never popped by the game
    GR_Draw_Clear_Alpha(0x0000FF, 1);
    End();
    EXPECT_EQ(Graphics::RenderTargetDepth(), 0);
    int32_t w, h;
    uint32_t* bb = Graphics::ReadScreen(64, 48, 5, 5, 1, 1, &w, &h);
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(bb[0] & 0xFFFFFFu, 0x00FF00u);
    MEM_FREE(bb);
    // Reading from a negative start keeps the size and starts at column 0.
    bb = Graphics::ReadScreen(64, 48, -3, 0, 4, 1, &w, &h);
    ASSERT_NE(bb, nullptr);
    EXPECT_EQ(w, 4);
    MEM_FREE(bb);
    // A copy to a negative destination lands only the part that falls on the texture.
    int32_t dst = GR_Texture_Create(16, 16, true);
    Graphics::CopyTextureArea(GR_Texture_Get_D3D(dst), -4, -4, GR_Texture_Get_D3D(surf), 0, 0, 8, 8);
    uint32_t* px = Graphics::ReadTexture(GR_Texture_Get_D3D(dst), 0, 0, 16, 16);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(px[3 * 16 + 3] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(px[4 * 16 + 4], 0u);
    MEM_FREE(px);
    // No visible view: the projection stays finite.
    CentreOnPort(0, 0);
    GR_D3D_Set_View_Projection(0, 0, 64, 48, 0);
    Matrix m;
    Graphics::GetTransform(1, &m);
    EXPECT_TRUE(std::isfinite(m.m[3][0]) && std::isfinite(m.m[3][1]));
}

}  // namespace

namespace {

TEST_F(LayerTest, TilingStartsBeforeTheAreaAndEndsFarFromTheOrigin) {
    int32_t t = GR_Texture_Create(8, 8, false);
    TexturePageEntry e{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(t)};
    // Period 8 from x = -3 over the area 0..16: tiles at -3, 5, 13 (floor division from the left).
    Graphics::Flush();
    uint64_t before = Graphics::DrawCallCount();
    GR_Texture_Draw_Tiled(t, 0, 0, -3, 0, 1, 1, true, false, 0, 0, 16, 8, 0xFFFFFF, 1);
    Graphics::Flush();
    EXPECT_EQ(Graphics::DrawCallCount() - before, 3u);  // one fan a tile: the image is smaller than its texture
    GR_Texture_Draw_Tiled_TPE(&e, 0, 0, -3, 0, 1, 1, true, false, 0, 0, 16, 8, 0xFFFFFF, 1);
    EXPECT_EQ(Graphics::BatchCount(), 6 * 4);  // one column before the first, then 3 reaching in
    Graphics::Flush();
    // Where one period no longer moves the position, one tile is drawn and the loop ends.
    GR_Texture_Draw_Tiled(t, 0, 0, 1e17f, 0, 1, 1, true, false, 1e17f, 0, 1e17f, 8, 0xFFFFFF, 1);
    GR_Texture_Draw_Tiled_TPE(&e, 0, 0, 0, 0, 1, 1, true, true, 1e17f, 1e17f, 1e17f, 1e17f, 0xFFFFFF, 1);
    Graphics::Flush();
    // A period below one pixel draws nothing.
    before = Graphics::DrawCallCount();
    GR_Texture_Draw_Tiled(t, 0, 0, 0, 0, 0.1f, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
    Graphics::Flush();
    EXPECT_EQ(Graphics::DrawCallCount(), before);
}

}  // namespace

namespace {

// A tiled layer costs what its area shows: one quad where the image repeats by itself, a quad a
// tile while tiles are at least a pixel, and a quad a pixel where they are smaller.
TEST_F(LayerTest, TiledLayersDrawOnlyWhatTheTargetCanShow) {
    // A 64 x 64 page of red and blue columns, the smallest size a texture has.
    std::vector<uint32_t> columns(64 * 64);
    for (int i = 0; i < 64 * 64; ++i) columns[i] = i % 2 ? 0xFF0000FFu : 0xFFFF0000u;
    Bytes raw = tavw::MakeRawBlock(64, 64, 0, columns.data());
    const int32_t page = GR_Texture_Load_Page(raw.data(), raw.size());
    ASSERT_GE(page, 0);
    TexturePageEntry whole{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, int16_t(page)};
    TexturePageEntry part{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, int16_t(page)};  // a corner of the page
    TexturePageEntry dot{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, int16_t(page)};   // one red texel
    TexturePageEntry odd{0, 0, 3, 3, 0, 0, 3, 3, 3, 3, int16_t(page)};
    struct Case {
        const char* what;
        TexturePageEntry* entry;
        float viewW, viewH;     // the room area the 64 x 48 screen shows
        int32_t vertices;       // what the layer put in the batch; 0: one quad of its own, repeating
        bool checkPixels;
        uint32_t even, odd;     // the colours of even and odd screen columns
    };
    const Case cases[] = {
        {"whole page repeats", &whole, 64, 48, 0, true, 0xFF0000, 0x0000FF},
        {"whole page over a large room", &whole, 4000, 4000, 0, false, 0, 0},
        {"page corner, a quad a tile", &part, 64, 48, 6 * 32 * 24, true, 0xFF0000, 0x0000FF},
        // 4000 x 4000 tiles of one unit on 64 x 48 pixels: more runs of about a pixel than a
        // layer may cost, so the entry gets a repeating texture of its own.
        {"many tiles of a page corner", &dot, 4000, 4000, 0, true, 0xFF0000, 0xFF0000},
        // A 3 x 3 entry cannot repeat through a square texture: a quad for each run of about a
        // pixel, 21 tiles across.
        {"tiles below a pixel", &odd, 4000, 4000, 6 * 64 * 48, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(0x00FF00);
        GR_D3D_Set_Viewport(0, 0, 64, 48);
        GR_D3D_Set_View_Projection(0, 0, c.viewW, c.viewH, 0);
        Graphics::Flush();
        const uint64_t calls = Graphics::DrawCallCount();
        GR_Texture_Draw_Tiled_TPE(c.entry, 0, 0, 0, 0, 1, 1, true, true, 0, 0, c.viewW, c.viewH, 0xFFFFFF, 1);
        if (c.vertices == 0) {
            EXPECT_EQ(Graphics::DrawCallCount() - calls, 1u);
            EXPECT_EQ(Graphics::BatchCount(), 0);
        } else {
            // The run before the area's first column and row is part of the count.
            EXPECT_LE(Graphics::BatchCount(), c.vertices + 6 * (64 + 48 + 1));
            EXPECT_GE(Graphics::BatchCount(), c.vertices);
        }
        End();
        EXPECT_FALSE(GR_Texture_Get_Repeat());  // the game's own repeat setting is back
        if (!c.checkPixels) continue;
        for (int32_t x : {0, 1, 30, 31, 62, 63})
            for (int32_t y : {0, 23, 47}) EXPECT_EQ(Px(x, y), x % 2 ? c.odd : c.even) << x << "," << y;
    }
}

}  // namespace
