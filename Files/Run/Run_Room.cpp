// Room entry and exit, game start and end: how a room becomes current (built fresh from its
// resource or a kept persistent copy), how persistent instances travel between rooms, the
// fixed order of create events and creation codes, and the game globals.
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Debug/Win32/Debug_MainM.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Code.h"
#include "Files/Object/Object_Event.h"
#include "Files/Option/Option.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Game.h"
#include "Files/Run/Run_GameState.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Platform/MemoryManager.h"

RunGlobals g_RunGlobals;

namespace {
std::vector<CRoom*>& RuntimeRooms() {
    static auto* r = new std::vector<CRoom*>();
    return *r;
}
std::vector<CInstance*>& Carried() {
    static auto* c = new std::vector<CInstance*>();
    return *c;
}
int32_t g_currentIndex = -1;

void RunCreationCode(CInstance* self, CCode* code) {
    if (code) ObjectCode_Run(self, self, code);
}

// The instance with this id in the room's active list, or null.
CInstance* FindInList(CRoom* room, int32_t id) {
    for (CInstance* i = room->active.head; i; i = i->next)
        if (i->id == id) return i;
    return nullptr;
}
}  // namespace

int32_t Room_CurrentIndex() { return g_currentIndex; }

void Run_BindGameState() {
    GameStateRefs r;
    r.score = &g_RunGlobals.score;
    r.lives = &g_RunGlobals.lives;
    r.health = &g_RunGlobals.health;
    r.show_score = &g_RunGlobals.show_score;
    r.show_lives = &g_RunGlobals.show_lives;
    r.show_health = &g_RunGlobals.show_health;
    r.caption_score = &g_RunGlobals.caption_score;
    r.caption_lives = &g_RunGlobals.caption_lives;
    r.caption_health = &g_RunGlobals.caption_health;
    r.cursor_sprite = &g_RunGlobals.cursor_sprite;
    r.transition_kind = &g_RunGlobals.transition_kind;
    r.view_current = &g_RunGlobals.view_current;
    r.step_counter = &g_RunGlobals.step_counter;
    r.automatic_draw = &g_RunGlobals.automatic_draw;
    r.runtime_rooms = &RuntimeRooms();
    r.current_room_index = &g_currentIndex;
    GameState_Bind(r);
}

namespace {
bool g_startFailed = false;
}
void Game_StartGameForFrameLoop() {
    g_startFailed = !StartGame();
    // Without a room the frame loop ends the run at its next frame.
    if (g_startFailed) g_pConsole->Output("Failed to start the game\n");
}
bool Game_StartFailed() { return g_startFailed; }

void Run_InitGlobals() { g_RunGlobals = RunGlobals(); }

bool StartGame() {
    g_pConsole->Output("StartGame()\n");
    Debug_StartGame();
    // current_time counts from the start of the game, the first room's create events
    // included; a restart starts it again.
    Timing_Start();
    ObjectLists_Build();
    g_RunGlobals.score = 0;
    g_RunGlobals.lives = -1;
    g_RunGlobals.cursor_sprite = -1;
    g_RunGlobals.step_counter = 0;
    g_RunGlobals.transition_kind = 0;
    RunLibraryInitCode();
    if (!Extension_CallInitFunctions()) return false;
    GR_Window_Set_Cursor(g_Options.showCursor ? 0 : -1);
    for (CRoom* r : RuntimeRooms()) delete r;
    RuntimeRooms().assign(static_cast<size_t>(Room_GetCount() > 0 ? Room_GetCount() : 0), nullptr);
    FreeCarriedInstances();
    int32_t first = Room_GetFirst();
    if (!Room_Exists(first)) return false;
    EnterRoom(first, true);
    g_pConsole->Output("StartGame() - DONE\n");
    MemoryManager::ReportUsage();
    return true;
}

void EndGame() {
    LeaveRoom(true);
    CRoom* current = Room_Current();
    for (CRoom*& r : RuntimeRooms()) {
        if (r == current) Room_SetCurrent(nullptr);
        delete r;
        r = nullptr;
    }
    RuntimeRooms().clear();
    Room_SetCurrent(nullptr);
    g_currentIndex = -1;
    if (Extension_CallFinalFunctions()) GR_Window_Set_Cursor(0);
    Debug_EndGame();
}

