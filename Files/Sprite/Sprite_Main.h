// The sprite table: the game file's sprites first, then those added at run time. A new sprite
// always takes the next index; deleted slots stay empty and are never reused.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"

class CSprite;
class CStream;

// A download waiting for its image.
struct Sprite_ImageRequest {
    int32_t spriteIndex;
    int32_t imgnumb;
    int32_t xOrigin;
    int32_t yOrigin;
    int32_t flags;  // 1 precise, 2 transparent, 4 smooth, 8 preload
};

void Sprite_Clear();
// The SPRT chunk (its data as a window of the whole file). False for a list or record that
// does not fit in the chunk.
bool Sprite_Load(FileView chunk);
// Finds every game-file sprite frame's texture-page entry (CSprite::ResolveEntries); false when
// one names no entry.
bool Sprite_ResolveEntries();
void Sprite_InitTextures();
bool Sprite_Exists(int32_t index);
CSprite* Sprite_Get(int32_t index);
const char* Sprite_GetName(int32_t index);
int32_t Sprite_FindByName(const char* name);
int32_t Sprite_Add(const char* name, int32_t imgnumb, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddAlpha(const char* name, int32_t imgnumb, bool precise, bool preload, int32_t xOrigin, int32_t yOrigin);
bool Sprite_Replace(int32_t index, const char* name, int32_t imgnumb, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_AddFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t imgnumb, bool precise,
                             bool smooth, int32_t xOrigin, int32_t yOrigin);
int32_t Sprite_CreateEmpty();
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t target, int32_t source);
bool Sprite_Delete(int32_t index);
void Sprite_FreeAll();
void Sprite_FreeAllTextures();
int32_t Sprite_Count();

// Download completion: loads the bytes into the request's sprite when any arrived and answers
// the subtype of the "image loaded" event (60). *status gets 0 when bytes arrived, else -1.
int32_t Sprite_OnImageLoaded(Sprite_ImageRequest* request, const uint8_t* data, int64_t size, int32_t* status);
void Sprite_FreeImageRequest(Sprite_ImageRequest* request);
