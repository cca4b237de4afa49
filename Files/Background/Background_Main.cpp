#include "Files/Background/Background_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Background/Background_Class.h"
#include "Files/Base/Common.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Steps.h"
#include "Platform/MemoryManager.h"

namespace {

struct BackgroundTable {
    int32_t count = 0;
    CBackground** items = nullptr;
    char** names = nullptr;
};
BackgroundTable g_backgrounds;

bool Resize(int32_t n) {
    MemoryManager::SetLength(&g_backgrounds.items, int64_t(n) * int64_t(sizeof(void*)), __FILE__, __LINE__);
    MemoryManager::SetLength(&g_backgrounds.names, int64_t(n) * int64_t(sizeof(char*)), __FILE__, __LINE__);
    if (n > 0 && (!g_backgrounds.items || !g_backgrounds.names)) return false;
    g_backgrounds.count = n;
    return true;
}

int32_t NewSlot() {
    int32_t index = g_backgrounds.count;
    if (!Resize(index + 1)) return -1;
    char number[256];
    std::snprintf(number, sizeof number, "%d", index);
    g_backgrounds.names[index] =
        static_cast<char*>(MEM_ALLOC(int64_t(std::strlen("__newbackground") + std::strlen(number) + 1), true));
    String_Chain(g_backgrounds.names[index], "__newbackground", number);
    g_backgrounds.items[index] = new CBackground();
    return index;
}

void DropLastSlot() {
    int32_t i = g_backgrounds.count - 1;
    delete g_backgrounds.items[i];
    MEM_FREE(g_backgrounds.names[i]);
    g_backgrounds.items[i] = nullptr;
    g_backgrounds.names[i] = nullptr;
    Resize(i);
}

bool ResolveReadable(const char* name, char* path, int32_t size) {
    path[0] = 0;
    if (!name) return false;
    if (LoadSave_ExistsInSaveArea(name)) return LoadSave_ResolveSaveAreaPath(path, size, name);
    if (LoadSave_ExistsInBundle(name)) return LoadSave_ResolveBundlePath(path, size, name);
    return false;
}

}  // namespace

void Background_Clear() {
    for (int32_t i = 0; i < g_backgrounds.count; ++i) {
        delete g_backgrounds.items[i];
        MEM_FREE(g_backgrounds.names[i]);
    }
    MEM_FREE(g_backgrounds.items);
    MEM_FREE(g_backgrounds.names);
    g_backgrounds = BackgroundTable{};
}

bool Background_Load(FileView chunk) {
    uint64_t lo = chunk.lo();
    int32_t n = chunk.I32(lo);
    if (!chunk.ok() || n < 0 || !chunk.Has(lo + 4, uint64_t(n) * 4)) return false;
    // A table that was not cleared first keeps nothing of its old contents.
    for (int32_t i = n; i < g_backgrounds.count; ++i) {
        delete g_backgrounds.items[i];
        MEM_FREE(g_backgrounds.names[i]);
        g_backgrounds.items[i] = nullptr;
        g_backgrounds.names[i] = nullptr;
    }
    if (!Resize(n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t off = chunk.U32(lo + 4 + 4 * uint64_t(i));
        MEM_FREE(g_backgrounds.names[i]);
        g_backgrounds.names[i] = nullptr;
        delete g_backgrounds.items[i];
        g_backgrounds.items[i] = nullptr;
        if (off == 0) continue;
        auto* b = new CBackground();
        const char* name = nullptr;
        if (!b->LoadFromBGND(chunk, off, &name)) {
            delete b;
            return false;
        }
        g_backgrounds.items[i] = b;
        g_backgrounds.names[i] = MEM_STRDUP(name ? name : "");
    }
    return true;
}

bool Background_ResolveEntries() {
    for (int32_t i = 0; i < g_backgrounds.count; ++i)
        if (g_backgrounds.items[i] && !g_backgrounds.items[i]->ResolveEntry()) return false;
    return true;
}

void Background_InitTextures() {
    for (int32_t i = 0; i < g_backgrounds.count; ++i)
        if (g_backgrounds.items[i]) g_backgrounds.items[i]->CreateTexture();
}

bool Background_Exists(int32_t i) { return i >= 0 && i < g_backgrounds.count && g_backgrounds.items[i]; }

CBackground* Background_Get(int32_t i) { return i >= 0 && i < g_backgrounds.count ? g_backgrounds.items[i] : nullptr; }

const char* Background_GetName(int32_t i) {
    if (!Background_Exists(i) || !g_backgrounds.names[i]) return "<undefined>";
    return g_backgrounds.names[i];
}

int32_t Background_FindByName(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < g_backgrounds.count; ++i)
        if (g_backgrounds.items[i] && g_backgrounds.names[i] && std::strcmp(g_backgrounds.names[i], name) == 0) return i;
    return -1;
}

