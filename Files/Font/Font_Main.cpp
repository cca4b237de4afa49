/*
 * Keeps a table of fonts addressed by index, held in g_fonts as parallel arrays of font objects
 * and names. Font_Load fills it from the game file, and Font_ResolveEntries and Font_InitTextures
 * then visit the fonts in it. Run-time adds append through AddSlot and replacements go through
 * ReplaceSlot; both take over the font passed in, even when they fail. A slot may be empty, with a
 * null font, so an index below the count does not by itself mean that a font exists.
 */
#include "Files/Font/Font_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/UTF8.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Font/Font_Class.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// fonts[i] and names[i] belong together; slots from count up to capacity are spare and must not be
// read.
struct FontTable {
    int32_t count = 0;
    int32_t capacity = 0;
    CFontTV** fonts = nullptr;
    char** names = nullptr;
    // Tells a loaded code table from the zero-filled default.
    bool hasCodeTable = false;
    uint16_t codes[256] = {};
};
FontTable g_fonts;

// A growth the memory ceiling refuses leaves the table as it was.
bool SetCapacity(int32_t n) {
    if (n <= 0) {
        MEM_FREE(g_fonts.fonts);
        MEM_FREE(g_fonts.names);
        g_fonts.fonts = nullptr;
        g_fonts.names = nullptr;
        g_fonts.capacity = 0;
        return true;
    }
    auto* fonts = static_cast<CFontTV**>(MEM_REALLOC(g_fonts.fonts, int64_t(n) * int64_t(sizeof(void*))));
    if (!fonts) return false;
    // Stored at once, since the reallocation may have moved the block and the old pointer would
    // dangle. capacity changes only once both arrays have the new size.
    g_fonts.fonts = fonts;
    auto* names = static_cast<char**>(MEM_REALLOC(g_fonts.names, int64_t(n) * int64_t(sizeof(char*))));
    if (!names) return false;
    g_fonts.names = names;
    g_fonts.capacity = n;
    return true;
}

// A new slot at the end holding font (taken over), named "__newfont<index>".
// Null (a font the memory ceiling refused) or a refused slot gives -1.
int32_t AddSlot(CFontTV* font) {
    // With 3 fonts loaded the capacity is 3, so the first add grows the arrays to 8 and the next
    // four need no growth.
    if (!font || (g_fonts.count == g_fonts.capacity && !SetCapacity(g_fonts.capacity + 5))) {
        delete font;
        return -1;
    }
    int32_t index = g_fonts.count;
    char number[256];
    std::snprintf(number, sizeof number, "%d", index);
    char* name = static_cast<char*>(MEM_ALLOC(int64_t(std::strlen("__newfont") + std::strlen(number) + 1), true));
    if (!name) {
        delete font;
        return -1;
    }
    String_Chain(name, "__newfont", number);
    g_fonts.fonts[index] = font;
    g_fonts.names[index] = name;
    // Counted last, so that a refused name leaves no half-filled slot in the table.
    ++g_fonts.count;
    return index;
}

// Takes over font whether or not it succeeds. On failure the old font stays in place; on success
// it is deleted and the slot keeps its name.
bool ReplaceSlot(int32_t index, CFontTV* font) {
    if (!font || index < 0 || index >= g_fonts.count) {
        delete font;
        return false;
    }
    delete g_fonts.fonts[index];
    g_fonts.fonts[index] = font;
    return true;
}

// UTF-8 text (a memory-manager block the caller frees) of the characters code(i), one for each
// frame of the sprite.
template <typename F>
char* MapOf(int32_t sprite, F code) {
    CSprite* s = Sprite_Get(sprite);
    int32_t frames = s ? s->GetFrameCount() : 0;
    // A 16-bit code takes at most 3 bytes in UTF-8, so 4 per frame plus the final zero is enough.
    // A missing sprite counts as 0 frames and gives an empty string.
    auto* buf = static_cast<char*>(MEM_ALLOC(int64_t(frames) * 4 + 1, true));
    if (!buf) return nullptr;
    char* cursor = buf;
    for (int32_t i = 0; i < frames; ++i) {
        int32_t c = code(i);
        if (c <= 0) break;  // past the code table: no further characters
        UTF8_WriteChar(&cursor, uint16_t(c));
    }
    *cursor = 0;
    return buf;
}

CFontTV* SpriteFont(int32_t sprite, const char* map, bool proportional, int32_t separation) {
    auto* f = new CFontTV();
    if (f) f->ConstructFromSprite(sprite, map, proportional, separation);
    return f;
}

}  // namespace

int32_t Font_CodeTableAt(int32_t i) {
    if (!g_fonts.hasCodeTable || i < 0 || i > 255) return -1;
    return g_fonts.codes[i];
}

void Font_Clear() {
    for (int32_t i = 0; i < g_fonts.count; ++i) {
        delete g_fonts.fonts[i];
        MEM_FREE(g_fonts.names[i]);
    }
    MEM_FREE(g_fonts.fonts);
    MEM_FREE(g_fonts.names);
    // Resetting the whole struct also drops the code table, so Font_CodeTableAt gives -1 until the
    // next Font_Load.
    g_fonts = FontTable{};
}

