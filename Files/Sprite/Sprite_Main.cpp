#include "Files/Sprite/Sprite_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

bool (*g_SpriteHttpGet)(const char*, Sprite_ImageRequest*) = nullptr;

namespace {

struct SpriteTable {
    int32_t count = 0;
    CSprite** sprites = nullptr;
    char** names = nullptr;
};
SpriteTable g_sprites;

bool Resize(int32_t n) {
    MemoryManager::SetLength(&g_sprites.sprites, int64_t(n) * int64_t(sizeof(CSprite*)), __FILE__, __LINE__);
    MemoryManager::SetLength(&g_sprites.names, int64_t(n) * int64_t(sizeof(char*)), __FILE__, __LINE__);
    if (n > 0 && (!g_sprites.sprites || !g_sprites.names)) return false;
    g_sprites.count = n;
    return true;
}

// Grows the table by one slot named "__newsprite<index>" holding an empty sprite.
int32_t NewSlot() {
    int32_t index = g_sprites.count;
    if (!Resize(index + 1)) return -1;
    char number[256];
    std::snprintf(number, sizeof number, "%d", index);
    g_sprites.names[index] = static_cast<char*>(MEM_ALLOC(int64_t(std::strlen("__newsprite") + std::strlen(number) + 1), true));
    String_Chain(g_sprites.names[index], "__newsprite", number);
    g_sprites.sprites[index] = new CSprite();
    return index;
}

// Takes back the slot a failed add made (the last one).
void DropLastSlot() {
    int32_t i = g_sprites.count - 1;
    delete g_sprites.sprites[i];
    MEM_FREE(g_sprites.names[i]);
    g_sprites.sprites[i] = nullptr;
    g_sprites.names[i] = nullptr;
    Resize(i);
}

// The save area first, then the bundle; false when neither holds the file.
bool ResolveReadable(const char* name, char* path, int32_t size) {
    path[0] = 0;
    if (!name) return false;
    if (LoadSave_ExistsInSaveArea(name)) return LoadSave_ResolveSaveAreaPath(path, size, name);
    if (LoadSave_ExistsInBundle(name)) return LoadSave_ResolveBundlePath(path, size, name);
    return false;
}

}  // namespace

void Sprite_Clear() {
    for (int32_t i = 0; i < g_sprites.count; ++i) {
        delete g_sprites.sprites[i];
        MEM_FREE(g_sprites.names[i]);
    }
    MEM_FREE(g_sprites.sprites);
    MEM_FREE(g_sprites.names);
    g_sprites = SpriteTable{};
}

bool Sprite_Load(FileView chunk) {
    uint64_t lo = chunk.lo();
    int32_t n = chunk.I32(lo);
    if (!chunk.ok() || n < 0 || !chunk.Has(lo + 4, uint64_t(n) * 4)) return false;
    // A table that was not cleared first keeps nothing of its old contents.
    for (int32_t i = n; i < g_sprites.count; ++i) {
        delete g_sprites.sprites[i];
        MEM_FREE(g_sprites.names[i]);
        g_sprites.sprites[i] = nullptr;
        g_sprites.names[i] = nullptr;
    }
    if (!Resize(n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t off = chunk.U32(lo + 4 + 4 * uint64_t(i));
        MEM_FREE(g_sprites.names[i]);
        g_sprites.names[i] = nullptr;
        delete g_sprites.sprites[i];
        g_sprites.sprites[i] = nullptr;
        if (off == 0) continue;
        auto* s = new CSprite();
        const char* name = nullptr;
        if (!s->LoadFromSPRT(chunk, off, &name)) {
            delete s;
            return false;
        }
        g_sprites.sprites[i] = s;
        g_sprites.names[i] = MEM_STRDUP(name ? name : "");
    }
    return true;
}

bool Sprite_ResolveEntries() {
    for (int32_t i = 0; i < g_sprites.count; ++i)
        if (g_sprites.sprites[i] && !g_sprites.sprites[i]->ResolveEntries()) return false;
    return true;
}

void Sprite_InitTextures() {
    for (int32_t i = 0; i < g_sprites.count; ++i)
        if (g_sprites.sprites[i]) g_sprites.sprites[i]->CreateTextures();
}

bool Sprite_Exists(int32_t i) { return i >= 0 && i < g_sprites.count && g_sprites.sprites[i]; }

CSprite* Sprite_Get(int32_t i) { return i >= 0 && i < g_sprites.count ? g_sprites.sprites[i] : nullptr; }

const char* Sprite_GetName(int32_t i) {
    if (!Sprite_Exists(i) || !g_sprites.names[i]) return "<undefined>";
    return g_sprites.names[i];
}

int32_t Sprite_FindByName(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < g_sprites.count; ++i)
        if (g_sprites.sprites[i] && g_sprites.names[i] && std::strcmp(g_sprites.names[i], name) == 0) return i;
    return -1;
}

int32_t Sprite_Add(const char* name, int32_t imgnumb, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xo, int32_t yo) {
    if (!name) return -1;
    bool url = std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
    char path[kLoadSavePathSize];
    if (!url && !ResolveReadable(name, path, sizeof path)) return -1;
    int32_t index = NewSlot();
    if (index < 0) return -1;
    if (url) {
        auto* req = static_cast<Sprite_ImageRequest*>(MEM_ALLOC(sizeof(Sprite_ImageRequest), true));
        if (req) {
            *req = {index, imgnumb, xo, yo,
                    (precise ? 1 : 0) | (transparent ? 2 : 0) | (smooth ? 4 : 0) | (preload ? 8 : 0)};
            // No HTTP module: the download fails at once and the sprite stays empty.
            if (!g_SpriteHttpGet || !g_SpriteHttpGet(name, req)) Sprite_FreeImageRequest(req);
        }
        return index;
    }
    if (!g_sprites.sprites[index]->LoadFromFile(path, imgnumb, precise, transparent, smooth, preload, xo, yo, true)) {
        DropLastSlot();
        return -1;
    }
    return index;
}

