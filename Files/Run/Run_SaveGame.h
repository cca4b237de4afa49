// Saved games: one file holding the game's globals, the global variables, every runtime room
// that exists (with its instances and tiles) and the id counters, in the memory-stream format.
#pragma once
#include <cstdint>

#include "Files/Code/ScriptValue.h"

class CStream;

constexpr int32_t kSaveGameVersion = 540;

// Writes the snapshot of the running game to the path. False, with a console line, when the
// file could not be written.
bool SaveGame(const char* path);
// Writes the snapshot into a stream (at its position).
void SaveGame_Write(CStream* stream);

// Replaces the running game by the snapshot in the file. The file is read and checked in full
// before anything of the running game changes: a missing file, a file of another version or of
// another game, and a damaged file all answer false and leave the game as it was (the last
// three with a run-time error). Instances of kept rooms that are not the current one, and the
// current room's deactivated instances, stay out of their objects' lists, so no event reaches
// them; every instance of the current room is in the instance-id table.
bool LoadGame(const char* path);
bool LoadGame_FromStream(CStream* stream);

// The script entries. game_save maps the name into the save area; game_load looks in the save
// area first, then in the game's folder, keeps the path and requests the load for the end of
// the frame.
void F_GameSave(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_GameLoad(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