static int32_t AddFrom(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    char path[kLoadSavePathSize];
    if (!ResolveReadable(name, path, sizeof path)) return -1;
    int32_t index = NewSlot();
    if (index < 0) return -1;
    if (!g_backgrounds.items[index]->LoadFromFile(path, transparent, smooth, preload, keepAlpha)) {
        DropLastSlot();
        return -1;
    }
    return index;
}

int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload) {
    return AddFrom(name, transparent, smooth, preload, false);
}

int32_t Background_AddAlpha(const char* name, bool preload) { return AddFrom(name, true, false, preload, true); }

static bool ReplaceFrom(int32_t index, const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    if (index < 0 || index >= g_backgrounds.count) return false;
    char path[kLoadSavePathSize];
    if (!ResolveReadable(name, path, sizeof path)) return false;
    if (!g_backgrounds.items[index]) g_backgrounds.items[index] = new CBackground();
    return g_backgrounds.items[index]->LoadFromFile(path, transparent, smooth, preload, keepAlpha);
}

bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload) {
    return ReplaceFrom(index, name, transparent, smooth, preload, false);
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
    return ReplaceFrom(index, name, true, false, preload, true);
}

int32_t Background_CreateEmpty() { return NewSlot(); }

int32_t Background_Duplicate(int32_t index) {
    if (!Background_Exists(index)) return -1;
    int32_t n = NewSlot();
    if (n < 0) return -1;
    g_backgrounds.items[n]->Assign(g_backgrounds.items[index]);
    return n;
}

bool Background_Assign(int32_t a, int32_t b) {
    if (!Background_Exists(b) || a < 0 || a >= g_backgrounds.count) return false;
    if (!g_backgrounds.items[a]) g_backgrounds.items[a] = new CBackground();
    g_backgrounds.items[a]->Assign(g_backgrounds.items[b]);
    return true;
}

bool Background_Delete(int32_t i) {
    if (!Background_Exists(i)) return false;
    delete g_backgrounds.items[i];
    MEM_FREE(g_backgrounds.names[i]);
    g_backgrounds.items[i] = nullptr;
    g_backgrounds.names[i] = nullptr;
    return true;
}

void Background_FreeAllTextures() {
    for (int32_t i = 0; i < g_backgrounds.count; ++i)
        if (g_backgrounds.items[i]) g_backgrounds.items[i]->FreeTexture();
}

void Background_FreeAll() {
    for (int32_t i = 0; i < g_backgrounds.count; ++i) {
        MEM_FREE(g_backgrounds.names[i]);
        g_backgrounds.names[i] = nullptr;
    }
    MEM_FREE(g_backgrounds.names);
    g_backgrounds.names = nullptr;
    Background_FreeAllTextures();
    for (int32_t i = 0; i < g_backgrounds.count; ++i) delete g_backgrounds.items[i];
    MEM_FREE(g_backgrounds.items);
    g_backgrounds = BackgroundTable{};
}

int32_t Background_Count() { return g_backgrounds.count; }