int32_t Sprite_AddAlpha(const char* name, int32_t imgnumb, bool precise, bool preload, int32_t xo, int32_t yo) {
    char path[kLoadSavePathSize];
    if (!ResolveReadable(name, path, sizeof path)) return -1;
    int32_t index = NewSlot();
    if (index < 0) return -1;
    if (!g_sprites.sprites[index]->LoadFromFile(path, imgnumb, precise, true, false, preload, xo, yo, true)) {
        DropLastSlot();
        return -1;
    }
    return index;
}

static bool ReplaceWith(int32_t index, const char* name, int32_t imgnumb, bool precise, bool transparent, bool smooth,
                        bool preload, int32_t xo, int32_t yo, bool keepAlpha) {
    if (index < 0 || index >= g_sprites.count) return false;
    char path[kLoadSavePathSize];
    if (!ResolveReadable(name, path, sizeof path)) return false;
    if (!g_sprites.sprites[index]) g_sprites.sprites[index] = new CSprite();
    return g_sprites.sprites[index]->LoadFromFile(path, imgnumb, precise, transparent, smooth, preload, xo, yo, keepAlpha);
}

bool Sprite_Replace(int32_t index, const char* name, int32_t imgnumb, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xo, int32_t yo) {
    return ReplaceWith(index, name, imgnumb, precise, transparent, smooth, preload, xo, yo, false);
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t imgnumb, bool precise, bool preload, int32_t xo,
                         int32_t yo) {
    return ReplaceWith(index, name, imgnumb, precise, true, false, preload, xo, yo, true);
}

int32_t Sprite_AddFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t imgnumb, bool precise,
                             bool smooth, int32_t xo, int32_t yo) {
    int32_t index = NewSlot();
    if (index < 0) return -1;
    if (!g_sprites.sprites[index]->LoadFromPixels(pixels, width, height, imgnumb, precise, smooth, xo, yo, true)) {
        DropLastSlot();
        return -1;
    }
    return index;
}

int32_t Sprite_CreateEmpty() { return NewSlot(); }

int32_t Sprite_Duplicate(int32_t index) {
    if (!Sprite_Exists(index)) return -1;
    int32_t n = NewSlot();
    if (n < 0) return -1;
    g_sprites.sprites[n]->Assign(g_sprites.sprites[index]);
    return n;
}

bool Sprite_Assign(int32_t a, int32_t b) {
    if (!Sprite_Exists(b) || a < 0 || a >= g_sprites.count) return false;
    if (!g_sprites.sprites[a]) g_sprites.sprites[a] = new CSprite();
    g_sprites.sprites[a]->Assign(g_sprites.sprites[b]);
    return true;
}

bool Sprite_Delete(int32_t i) {
    if (!Sprite_Exists(i)) return false;
    delete g_sprites.sprites[i];
    MEM_FREE(g_sprites.names[i]);
    g_sprites.sprites[i] = nullptr;
    g_sprites.names[i] = nullptr;
    return true;
}

void Sprite_FreeAllTextures() {
    for (int32_t i = 0; i < g_sprites.count; ++i)
        if (g_sprites.sprites[i]) g_sprites.sprites[i]->FreeTextures();
}

void Sprite_FreeAll() {
    for (int32_t i = 0; i < g_sprites.count; ++i) {
        MEM_FREE(g_sprites.names[i]);
        g_sprites.names[i] = nullptr;
    }
    MEM_FREE(g_sprites.names);
    g_sprites.names = nullptr;
    Sprite_FreeAllTextures();
    for (int32_t i = 0; i < g_sprites.count; ++i) delete g_sprites.sprites[i];
    MEM_FREE(g_sprites.sprites);
    g_sprites = SpriteTable{};
}

void Sprite_Shutdown() {}

int32_t Sprite_Count() { return g_sprites.count; }

bool Sprite_LoadFromStream(CStream* stream) {
    Sprite_Clear();
    if (!stream) return false;
    int32_t version = stream->ReadInt();
    if (version != 400 && version != 800) return false;
    int32_t n = stream->ReadInt();
    // Each slot takes at least four bytes.
    if (n < 0 || n > (stream->GetSize() - stream->GetPosition()) / 4 || !Resize(n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        CStream* sub = version == 800 ? stream->ReadCompressed() : stream;
        if (!sub) return false;
        bool ok = true;
        if (sub->ReadBool()) {
            g_sprites.names[i] = sub->ReadNewString();
            g_sprites.sprites[i] = new CSprite();
            ok = g_sprites.sprites[i]->ReadFromStream(sub);
        }
        if (sub != stream) CStream::Delete(sub);
        if (!ok) return false;
    }
    return true;
}

int32_t Sprite_OnImageLoaded(Sprite_ImageRequest* req, const uint8_t* data, int64_t size, int32_t* status) {
    bool arrived = data && size > 0;
    if (status) *status = arrived ? 0 : -1;
    if (arrived && req && Sprite_Exists(req->spriteIndex))
        g_sprites.sprites[req->spriteIndex]->LoadFromMemory(data, size, req->imgnumb, (req->flags & 1) != 0,
                                                            (req->flags & 4) != 0, req->xOrigin, req->yOrigin, true);
    return 60;
}

void Sprite_FreeImageRequest(Sprite_ImageRequest* req) { MEM_FREE(req); }
