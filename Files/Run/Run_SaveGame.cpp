/*
 * Turns the running game into a stream and back, with the way back split into a reading and a
 * replacing phase. SaveGame_Write sets the field order, and ReadStaged has to follow it exactly
 * while filling a Staged, which owns the new rooms until they are accepted. Only then does
 * LoadGame_FromStream assign the globals, swap the rooms in and correct which lists and tables
 * their instances belong to. The script entry for loading just records a path and a request,
 * because a load deletes the rooms whose code may be running.
 */
#include "Files/Run/Run_SaveGame.h"

#include <cstdio>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/FileReplace.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptValue.h"
#include "Files/DataFile/GameFile.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_GameState.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Variable/Variable_Class.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr int32_t kGlobalsTag = 700;
constexpr int32_t kSaveCapacity = 32768;

// Tests that this many bytes remain, without moving the position. The count is 64-bit so that
// callers can multiply a 32-bit count from the file by 4 without overflow.
bool Fits(const CStream* st, int64_t bytes) { return bytes >= 0 && st->GetSize() - st->GetPosition() >= bytes; }

// What a saved game holds, read and checked before any of it reaches the running game.
struct Staged {
    int32_t room = -1;
    int32_t score = 0, lives = 0;
    double health = 0;
    int32_t cursor_sprite = -1;
    int32_t step_counter = 0;
    bool automatic_draw = true;
    // Where the globals block starts: the check reads past it, and the load has to come back to
    // it.
    int64_t globals_at = 0;
    std::vector<CRoom*> rooms;
    int32_t next_instance_id = 0, next_tile_id = 0;

    Staged() = default;
    // A copy would delete the same rooms a second time.
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;
    ~Staged() {
        // After a failed read these are the rooms loaded so far; after a good load the swap has
        // left only nulls.
        for (CRoom* r : rooms) delete r;
    }
};

// The globals block read into a list of its own, to prove it whole.
bool CheckGlobals(CStream* st) {
    if (!Fits(st, 4) || st->ReadInt() != kGlobalsTag) return false;
    CVariableList probe;
    if (!probe.Load(st)) return false;
    if (!Fits(st, 4)) return false;
    int32_t n = st->ReadInt();
    if (n < 0 || !Fits(st, static_cast<int64_t>(n) * 4)) return false;
    // Skipping the n words, 12 bytes for n = 3, leaves the position right behind the block, where
    // ReadStaged expects the room count.
    st->SetPosition(st->GetPosition() + static_cast<int64_t>(n) * 4);
    return true;
}

// kVersion and kOtherGame also cover a stream that ends before the word they test.
enum class ReadResult { kOk, kVersion, kOtherGame, kDamaged };

ReadResult ReadStaged(CStream* st, Staged* s) {
    if (!Fits(st, 4) || st->ReadInt() != kSaveGameVersion) return ReadResult::kVersion;
    if (!Fits(st, 4) || st->ReadInt() != g_GameFile.gameId) return ReadResult::kOtherGame;
    // The fixed part is 36 bytes: seven four-byte values, the flag among them, and the double for
    // health. One test here covers the reads down to automatic_draw.
    if (!Fits(st, 4 * 5 + 8 + 4 * 2)) return ReadResult::kDamaged;
    s->room = st->ReadInt();
    st->ReadInt();  // the transition kind is not restored
    s->score = st->ReadInt();
    s->lives = st->ReadInt();
    s->health = st->ReadDouble();
    s->cursor_sprite = st->ReadInt();
    s->step_counter = st->ReadInt();
    s->automatic_draw = st->ReadBool();
    s->globals_at = st->GetPosition();
    if (!CheckGlobals(st)) return ReadResult::kDamaged;
    if (!Fits(st, 4)) return ReadResult::kDamaged;
    int32_t n = st->ReadInt();
    // Every room takes at least its presence word.
    if (n < 0 || !Fits(st, static_cast<int64_t>(n) * 4)) return ReadResult::kDamaged;
    // The count has been held against the bytes left, so a damaged number cannot ask for a huge
    // vector. The slots start null, and a room absent from the file stays null.
    s->rooms.assign(static_cast<size_t>(n), nullptr);
    for (int32_t i = 0; i < n; ++i) {
        if (!Fits(st, 4)) return ReadResult::kDamaged;
        if (!st->ReadBool()) continue;
        auto* room = new CRoom();
        // Stored before it is loaded, so that Staged frees the room when the load fails.
        s->rooms[static_cast<size_t>(i)] = room;
        // A position beyond the end counts as damage even if the room reports success.
        if (!room->Load(st) || st->GetPosition() > st->GetSize()) return ReadResult::kDamaged;
    }
    // The game goes on in the saved current room, so that one must be in the file.
    if (s->room < 0 || s->room >= n || !s->rooms[static_cast<size_t>(s->room)]) return ReadResult::kDamaged;
    if (!Fits(st, 8)) return ReadResult::kDamaged;
    s->next_instance_id = st->ReadInt();
    s->next_tile_id = st->ReadInt();
    return ReadResult::kOk;
}

