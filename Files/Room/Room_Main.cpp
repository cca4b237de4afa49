#include "Files/Room/Room_Main.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object_Code.h"
#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Room/Room_Class.h"
#include "Platform/MemoryManager.h"

namespace {
cARRAY_CLASS<CRoom>& RoomList() {
    static auto* list = new cARRAY_CLASS<CRoom>();
    return *list;
}
std::vector<char*>& RoomNames() {
    static auto* names = new std::vector<char*>();
    return *names;
}
std::vector<int32_t>& RoomOrder() {
    static auto* order = new std::vector<int32_t>();
    return *order;
}
CRoom* g_current = nullptr;

void FreeNames() {
    for (char* n : RoomNames()) MEM_FREE(n);
    RoomNames().clear();
}

// The rooms game code adds (room_add, room_duplicate) are held to the memory ceiling: what
// one holds is counted before it is made, and given back when the table goes.
int64_t g_addedBytes = 0;
// Each is a heap block (the definition's records one block of all layers a kind), counted at
// what the heap takes for it.
const int64_t kAddedRoomBytes =
    MemoryManager::HeapCost(int64_t(sizeof(CRoom))) + MemoryManager::HeapCost(int64_t(sizeof(RoomDefinition))) +
    kRoomLayers * (MemoryManager::HeapCost(int64_t(sizeof(RoomBackground))) +
                   MemoryManager::HeapCost(int64_t(sizeof(RoomView)))) +
    MemoryManager::HeapCost(kRoomLayers * int64_t(sizeof(RoomBackgroundRecord))) +
    MemoryManager::HeapCost(kRoomLayers * int64_t(sizeof(RoomViewRecord)));
bool CountAddedRoom() {
    if (!MemoryManager::Charge(kAddedRoomBytes)) return false;
    g_addedBytes += kAddedRoomBytes;
    return true;
}
void ForgetAddedRooms() {
    MemoryManager::Discharge(g_addedBytes);
    g_addedBytes = 0;
}

// Appends a room and its name; the new index, or -1 when the list cannot grow.
int32_t AppendRoom(CRoom* room, const std::string& name) {
    cARRAY_CLASS<CRoom>& list = RoomList();
    int32_t index = list.count;
    if (index == 0x7FFFFFFF || !list.SetLength(index + 1)) {
        delete room;
        return -1;
    }
    char* copy = MEM_STRDUP(name.c_str());
    if (!copy) {  // past the memory ceiling (reported): the room goes again
        list.SetLength(index);
        delete room;
        return -1;
    }
    list[index] = room;
    RoomNames().resize(static_cast<size_t>(index) + 1, nullptr);
    RoomNames()[static_cast<size_t>(index)] = copy;
    return index;
}
}  // namespace

void Room_Init() {
    RoomList().SetLength(0);
    ForgetAddedRooms();
    FreeNames();
    RoomOrder().clear();
}

bool Room_Load(FileView chunk, int32_t formatVersion, bool hasBytecode) {
    Room_Init();
    uint64_t lo = chunk.lo();
    uint32_t n = chunk.U32(lo);
    if (!chunk.ok() || n > 0x7FFFFFFFu || !chunk.Has(lo + 4, static_cast<uint64_t>(n) * 4u)) return false;
    if (!RoomList().SetLength(static_cast<int32_t>(n))) return false;
    for (int32_t i = 0; i < RoomList().count; ++i) RoomList()[i] = nullptr;
    RoomNames().assign(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t rec = chunk.U32(lo + 4 + 4ull * i);
        if (rec == 0) continue;
        GameFile_AtRecord(i);
        RoomDefinition* def = RoomDefinition_New();
        if (!RoomDefinition_Parse(chunk, rec, formatVersion, hasBytecode, def) || !chunk.ok()) {
            Room_Init();
            return false;
        }
        auto* room = new CRoom();
        room->LoadDefinition(def, formatVersion, hasBytecode);
        RoomList()[static_cast<int32_t>(i)] = room;
        RoomNames()[i] = MEM_STRDUP(def->name.c_str());
    }
    return true;
}

void Room_StretchBackgrounds() {
    for (int32_t i = 0; i < RoomList().count; ++i)
        if (CRoom* room = RoomList()[i]) room->StretchBackgrounds();
}

bool Room_SetOrder(const int32_t* indices, int32_t count) {
    if (count < 0 || (count > 0 && !indices)) return false;
    RoomOrder().assign(indices, indices + count);
    return true;
}

bool Room_CheckOrder(int32_t* missing) {
    for (int32_t r : RoomOrder())
        if (!Room_Exists(r)) {
            if (missing) *missing = r;
            return false;
        }
    return true;
}

