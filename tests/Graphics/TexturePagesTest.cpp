// One table of texture-page entries for the whole game file: sprites, backgrounds and fonts come
// before the TPAG and TXTR chunks and name their entries by file offset; the finishing pass after
// the chunk loop numbers the pages and resolves every one of them, or refuses the file.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Graphics/GraphicsFixture.h"
#include "writer/ResourceChunks.h"
#include "writer/TextureChunks.h"

namespace {

using tavw::PageItem;

PageItem Item(int16_t x, int16_t w, int16_t full, int16_t page) {
    PageItem e;
    e.x = x;
    e.width = e.cropWidth = w;
    e.height = e.cropHeight = 4;
    e.fullWidth = full;
    e.fullHeight = 6;
    e.page = page;
    return e;
}

class TexturePagesTest : public GraphicsTest {
protected:
    void SetUp() override {
        Open(32, 32);
        Sprite_Clear();
        Background_Clear();
        Font_Clear();
    }
    void TearDown() override {
        Font_FreeAll();
        Background_FreeAll();
        Sprite_FreeAll();
        GraphicsTest::TearDown();
    }

    // Two pages; items 0 and 1 are the sprite's frames, 2 the background's, 3 the font's and 4
    // nobody's. The pages' slots come after one made beforehand, so no texture index equals
    // its page number.
    void Build() {
        tavw::GameWriter w;
        w.SetGeneralEnabled(false);
        std::vector<uint32_t> px(64, 0xFF336699u);
        w.Section<tavw::TexturePagesSection>().pages = {tavw::MakePng(8, 8, px.data()), tavw::MakePng(8, 8, px.data())};
        w.Section<tavw::TexturePageItemsSection>().items = {Item(0, 3, 5, 1), Item(1, 4, 6, 0), Item(2, 5, 7, 0),
                                                             Item(3, 6, 8, 1), Item(4, 7, 9, 0)};
        tavw::SpriteInfo s;
        s.name = "spr";
        s.width = s.height = 8;
        s.frames = {0, 1};
        w.Section<tavw::SpriteSection>().sprites = {s};
        tavw::BackgroundInfo b;
        b.name = "bg";
        b.entry = 2;
        w.Section<tavw::BackgroundSection>().backgrounds = {b};
        tavw::FontInfo f;
        f.name = "fnt";
        f.entry = 3;
        f.glyphs = {{65, 0, 0, 2, 3, 4, 0}};
        w.Section<tavw::FontSection>().fonts = {f};
        std::string err;
        ASSERT_TRUE(w.Build(&file_, &err)) << err;
        chunks_.clear();
        for (const char* tag : {"SPRT", "BGND", "FONT", "TPAG", "TXTR"})
            chunks_.push_back({tag, {uint64_t(w.ChunkDataOffset(tag)), uint64_t(w.ChunkLength(tag))}});
        std::sort(chunks_.begin(), chunks_.end(), [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
    }
    // The file offset of the first record of a chunk.
    uint32_t Record(const std::string& tag) const {
        uint32_t rec = 0;
        for (const auto& c : chunks_)
            if (c.first == tag) std::memcpy(&rec, &file_[c.second.first + 4], 4);
        return rec;
    }
    void Put(uint32_t at, uint32_t value) { std::memcpy(&file_[at], &value, 4); }

    // Reads the chunks in file order as the loader's chunk loop does, then finishes.
    bool Load() {
        Sprite_Clear();
        Background_Clear();
        Font_Clear();
        GR_Texture_Pages_Free();
        FileView file(file_.data(), file_.size());
        for (const auto& [tag, at] : chunks_) {
            FileView chunk = file.Window(at.first, at.second);
            bool ok = tag == "SPRT"   ? Sprite_Load(chunk)
                      : tag == "BGND" ? Background_Load(chunk)
                      : tag == "FONT" ? Font_Load(chunk)
                      : tag == "TPAG" ? GR_TPAG_Load(file, at.first, at.second)
                                      : GR_TXTR_Load(file, at.first, at.second);
            if (!ok) {
                ADD_FAILURE() << tag << " was refused";
                return false;
            }
        }
        return Resources_Finish_Texture_Pages();
    }

    std::vector<uint8_t> file_;
    std::vector<std::pair<std::string, std::pair<uint64_t, uint64_t>>> chunks_;
};

TEST_F(TexturePagesTest, ResourcesBeforeThePageChunksResolveEveryEntry) {
    ASSERT_GE(GR_Texture_Create(8, 8, false), 0);
    Build();
    // The writer lays the resources out before the entries and pages they name.
    ASSERT_EQ(chunks_.size(), 5u);
    EXPECT_EQ(chunks_[3].first, "TPAG");
    EXPECT_EQ(chunks_[4].first, "TXTR");
    ASSERT_TRUE(Load());

    ASSERT_EQ(GR_TPE_Count(), 5);
    ASSERT_GT(GR_TXTR_Page_Texture(0), 0);
    ASSERT_GT(GR_TXTR_Page_Texture(1), 1);
    CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetTextureEntry(0), GR_TPE_Get(0));
    EXPECT_EQ(s->GetTextureEntry(1), GR_TPE_Get(1));
    EXPECT_EQ(GR_TPE_Get(0)->textureIndex, GR_TXTR_Page_Texture(1));
    EXPECT_EQ(GR_TPE_Get(1)->textureIndex, GR_TXTR_Page_Texture(0));
    // Game code gets one kind of handle for an entry, whoever hands it out.
    EXPECT_EQ(s->GetTexture(0), GR_TPE_Handle(GR_TPE_Get(0)));
    EXPECT_EQ(GR_TPE_From_Handle(s->GetTexture(1)), GR_TPE_Get(1));

    CBackground* b = Background_Get(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetTextureEntry(), GR_TPE_Get(2));
    EXPECT_EQ(GR_TPE_From_Handle(b->GetTexture()), GR_TPE_Get(2));
    EXPECT_EQ(b->GetWidth(), 7);  // the entry's full size
    EXPECT_EQ(b->GetHeight(), 6);

    CFontTV* f = Font_Get(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetTextureEntry(), GR_TPE_Get(3));
    EXPECT_EQ(f->GetTextureEntry()->textureIndex, GR_TXTR_Page_Texture(1));

    // A second pass changes nothing.
    EXPECT_TRUE(Resources_Finish_Texture_Pages());
    EXPECT_EQ(s->GetTextureEntry(1), GR_TPE_Get(1));
    EXPECT_EQ(GR_TPE_Find(0), -1);

    // The shut-down frees the texture table and the entries first and the page map last.
    const int32_t page0 = GR_TXTR_Page_Texture(0);
    GR_Texture_Shutdown();
    EXPECT_EQ(GR_TPE_Count(), 0);
    EXPECT_EQ(GR_TXTR_Page_Texture(0), page0);
    TextureSlots_Free();
    EXPECT_EQ(GR_TXTR_Page_Texture(0), -1);
}

TEST_F(TexturePagesTest, AnEntryOffsetThatNamesNoEntryIsRefused) {
    Build();
    ASSERT_TRUE(Load());
    // Inside the file, so each chunk reads, but no item of the TPAG list lies there.
    uint32_t stray = uint32_t(chunks_[3].second.first);  // the TPAG list's count word
    ASSERT_EQ(GR_TPE_Find(stray), -1);
    ASSERT_GE(GR_TPE_Find(Record("TPAG")), 0);
    const std::vector<uint8_t> good = file_;
    struct Case {
        const char* what;
        std::string tag;
        uint32_t field;  // from the record's start
    } cases[] = {
        {"second sprite frame", "SPRT", 64},
        {"background entry", "BGND", 16},
        {"font entry", "FONT", 28},
    };
    for (const Case& c : cases) {
        file_ = good;
        Put(Record(c.tag) + c.field, stray);
        EXPECT_FALSE(Load()) << c.what;
    }
    file_ = good;
    EXPECT_TRUE(Load());
}

}  // namespace