void LeaveLists(InstanceList* list) {
    for (CInstance* i = list->head; i; i = i->next) i->LeaveObjectLists();
}
// An instance whose id is already found in the table is passed over, so no id is entered twice.
void EnterIdTable(InstanceList* list) {
    for (CInstance* i = list->head; i; i = i->next)
        if (!Instance_Find(i->id)) InstanceTable_Add(i);
}
}  // namespace

// The order and width of these writes are the file format. A change here needs the same change in
// ReadStaged, and a new kSaveGameVersion so that older files are refused.
void SaveGame_Write(CStream* st) {
    const GameStateRefs& g = GameState();
    st->WriteInt(kSaveGameVersion);
    st->WriteInt(g_GameFile.gameId);
    st->WriteInt(*g.current_room_index);
    st->WriteInt(*g.transition_kind);
    // Score and lives are stored as integers, so a fraction does not survive a save; health keeps
    // its fraction as a double.
    st->WriteInt(Real_ToInt(*g.score));
    st->WriteInt(Real_ToInt(*g.lives));
    st->WriteDouble(*g.health);
    st->WriteInt(*g.cursor_sprite);
    st->WriteInt(static_cast<int32_t>(*g.step_counter));
    st->WriteBool(*g.automatic_draw);
    Variable_Global_Save(st);
    const std::vector<CRoom*>& rooms = *g.runtime_rooms;
    // Empty slots are written too, because a room's place in the file is its room number. With
    // only room 1 built out of three, the file holds 3, false, true, the room, false.
    st->WriteInt(static_cast<int32_t>(rooms.size()));
    for (CRoom* r : rooms) {
        st->WriteBool(r != nullptr);
        if (r) r->Save(st);
    }
    st->WriteInt(g_NextInstanceId);
    st->WriteInt(g_NextTileId);
}

bool SaveGame(const char* path) {
    auto* st = new CStream(kSaveCapacity);
    SaveGame_Write(st);
    // Only a regular file is replaced (a folder, device or pipe of that name is refused), and
    // only once the new one is whole: a failed save keeps the last good one.
    const bool ok = FileReplace_WriteWhole(path, st->GetBuffer(), static_cast<size_t>(st->GetPosition()));
    CStream::Delete(st);
    if (!ok) g_pConsole->Output("game_save - unable to write file %s\n", path ? path : "");
    return ok;
}

