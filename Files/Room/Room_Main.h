// The room table (room resources by index, with their names), the room order, the run-time
// adding, duplicating and assigning of rooms, the preparation of creation code and the current
// room.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"

class CRoom;

void Room_Init();
// The ROOM chunk: the chunk's data as a window of the whole file. False (with the table left
// empty) for a list or record that does not fit or is implausible.
bool Room_Load(FileView chunk, int32_t formatVersion, bool hasBytecode);
// Stretches the background layers of every room of the file once the backgrounds know their
// sizes (after the texture-page entries are resolved).
void Room_StretchBackgrounds();
// Replaces the room order (the general chunk's list). False for a negative count.
bool Room_SetOrder(const int32_t* indices, int32_t count);
// True when every entry of the order names a present room (an empty order passes); otherwise
// *missing, when given, is the first entry that names none.
bool Room_CheckOrder(int32_t* missing = nullptr);
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
int32_t Room_GetLastInstanceId();
int32_t Room_GetLastTileId();
// Compiles room and instance creation code (source games only); false when any failed.
bool Room_Prepare(bool hasBytecode);
int32_t Room_GetCount();
bool Room_Exists(int32_t index);
CRoom* Room_Get(int32_t index);
const char* Room_GetName(int32_t index);
int32_t Room_FindByName(const char* text);
int32_t Room_GetFirst();
int32_t Room_GetLast();
int32_t Room_GetPrevious(int32_t room);
int32_t Room_GetNext(int32_t room);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t index, int32_t source);
void Room_FreeAll();

// The runtime room being played (owned by room entry); null before the first room.
CRoom* Room_Current();
void Room_SetCurrent(CRoom* room);
// The current room's speed field (the frame loop paces by it), null without a current room.
int32_t* Room_CurrentSpeedField();