bool Font_Load(FileView chunk) {
    uint64_t lo = chunk.lo(), len = chunk.hi() - chunk.lo();
    int32_t n = chunk.I32(lo);
    // The count, the n offsets and the 512-byte code table must fit together: with n = 3 the list
    // takes 16 bytes, so the chunk needs at least 528. The len < 512 test must come before the
    // subtraction, which would otherwise wrap in unsigned arithmetic.
    if (!chunk.ok() || n < 0 || len < 512 || !chunk.Has(lo + 4, uint64_t(n) * 4) || uint64_t(n) * 4 + 4 > len - 512)
        return false;
    // A table that was not cleared first keeps nothing of its old contents.
    for (int32_t i = n; i < g_fonts.count; ++i) {
        delete g_fonts.fonts[i];
        MEM_FREE(g_fonts.names[i]);
        g_fonts.fonts[i] = nullptr;
        g_fonts.names[i] = nullptr;
    }
    if (!SetCapacity(n)) return false;
    g_fonts.count = n;
    for (int i = 0; i < 256; ++i) g_fonts.codes[i] = chunk.U16(chunk.hi() - 512 + 2 * uint64_t(i));
    g_fonts.hasCodeTable = true;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t off = chunk.U32(lo + 4 + 4 * uint64_t(i));
        MEM_FREE(g_fonts.names[i]);
        g_fonts.names[i] = nullptr;
        delete g_fonts.fonts[i];
        g_fonts.fonts[i] = nullptr;
        // An offset of 0 leaves the slot empty but keeps it, so later fonts still match their
        // positions in the list.
        if (off == 0) continue;
        GameFile_AtRecord(i);
        auto* f = new CFontTV();
        const char* name = nullptr;
        // On a bad record the fonts loaded before it stay in the table until Font_Clear.
        if (!f || !f->LoadFromFONT(chunk, off, &name)) {
            delete f;
            return false;
        }
        g_fonts.fonts[i] = f;
        // Copied because the table frees its names with MEM_FREE.
        g_fonts.names[i] = MEM_STRDUP(name ? name : "");
    }
    return true;
}

// Stops at the first font whose entry is not found, leaving the later ones unvisited.
bool Font_ResolveEntries() {
    GameFile_AtChunk(GameFile_Tag("FONT"));
    for (int32_t i = 0; i < g_fonts.count; ++i) {
        GameFile_AtRecord(i);
        if (g_fonts.fonts[i] && !g_fonts.fonts[i]->ResolveEntry()) return false;
    }
    return true;
}

void Font_InitTextures() {
    for (int32_t i = 0; i < g_fonts.count; ++i)
        if (g_fonts.fonts[i]) g_fonts.fonts[i]->CreateTexture();
}

bool Font_Exists(int32_t i) { return i >= 0 && i < g_fonts.count && g_fonts.fonts[i]; }

CFontTV* Font_Get(int32_t i) { return i >= 0 && i < g_fonts.count ? g_fonts.fonts[i] : nullptr; }

const char* Font_GetName(int32_t i) {
    if (!Font_Exists(i) || !g_fonts.names[i]) return "<undefined>";
    return g_fonts.names[i];
}

// The match is exact and case-sensitive; with duplicate names the lowest index wins.
int32_t Font_FindByName(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < g_fonts.count; ++i)
        if (g_fonts.fonts[i] && g_fonts.names[i] && std::strcmp(g_fonts.names[i], name) == 0) return i;
    return -1;
}

int32_t Font_Add(const char* face, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    auto* f = new CFontTV();
    if (f) f->ConstructFromName(face, size, bold, italic, first, last);
    return AddSlot(f);
}

// first is a position in the game file's code table, and frame i gets the code at first + i. With
// first = 250 and 10 frames only positions 250 to 255 exist, so the map ends after at most 6
// characters; without a loaded table it is empty.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    char* map = MapOf(sprite, [first](int32_t i) {
        int64_t at = int64_t(first) + i;
        return at >= 0 && at <= 255 ? Font_CodeTableAt(int32_t(at)) : -1;
    });
    int32_t index = AddSlot(SpriteFont(sprite, map, proportional, separation));
    MEM_FREE(map);
    return index;
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
    return AddSlot(SpriteFont(sprite, map, proportional, separation));
}

bool Font_Replace(int32_t index, const char* face, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    // Tested before the font is built, since ReplaceSlot would only delete it again.
    if (index < 0 || index >= g_fonts.count) return false;
    auto* f = new CFontTV();
    if (f) f->ConstructFromName(face, size, bold, italic, first, last);
    return ReplaceSlot(index, f);
}

// Unlike in Font_AddSprite, first is itself a character code here: with first = 65, frames 0, 1
// and 2 become 65, 66 and 67. The map ends at the first code outside 1 to 65535.
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    if (index < 0 || index >= g_fonts.count) return false;
    char* map = MapOf(sprite, [first](int32_t i) {
        int64_t c = int64_t(first) + i;
        return c > 0 && c < 65536 ? int32_t(c) : -1;
    });
    bool ok = ReplaceSlot(index, SpriteFont(sprite, map, proportional, separation));
    MEM_FREE(map);
    return ok;
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation) {
    if (index < 0 || index >= g_fonts.count) return false;
    return ReplaceSlot(index, SpriteFont(sprite, map, proportional, separation));
}

// count is left alone, so the indices of the other fonts do not change.
bool Font_Delete(int32_t i) {
    if (!Font_Exists(i)) return false;
    delete g_fonts.fonts[i];
    MEM_FREE(g_fonts.names[i]);
    g_fonts.fonts[i] = nullptr;
    g_fonts.names[i] = nullptr;
    return true;
}

void Font_FreeAllTextures() {
    for (int32_t i = 0; i < g_fonts.count; ++i)
        if (g_fonts.fonts[i]) g_fonts.fonts[i]->FreeTexture();
}

void Font_FreeAll() {
    // Textures go first: once Font_Clear has emptied the table, there would be no fonts left to
    // visit.
    Font_FreeAllTextures();
    Font_Clear();
}

// Empty slots are included; Font_Exists tells them apart.
int32_t Font_Count() { return g_fonts.count; }
int32_t Font_Capacity() { return g_fonts.capacity; }