bool LoadGame_FromStream(CStream* st) {
    Staged s;
    switch (ReadStaged(st, &s)) {
        case ReadResult::kOk:
            break;
        case ReadResult::kVersion:
            Code_Error_ReportRuntime("Cannot load game saved with other version.", false);
            return false;
        case ReadResult::kOtherGame:
            Code_Error_ReportRuntime("This is a save file for a different game!", false);
            return false;
        case ReadResult::kDamaged:
            Code_Error_ReportRuntime("Cannot load game: the saved file is damaged.", false);
            return false;
    }

    const GameStateRefs& g = GameState();
    *g.current_room_index = s.room;
    *g.transition_kind = 0;
    *g.score = s.score;
    *g.lives = s.lives;
    *g.health = s.health;
    *g.cursor_sprite = s.cursor_sprite;
    *g.step_counter = s.step_counter;
    *g.automatic_draw = s.automatic_draw;
    // Back to the tag at the start of the block, this time to load it for real. Where the stream
    // stands afterwards does not matter, as the rooms and counters are already in s.
    st->SetPosition(s.globals_at);
    Variable_Global_Load(st);

    // Every room of the running game goes, also those beyond the saved count.
    Room_SetCurrent(nullptr);
    std::vector<CRoom*>& rooms = *g.runtime_rooms;
    for (CRoom*& r : rooms) {
        delete r;
        r = nullptr;
    }
    // The deleted rooms left only nulls in the runtime list, so the swap hands ownership of the
    // loaded rooms to the game and leaves s nothing to free. The list also takes on the saved
    // count.
    rooms.swap(s.rooms);
    CRoom* current = (s.room >= 0 && static_cast<size_t>(s.room) < rooms.size()) ? rooms[static_cast<size_t>(s.room)] : nullptr;
    Room_SetCurrent(current);
    // Set once all rooms are built, so that new instances and tiles continue from the saved
    // numbers.
    g_NextInstanceId = s.next_instance_id;
    g_NextTileId = s.next_tile_id;

    // Reading an instance joins it to its object's lists; only the current room's active
    // instances may stay there, as after leaving a kept room and entering the current one.
    for (CRoom* r : rooms) {
        if (!r) continue;
        // Active instances leave only in the other rooms, while deactivated ones leave in every
        // room, the current one included.
        if (r != current) LeaveLists(&r->active);
        LeaveLists(&r->deactivated);
    }
    if (current) {
        // Both lists go in: a deactivated instance gets no events but can still be found by its
        // id, as after EnterRoom.
        EnterIdTable(&current->active);
        EnterIdTable(&current->deactivated);
    }
    Room_UpdateWindowSize();
    return true;
}

bool LoadGame(const char* path) {
    if (!path || !*path) return false;
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadWholeFile(path, &size);  // regular files only
    if (!bytes) return false;
    CStream st;
    st.Write(bytes, size);
    MEM_FREE(bytes);
    // Writing left the position at the end, and the checks measure what remains from the position
    // onwards.
    st.SetPosition(0);
    return LoadGame_FromStream(&st);
}

// The result is -1 in every case, so a script cannot tell from it whether the file was written;
// failures show on the console.
void F_GameSave(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args) {
    ScriptValue_SetReal(result, -1);
    if (argc != 1 || !ScriptValue_IsString(&args[0])) return;
    char path[1024];
    if (!LoadSave_ResolveSaveAreaPath(path, sizeof path, ScriptValue_Text(&args[0]))) {
        g_pConsole->Output("game_save - unable to write file %s\n", ScriptValue_Text(&args[0]));
        return;
    }
    SaveGame(path);
}

// Answers -1 for wrong arguments, 0 when no file is found and 1 when a load has been requested.
// The 1 says nothing about the file's content, which is read later.
void F_GameLoad(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args) {
    ScriptValue_SetReal(result, -1);
    if (argc != 1 || !ScriptValue_IsString(&args[0])) return;
    const char* name = ScriptValue_Text(&args[0]);
    char path[kLoadSavePathSize];
    bool found = false;
    // A name that exists in the save area hides one in the game's folder, even if its path then
    // cannot be resolved; in that case the answer is 0.
    if (LoadSave_ExistsInSaveArea(name)) found = LoadSave_ResolveSaveAreaPath(path, sizeof path, name);
    else if (LoadSave_ExistsInBundle(name)) found = LoadSave_ResolveBundlePath(path, sizeof path, name);
    ScriptValue_SetReal(result, found ? 1 : 0);
    if (!found) {
        g_pConsole->Output("game_load - unable to find file %s\n", name);
        return;
    }
    Run_SetGameLoadFile(path);
    // Any value other than -1 makes the step stop after the stage that is running, so no later
    // stage works on rooms about to be replaced.
    room_change_request = kRoomChangeLoadGame;
}
