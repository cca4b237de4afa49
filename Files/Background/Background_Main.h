// The background table: the game file's backgrounds first, then those added or created at run
// time. New backgrounds take the next index; deleted slots stay empty and are not reused.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"

class CBackground;

void Background_Clear();
// The BGND chunk (its data as a window of the whole file); false for a list or record that
// does not fit.
bool Background_Load(FileView chunk);
// Finds every game-file background's texture-page entry (CBackground::ResolveEntry); false when
// one names no entry.
bool Background_ResolveEntries();
void Background_InitTextures();
bool Background_Exists(int32_t index);
CBackground* Background_Get(int32_t index);
const char* Background_GetName(int32_t index);
int32_t Background_FindByName(const char* name);
int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload);
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
int32_t Background_CreateEmpty();
int32_t Background_Duplicate(int32_t index);
bool Background_Assign(int32_t target, int32_t source);
bool Background_Delete(int32_t index);
void Background_FreeAll();
void Background_FreeAllTextures();
int32_t Background_Count();
