// The font table: the FONT chunk's fonts first, then fonts added from face names or sprites.
// Run-time adds grow the arrays five entries at a time; deleted slots are not reused.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"

class CFontTV;

void Font_Clear();
// The FONT chunk (its data as a window of the whole file): the list, the records and the
// 256-entry code table in the chunk's last 512 bytes. False when they do not fit.
bool Font_Load(FileView chunk);
// Finds every game-file font's texture-page entry (CFontTV::ResolveEntry); false when one names
// no entry.
bool Font_ResolveEntries();
void Font_InitTextures();
bool Font_Exists(int32_t index);
CFontTV* Font_Get(int32_t index);
const char* Font_GetName(int32_t index);
int32_t Font_FindByName(const char* name);
int32_t Font_Add(const char* face, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* utf8Map, bool proportional, int32_t separation);
bool Font_Replace(int32_t index, const char* face, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* utf8Map, bool proportional, int32_t separation);
bool Font_Delete(int32_t index);
void Font_FreeAllTextures();
void Font_FreeAll();
int32_t Font_Count();
int32_t Font_Capacity();
// The code at position i of the game file's code table; -1 outside it or without one.
int32_t Font_CodeTableAt(int32_t i);
