// Events: the code of one event of one object (or of one time-line moment), the search for a
// handler through the parent chains, performing an event with self, other and the event
// context, and the event names used in compile names and error messages.
#pragma once
#include <cstdint>

#include "Files/DataFile/FileView.h"

class CCode;
class CInstance;

enum : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_TIMELINE = 100000,
};

class CEvent {
public:
    CEvent() = default;
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Binds the event to the first action of the action list at offset list of the chunk.
    // False when the list or its first action does not fit the chunk.
    bool Load(FileView& chunk, uint64_t list, bool hasBytecode);
    bool Compile(bool hasBytecode);
    // Runs the code for self and other; answers the execution result.
    bool Run(CInstance* self, CInstance* other);
    bool IsPresent() const { return source != nullptr; }

    CCode* code = nullptr;         // owned
    const char* source = nullptr;  // not owned: the game file's text, or "" for bytecode games
};

// ---- Event context ----------------------------------------------------------------------
struct EventContext {
    int32_t object = -1;
    int32_t type = -1;
    int32_t number = -1;
    int32_t action = 0;
};
EventContext& Event_Context();
// The pointer form that the error report hook wants.
void Event_GetContext(int32_t* object, int32_t* type, int32_t* number, int32_t* action);

// ---- Performing ---------------------------------------------------------------------------
// Events are not performed while the frame loop's room_change_request is pending.
bool Event_RoomChangePending();

// The relative flag of the action library, saved and cleared around every event run.
void Event_SetRelativeFlagAccess(bool (*get)(), void (*set)(bool));

CEvent* Event_FindHandler(int32_t object, int32_t type, int32_t subtype, int32_t* found);
bool Event_PerformObject(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t subtype);
bool Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
void Event_PerformAll(int32_t type, int32_t subtype);
// The time line's moment lookup: the event of moment i and its time; false when absent.
using TimeLineMomentLookup = bool (*)(int32_t timeline, int32_t moment, CEvent** event, int32_t* time);
void Event_SetTimeLineLookup(TimeLineMomentLookup lookup);
bool Event_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// The action libraries' initialisation code (nothing fills it in this player).
void Event_AddLibraryInitCode(const char* text);
bool RunLibraryInitCode();
void FreeLibraryInitCode();

// ---- Names ------------------------------------------------------------------------------
// Each answers a text that stays valid until the next call of the same function.
const char* Event_GetName(int32_t type, int32_t number);
const char* Event_GetLongName(int32_t type, int32_t number);
const char* Event_GetStepPrefix(int32_t number);
const char* Event_GetKeyName(int32_t key);
const char* Event_GetMouseName(int32_t number);
const char* Event_GetOtherName(int32_t number);
const char* Event_GetWebName(int32_t number);