void LeaveRoom(bool gameEnd) {
    CRoom* room = Room_Current();
    if (!room) return;
    room->RemoveDestroyed();
    int32_t saved = room_change_request;
    room_change_request = -1;
    Event_PerformAll(EVENT_OTHER, 5);
    if (gameEnd) Event_PerformAll(EVENT_OTHER, 3);
    room_change_request = saved;
    // Instances destroyed by the room-end events go now: a kept room would otherwise hold
    // them while another room runs and list them again on its return.
    room->RemoveDestroyed();
    FreeCarriedInstances();
    Carried().reserve(10);
    for (CInstance* s = room->active.head; s;) {
        CInstance* next = s->next;
        if (!s->marked_for_destruction && s->persistent) {
            auto* copy = new CInstance(s->x, s->y, s->id, s->object_index, false);
            copy->CopyFrom(s, false);
            Carried().push_back(copy);
            // The original leaves the room for good: the copy is what the next room gets.
            InstanceList_Remove(&room->active, s);
            InstanceTable_Remove(s);
            delete s;
        }
        s = next;
    }
    if (room->persistent) {
        for (CInstance* i = room->active.head; i; i = i->next) {
            if (i->marked_for_destruction || i->persistent) continue;
            i->LeaveObjectLists();
            InstanceTable_Remove(i);
        }
        // The kept room's deactivated instances are out of the object lists already; they
        // leave the id table too, so no other room finds them by id.
        for (CInstance* i = room->deactivated.head; i; i = i->next) InstanceTable_Remove(i);
        return;
    }
    for (CRoom*& r : RuntimeRooms())
        if (r == room) r = nullptr;
    Room_SetCurrent(nullptr);
    delete room;
}

void EnterRoom(int32_t n, bool first) {
    room_change_request = -1;
    IO_Clear();
    Effect_Clear();
    if (!Room_Exists(n)) {
        Code_Error_ReportRuntime(String_Format("Unexisting room number: %d", n).c_str(), true);
        room_change_request = -400;
        return;
    }
    if (static_cast<size_t>(n) >= RuntimeRooms().size()) RuntimeRooms().resize(static_cast<size_t>(n) + 1, nullptr);
    g_currentIndex = n;
    CRoom* room = RuntimeRooms()[static_cast<size_t>(n)];
    bool fresh = room == nullptr;
    if (fresh) {
        room = new CRoom();
        RuntimeRooms()[static_cast<size_t>(n)] = room;
        Room_SetCurrent(room);
        room->CopyFrom(Room_Get(n), true);
    } else {
        Room_SetCurrent(room);
        for (CInstance* i = room->active.head; i; i = i->next) {
            i->JoinObjectLists();
            InstanceTable_Add(i);
        }
        for (CInstance* i = room->deactivated.head; i; i = i->next) InstanceTable_Add(i);
    }
    Room_UpdateWindowSize();

    for (CInstance* c : Carried()) {
        CInstance* target = FindInList(room, c->id);
        if (target) {
            target->CopyFrom(c, true);
        } else {
            target = room->CreateInstance(c->x, c->y, c->object_index);
            if (!target) {  // past the memory ceiling: the instance stays behind
                delete c;
                continue;
            }
            InstanceTable_Remove(target);
            target->CopyFrom(c, true);
            InstanceTable_Add(target);
        }
        target->carried_over = 1;
        delete c;
    }
    Carried().clear();
    Carried().shrink_to_fit();

    if (fresh) {
        struct Entry {
            CInstance* inst;
            int32_t id;
        };
        std::vector<Entry> order;
        for (CInstance* i = room->active.tail; i; i = i->prev) {
            i->created = 0;
            order.push_back({i, i->id});
        }
        for (const Entry& e : order) {
            // Creation code may have removed instances that were still to come.
            if (Instance_Find(e.id) != e.inst) continue;
            CInstance* i = e.inst;
            if (i->carried_over) {
                i->carried_over = 0;
                continue;
            }
            if (i->marked_for_destruction) continue;
            if (g_Options.createEventFirst) {
                Event_PerformObject(i, i, i->object_index, EVENT_CREATE, 0);
                if (Instance_Find(e.id) == i) RunCreationCode(i, i->creation_code);
            } else {
                RunCreationCode(i, i->creation_code);
                if (Instance_Find(e.id) == i) Event_PerformObject(i, i, i->object_index, EVENT_CREATE, 0);
            }
            if (Instance_Find(e.id) == i) i->created = 1;
        }
    }
    if (first) Event_PerformAll(EVENT_OTHER, 2);
    if (fresh && room->creation_code) {
        auto* temp = new CInstance(0.0f, 0.0f, 0, 0, false);
        ObjectCode_Run(temp, temp, room->creation_code);
        delete temp;
    }
    Event_PerformAll(EVENT_OTHER, 4);
    if (room_change_request == -1 && g_RunGlobals.automatic_draw) Room_Draw();
}

void FreeCarriedInstances() {
    for (CInstance* c : Carried()) delete c;
    Carried().clear();
}
