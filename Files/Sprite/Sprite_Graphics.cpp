#include "Files/Sprite/Sprite_Graphics.h"

#include "Platform/MemoryManager.h"

SpriteDrawState g_SpriteDrawState;

namespace {

struct PageEntryTable {
    struct Item {
        uint32_t offset;
        TexturePageEntry* entry;
    };
    Item* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
PageEntryTable g_pages;

}  // namespace

TexturePageEntry* TexturePage_Find(FileView& file, uint32_t offset) {
    for (int32_t i = 0; i < g_pages.count; ++i)
        if (g_pages.items[i].offset == offset) return g_pages.items[i].entry;
    if (offset == 0 || !file.Has(offset, 22)) return nullptr;
    if (g_pages.count == g_pages.capacity) {
        int32_t cap = g_pages.capacity ? g_pages.capacity * 2 : 64;
        MemoryManager::SetLength(&g_pages.items, int64_t(cap) * int64_t(sizeof(PageEntryTable::Item)), __FILE__, __LINE__);
        if (!g_pages.items) {
            g_pages.count = g_pages.capacity = 0;
            return nullptr;
        }
        g_pages.capacity = cap;
    }
    auto* e = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry), true));
    if (!e) return nullptr;
    int16_t* f = &e->x;
    for (int i = 0; i < 11; ++i) f[i] = file.I16(offset + 2 * uint64_t(i));
    g_pages.items[g_pages.count++] = {offset, e};
    return e;
}

int32_t TexturePage_Count() { return g_pages.count; }

TexturePageEntry* TexturePage_At(int32_t i) { return i >= 0 && i < g_pages.count ? g_pages.items[i].entry : nullptr; }

void TexturePage_Clear() {
    for (int32_t i = 0; i < g_pages.count; ++i) MEM_FREE(g_pages.items[i].entry);
    MEM_FREE(g_pages.items);
    g_pages = PageEntryTable{};
}

namespace SpriteGraphics {

namespace {
int32_t NoBitmapTexture(CBitmap32*) { return -1; }
int32_t NoImageTexture(const uint8_t*, int64_t, int32_t* w, int32_t* h) {
    if (w) *w = 0;
    if (h) *h = 0;
    return -1;
}
int32_t NoAlphaTexture(int32_t, int32_t, const uint8_t*) { return -1; }
void NoIndex(int32_t) {}
void NoDraw(int32_t, float, float) {}
void NoDrawTPE(TexturePageEntry*, float, float) {}
void NoExt(int32_t, float, float, float, float, float, float, float, int32_t, float) {}
void NoExtTPE(TexturePageEntry*, float, float, float, float, float, float, float, int32_t, float) {}
void NoPart(int32_t, float, float, float, float, float, float, float, float, float, int32_t, float) {}
void NoPartTPE(TexturePageEntry*, float, float, float, float, float, float, float, float, float, int32_t, float) {}
void NoGeneral(int32_t, float, float, float, float, float, float, float, float, float, int32_t, int32_t, int32_t, int32_t, float) {}
void NoGeneralTPE(TexturePageEntry*, float, float, float, float, float, float, float, float, float, int32_t, int32_t, int32_t, int32_t, float) {}
void NoTiled(int32_t, float, float, float, float, float, float, bool, bool, float, float, float, float, int32_t, float) {}
void NoTiledTPE(TexturePageEntry*, float, float, float, float, float, float, bool, bool, float, float, float, float, int32_t, float) {}
void NoPos(TexturePageEntry*, float, float, float, float, float, float, float, float, int32_t, float) {}
GlyphVertex* NoGlyphs(int32_t, int32_t, float* iw, float* ih) {
    if (iw) *iw = 0;
    if (ih) *ih = 0;
    return nullptr;
}
void NoFree(int32_t) {}
float ZeroDepth() { return 0.0f; }
}  // namespace

int32_t (*TextureFromBitmap32)(CBitmap32*) = NoBitmapTexture;
int32_t (*TextureFromImage)(const uint8_t*, int64_t, int32_t*, int32_t*) = NoImageTexture;
int32_t (*TextureFromAlpha)(int32_t, int32_t, const uint8_t*) = NoAlphaTexture;
void (*TextureFree)(int32_t) = NoIndex;
void (*TexturePreload)(int32_t) = NoIndex;
void (*Draw)(int32_t, float, float) = NoDraw;
void (*DrawTPE)(TexturePageEntry*, float, float) = NoDrawTPE;
void (*DrawExt)(int32_t, float, float, float, float, float, float, float, int32_t, float) = NoExt;
void (*DrawExtTPE)(TexturePageEntry*, float, float, float, float, float, float, float, int32_t, float) = NoExtTPE;
void (*DrawPart)(int32_t, float, float, float, float, float, float, float, float, float, int32_t, float) = NoPart;
void (*DrawPartTPE)(TexturePageEntry*, float, float, float, float, float, float, float, float, float, int32_t, float) = NoPartTPE;
void (*DrawGeneral)(int32_t, float, float, float, float, float, float, float, float, float, int32_t, int32_t, int32_t, int32_t, float) = NoGeneral;
void (*DrawGeneralTPE)(TexturePageEntry*, float, float, float, float, float, float, float, float, float, int32_t, int32_t, int32_t, int32_t, float) = NoGeneralTPE;
void (*DrawTiled)(int32_t, float, float, float, float, float, float, bool, bool, float, float, float, float, int32_t, float) = NoTiled;
void (*DrawTiledTPE)(TexturePageEntry*, float, float, float, float, float, float, bool, bool, float, float, float, float, int32_t, float) = NoTiledTPE;
void (*DrawPosTPE)(TexturePageEntry*, float, float, float, float, float, float, float, float, int32_t, float) = NoPos;
GlyphVertex* (*AllocGlyphVertices)(int32_t, int32_t, float*, float*) = NoGlyphs;
void (*FreeGlyphVertices)(int32_t) = NoFree;
float (*DrawDepth)() = ZeroDepth;

void ResetHooks() {
    TextureFromBitmap32 = NoBitmapTexture;
    TextureFromImage = NoImageTexture;
    TextureFromAlpha = NoAlphaTexture;
    TextureFree = NoIndex;
    TexturePreload = NoIndex;
    Draw = NoDraw;
    DrawTPE = NoDrawTPE;
    DrawExt = NoExt;
    DrawExtTPE = NoExtTPE;
    DrawPart = NoPart;
    DrawPartTPE = NoPartTPE;
    DrawGeneral = NoGeneral;
    DrawGeneralTPE = NoGeneralTPE;
    DrawTiled = NoTiled;
    DrawTiledTPE = NoTiledTPE;
    DrawPosTPE = NoPos;
    AllocGlyphVertices = NoGlyphs;
    FreeGlyphVertices = NoFree;
    DrawDepth = ZeroDepth;
}

}  // namespace SpriteGraphics
