// The path table: the game file's paths, then those added at run time. Indices are slots;
// a deleted slot stays free and is never reused, so an index keeps naming one path.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"

class CPath;
class CStream;

void Path_Init();
void Path_Clear();
// The PATH chunk (its data as a window of the whole file). False when its list or a record does
// not fit the chunk.
bool Path_Load(FileView chunk);
int32_t Path_Count();
bool Path_Exists(int32_t index);
CPath* Path_Get(int32_t index);
// "<undefined>" for a bad index or a free slot.
const char* Path_GetName(int32_t index);
int32_t Path_FindByName(const char* name);
int32_t Path_Add();
bool Path_Delete(int32_t index);
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
// The path section of a saved game (versions 420 and 800). Nothing writes one today.
bool Path_LoadGame(CStream* stream);

// The path rows of the resource built-ins.
void InitPathFunctions();
