/*
 * Keeps the program's sprites in one table and gives the rest of the program access to them by
 * index. Game-file sprites are read from their chunk first and matched to texture-page entries in
 * a later pass. Sprites added at run time take a new slot, load into it, and give the slot back if
 * loading fails. A web address is the exception: its index is returned at once and the download
 * callbacks fill the sprite later, finding it again through the index stored in the request.
 */
#include "Files/Sprite/Sprite_Main.h"

#include <cstring>

#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/IO_Http.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Support/Resource_Table.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"


namespace {

// The download's result map ("filename", "id", "status") after loading what arrived.
int32_t SpriteDownloadProcess(void* record, void* userData, int32_t* outMap);
// Both callbacks are declared early because Sprite_Add hands them to HTTP_Get before their
// definitions.
void SpriteDownloadFree(HTTP_REQ_CONTEXT* record);

ResourceTable<CSprite> g_sprites;
// NewSlot appends the index to this prefix, so a sprite added at index 12 is named
// "__newsprite12".
constexpr const char* kNewName = "__newsprite";

}  // namespace

// Deletes the sprites without the separate FreeTextures pass that Sprite_FreeAll makes first.
void Sprite_Clear() { g_sprites.Clear(); }

// The table walks the offsets and the lambda lets each sprite read its own record. After a failure
// the sprites read before the bad record are still in the table.
bool Sprite_Load(FileView chunk) {
    return g_sprites.Load(chunk, [](CSprite* s, FileView c, uint32_t off, const char** name) {
        return s->LoadFromSPRT(c, off, name);
    });
}

bool Sprite_ResolveEntries() {
    GameFile_AtChunk(GameFile_Tag("SPRT"));
    for (int32_t i = 0; i < g_sprites.count; ++i) {
        // Called before each sprite is resolved, so after a false return the last index given is
        // that of the sprite that failed.
        GameFile_AtRecord(i);
        if (g_sprites.items[i] && !g_sprites.items[i]->ResolveEntries()) return false;
    }
    return true;
}

void Sprite_InitTextures() {
    for (int32_t i = 0; i < g_sprites.count; ++i)
        if (g_sprites.items[i]) g_sprites.items[i]->CreateTextures();
}

bool Sprite_Exists(int32_t i) { return g_sprites.Exists(i); }

CSprite* Sprite_Get(int32_t i) { return g_sprites.Get(i); }

// Gives the text "<undefined>", not null, for an index with no sprite or no name.
const char* Sprite_GetName(int32_t i) { return g_sprites.Name(i); }

// Scans from index 0 with an exact-case comparison, so the lowest index wins when names repeat; -1
// when nothing matches.
int32_t Sprite_FindByName(const char* name) { return g_sprites.FindByName(name); }

int32_t Sprite_Add(const char* name, int32_t imgnumb, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xo, int32_t yo) {
    if (!name) return -1;
    bool url = std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
    char path[kLoadSavePathSize];
    // The file is looked up before a slot is made, so a missing file uses up no index.
    if (!url && !ResourceTable_ResolveReadable(name, path, sizeof path)) return -1;
    int32_t index = g_sprites.NewSlot(kNewName);
    if (index < 0) return -1;
    if (url) {
        // The request belongs to the download from here on and is released by SpriteDownloadFree.
        // Its flags pack the four options into bits: precise and smooth alone give 1 + 4 = 5.
        auto* req = static_cast<Sprite_ImageRequest*>(MEM_ALLOC(sizeof(Sprite_ImageRequest), true));
        if (req) {
            *req = {index, imgnumb, xo, yo,
                    (precise ? 1 : 0) | (transparent ? 2 : 0) | (smooth ? 4 : 0) | (preload ? 8 : 0)};
            // The sprite stays empty until the image-loaded event fills it.
            HTTP_Get(name, nullptr, SpriteDownloadProcess, SpriteDownloadFree, req);
        }
        return index;
    }
    if (!g_sprites.items[index]->LoadFromFile(path, imgnumb, precise, transparent, smooth, preload, xo, yo, true)) {
        // The failed slot is still the last one, so it can be removed whole: with 12 sprites
        // before the call there are 12 again, and the next add gets index 12.
        g_sprites.DropLastSlot();
        return -1;
    }
    return index;
}

// Differs from Sprite_Add in having no download branch and in fixing transparent to true and
// smooth to false.
int32_t Sprite_AddAlpha(const char* name, int32_t imgnumb, bool precise, bool preload, int32_t xo, int32_t yo) {
    char path[kLoadSavePathSize];
    if (!ResourceTable_ResolveReadable(name, path, sizeof path)) return -1;
    int32_t index = g_sprites.NewSlot(kNewName);
    if (index < 0) return -1;
    if (!g_sprites.items[index]->LoadFromFile(path, imgnumb, precise, true, false, preload, xo, yo, true)) {
        g_sprites.DropLastSlot();
        return -1;
    }
    return index;
}