void Room_SetLastInstanceId(int32_t id) {
    // Created instances take the ids after this one, so it is never below an id that a room
    // of the file stores: a created instance would share it with a placed one.
    for (int32_t i = 0; i < RoomList().count; ++i) {
        const CRoom* room = RoomList()[i];
        if (!room || !room->definition) continue;
        for (const RoomInstanceRecord& r : room->definition->instances) id = std::max(id, r.id);
    }
    g_NextInstanceId = id;
}
void Room_SetLastTileId(int32_t id) { g_NextTileId = id; }
int32_t Room_GetLastInstanceId() { return g_NextInstanceId; }
int32_t Room_GetLastTileId() { return g_NextTileId; }

bool Room_Prepare(bool hasBytecode) {
    if (hasBytecode) return true;
    bool all = true;
    for (int32_t i = 0; i < RoomList().count; ++i) {
        CRoom* room = RoomList()[i];
        if (!room) continue;
        const char* nm = room->name ? room->name : "";
        if (room->creation_code_text && *room->creation_code_text && room->creation_code) {
            if (!ObjectCode_Compile(room->creation_code, String_Format("Room.%s", nm).c_str())) {
                ObjectCode_ReportRuntime(String_Format("COMPILATION ERROR in room script\n%s", ObjectCode_ErrorText()).c_str(), false);
                return false;
            }
        }
        if (!room->definition) continue;
        int32_t k = 0;
        for (RoomInstanceRecord& r : room->definition->instances) {
            if (r.code && !ObjectCode_Compile(r.code, String_Format("Instance.%s.%d", nm, k).c_str())) {
                ObjectCode_ReportRuntime(String_Format("COMPILATION ERROR in room script\n%s", ObjectCode_ErrorText()).c_str(), false);
                all = false;
                break;
            }
            ++k;
        }
    }
    return all;
}

int32_t Room_GetCount() { return RoomList().count; }
bool Room_Exists(int32_t index) { return index >= 0 && index < RoomList().count && RoomList()[index] != nullptr; }
CRoom* Room_Get(int32_t index) { return (index >= 0 && index < RoomList().count) ? RoomList()[index] : nullptr; }

const char* Room_GetName(int32_t index) {
    if (!Room_Exists(index) || static_cast<size_t>(index) >= RoomNames().size() || !RoomNames()[static_cast<size_t>(index)])
        return "<undefined>";
    return RoomNames()[static_cast<size_t>(index)];
}

int32_t Room_FindByName(const char* text) {
    if (!text) return -1;
    for (int32_t i = 0; i < RoomList().count; ++i) {
        if (!Room_Exists(i) || static_cast<size_t>(i) >= RoomNames().size()) continue;
        const char* nm = RoomNames()[static_cast<size_t>(i)];
        if (nm && std::strcmp(nm, text) == 0) return i;
    }
    return -1;
}

int32_t Room_GetFirst() { return RoomOrder().empty() ? -1 : RoomOrder().front(); }
int32_t Room_GetLast() { return RoomOrder().empty() ? -1 : RoomOrder().back(); }

int32_t Room_GetPrevious(int32_t room) {
    const std::vector<int32_t>& o = RoomOrder();
    for (size_t i = 1; i < o.size(); ++i)
        if (o[i] == room) return o[i - 1];
    return -1;
}

int32_t Room_GetNext(int32_t room) {
    const std::vector<int32_t>& o = RoomOrder();
    if (o.size() < 2) return -1;
    for (size_t i = o.size() - 1; i-- > 0;)
        if (o[i] == room) return o[i + 1];
    return -1;
}

int32_t Room_Add() {
    int32_t index = static_cast<int32_t>(RoomNames().size());
    if (index != RoomList().count || !CountAddedRoom()) return -1;
    auto* room = new CRoom();
    room->InitDefinition();
    return AppendRoom(room, String_Format("__newroom%d", index));
}

int32_t Room_Duplicate(int32_t index) {
    if (!Room_Exists(index) || !CountAddedRoom()) return -1;
    int32_t made = RoomList().count;
    auto* room = new CRoom();
    room->CopyFrom(RoomList()[index], false);
    return AppendRoom(room, String_Format("__newroom%d", made));
}

bool Room_Assign(int32_t index, int32_t source) {
    if (!Room_Exists(index) || !Room_Exists(source)) return false;
    auto* room = new CRoom();
    room->CopyFrom(RoomList()[source], true);
    CRoom* old = RoomList()[index];
    RoomList()[index] = room;
    if (g_current == old) g_current = nullptr;
    delete old;
    return true;
}

void Room_FreeAll() {
    if (g_current) {
        bool resource = false;
        for (int32_t i = 0; i < RoomList().count; ++i)
            if (RoomList()[i] == g_current) resource = true;
        if (resource) g_current = nullptr;
    }
    RoomList().SetLength(0);
    ForgetAddedRooms();
    FreeNames();
    RoomOrder().clear();
    RoomDefinition_FreeAll();
}

CRoom* Room_Current() { return g_current; }
void Room_SetCurrent(CRoom* room) { g_current = room; }
int32_t* Room_CurrentSpeedField() { return g_current ? &g_current->speed : nullptr; }
