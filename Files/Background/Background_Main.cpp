/*
 * Holds the program's table of backgrounds and offers it as plain functions over an index.
 * Background_Load fills it from the chunk, Background_ResolveEntries then gives the loaded
 * backgrounds their entries and sizes, and Background_InitTextures builds textures from kept
 * bitmaps. Adding an image takes a new slot and loads into it, while replacing loads into an
 * existing index. A slot may be null, so the loops here test an item before using it.
 */
#include "Files/Background/Background_Main.h"

#include "Files/Background/Background_Class.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Support/Resource_Table.h"

namespace {

ResourceTable<CBackground> g_backgrounds;
constexpr const char* kNewName = "__newbackground";

}  // namespace

void Background_Clear() { g_backgrounds.Clear(); }

bool Background_Load(FileView chunk) {
    return g_backgrounds.Load(chunk, [](CBackground* b, FileView c, uint32_t off, const char** name) {
        return b->LoadFromBGND(c, off, name);
    });
}

bool Background_ResolveEntries() {
    GameFile_AtChunk(GameFile_Tag("BGND"));
    for (int32_t i = 0; i < g_backgrounds.count; ++i) {
        GameFile_AtRecord(i);
        // Empty slots are passed over. The first entry that cannot be found ends the pass, so the
        // backgrounds after it remain without a size.
        if (g_backgrounds.items[i] && !g_backgrounds.items[i]->ResolveEntry()) return false;
    }
    return true;
}

void Background_InitTextures() {
    for (int32_t i = 0; i < g_backgrounds.count; ++i)
        if (g_backgrounds.items[i]) g_backgrounds.items[i]->CreateTexture();
}

bool Background_Exists(int32_t i) { return g_backgrounds.Exists(i); }

CBackground* Background_Get(int32_t i) { return g_backgrounds.Get(i); }

const char* Background_GetName(int32_t i) { return g_backgrounds.Name(i); }

int32_t Background_FindByName(const char* name) { return g_backgrounds.FindByName(name); }

static int32_t AddFrom(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    char path[kLoadSavePathSize];
    // The path is settled before a slot is taken, so a name that cannot be read leaves the table
    // untouched.
    if (!ResourceTable_ResolveReadable(name, path, sizeof path)) return -1;
    int32_t index = g_backgrounds.NewSlot(kNewName);
    if (index < 0) return -1;
    if (!g_backgrounds.items[index]->LoadFromFile(path, transparent, smooth, preload, keepAlpha)) {
        // The slot just taken is the last one, so dropping it gives the index back and a failed
        // add leaves no gap.
        g_backgrounds.DropLastSlot();
        return -1;
    }
    return index;
}

int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload) {
    return AddFrom(name, transparent, smooth, preload, false);
}

static bool ReplaceFrom(int32_t index, const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    // The index is tested before any file work. If the load fails later, LoadFromFile keeps the
    // picture that was there.
    if (index < 0 || index >= g_backgrounds.count) return false;
    char path[kLoadSavePathSize];
    if (!ResourceTable_ResolveReadable(name, path, sizeof path)) return false;
    return g_backgrounds.Slot(index)->LoadFromFile(path, transparent, smooth, preload, keepAlpha);
}

bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload) {
    return ReplaceFrom(index, name, transparent, smooth, preload, false);
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
    return ReplaceFrom(index, name, true, false, preload, true);
}

int32_t Background_CreateEmpty() { return g_backgrounds.NewSlot(kNewName); }

int32_t Background_Duplicate(int32_t index) { return g_backgrounds.Duplicate(index, kNewName); }

bool Background_Assign(int32_t a, int32_t b) { return g_backgrounds.Assign(a, b); }

bool Background_Delete(int32_t i) { return g_backgrounds.Delete(i); }

// Frees device textures only; the objects and their bitmaps stay, so Background_InitTextures can
// rebuild from the bitmaps.
void Background_FreeAllTextures() {
    for (int32_t i = 0; i < g_backgrounds.count; ++i)
        if (g_backgrounds.items[i]) g_backgrounds.items[i]->FreeTexture();
}

void Background_FreeAll() { g_backgrounds.FreeAll(Background_FreeAllTextures); }

int32_t Background_Count() { return g_backgrounds.count; }