static bool ReplaceWith(int32_t index, const char* name, int32_t imgnumb, bool precise, bool transparent, bool smooth,
                        bool preload, int32_t xo, int32_t yo, bool keepAlpha) {
    if (index < 0 || index >= g_sprites.count) return false;
    char path[kLoadSavePathSize];
    if (!ResourceTable_ResolveReadable(name, path, sizeof path)) return false;
    // Slot makes a new sprite where the index is in range but empty, so a deleted sprite can be
    // filled again. Its name stays freed, so lookups by name do not find it.
    return g_sprites.Slot(index)->LoadFromFile(path, imgnumb, precise, transparent, smooth, preload, xo, yo, keepAlpha);
}

bool Sprite_Replace(int32_t index, const char* name, int32_t imgnumb, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xo, int32_t yo) {
    // Passes false for keepAlpha, where the functions that add a sprite pass true.
    return ReplaceWith(index, name, imgnumb, precise, transparent, smooth, preload, xo, yo, false);
}

int32_t Sprite_AddFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t imgnumb, bool precise,
                             bool smooth, int32_t xo, int32_t yo) {
    int32_t index = g_sprites.NewSlot(kNewName);
    if (index < 0) return -1;
    if (!g_sprites.items[index]->LoadFromPixels(pixels, width, height, imgnumb, precise, smooth, xo, yo, true)) {
        g_sprites.DropLastSlot();
        return -1;
    }
    return index;
}

int32_t Sprite_CreateEmpty() { return g_sprites.NewSlot(kNewName); }

// The copy is named after its own new index, not after its source.
int32_t Sprite_Duplicate(int32_t index) { return g_sprites.Duplicate(index, kNewName); }

// The source must exist, but the target may be an empty slot within the table; the target's name
// is left alone.
bool Sprite_Assign(int32_t a, int32_t b) { return g_sprites.Assign(a, b); }

// The count does not shrink, so other indices stay valid: after deleting sprite 3 of 5, the next
// add still gets index 5.
bool Sprite_Delete(int32_t i) { return g_sprites.Delete(i); }

void Sprite_FreeAllTextures() {
    for (int32_t i = 0; i < g_sprites.count; ++i)
        if (g_sprites.items[i]) g_sprites.items[i]->FreeTextures();
}

// The table calls the texture pass after freeing the names and before deleting the items, so that
// pass may use the sprites but not their names.
void Sprite_FreeAll() { g_sprites.FreeAll(Sprite_FreeAllTextures); }

// Includes emptied slots, so a loop up to this count must check each index.
int32_t Sprite_Count() { return g_sprites.count; }

int32_t Sprite_OnImageLoaded(Sprite_ImageRequest* req, const uint8_t* data, int64_t size, int32_t* status) {
    bool arrived = data && size > 0;
    if (status) *status = arrived ? 0 : -1;
    // The sprite may have been deleted while the download ran, so the index is checked again. The
    // bytes are then dropped, yet the status stays 0, because it reports arrival and not loading.
    if (arrived && req && Sprite_Exists(req->spriteIndex))
        g_sprites.items[req->spriteIndex]->LoadFromMemory(data, size, req->imgnumb, (req->flags & 1) != 0,
                                                            (req->flags & 4) != 0, req->xOrigin, req->yOrigin, true);
    return 60;
}

void Sprite_FreeImageRequest(Sprite_ImageRequest* req) { MEM_FREE(req); }

namespace {

int32_t SpriteDownloadProcess(void* record, void* userData, int32_t* outMap) {
    auto* r = static_cast<HTTP_REQ_CONTEXT*>(record);
    auto* req = static_cast<Sprite_ImageRequest*>(userData);
    int32_t status = -1;
    const int32_t subtype = Sprite_OnImageLoaded(req, r->buffer, r->bytes, &status);
    // The file name travels as text; the other two are numbers with a null text.
    const DsMapPair pairs[3] = {{"filename", 0.0, r->url},
                                {"id", req ? static_cast<double>(req->spriteIndex) : -1.0, nullptr},
                                {"status", static_cast<double>(status), nullptr}};
    if (outMap) *outMap = DsMap_CreateFromPairs(3, pairs);
    return subtype;
}

// The request is freed here and not in SpriteDownloadProcess, which still reads it while building
// the map.
void SpriteDownloadFree(HTTP_REQ_CONTEXT* record) {
    Sprite_FreeImageRequest(static_cast<Sprite_ImageRequest*>(record->userData));
}

}  // namespace
