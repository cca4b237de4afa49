/*
 * Finds, runs and names events. A perform call looks up the handler, for objects through the
 * parent chain, sets the shared event context to what the handler answers to, runs its code and
 * gives the previous context back, so that one event can perform another. These calls do nothing
 * while a room change is pending. The relative-flag functions and the time line lookup are
 * pointers that start null: without the first, the flag is left alone, and without the second, no
 * moment is performed. The naming functions also supply the names under which events are compiled.
 */
#include "Files/Object/Object_Event.h"

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Code.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/TimeLine/TimeLine_Main.h"

CEvent* Object_FindEventFrom(const CObject* o, int32_t type, int32_t subtype, int32_t* found);

namespace {
EventContext g_context;
bool (*g_getRelative)() = nullptr;
void (*g_setRelative)(bool) = nullptr;
TimeLineMomentLookup g_momentLookup = nullptr;
std::vector<std::string> g_libraryInit;
}  // namespace

// ---- CEvent -----------------------------------------------------------------------------

CEvent::~CEvent() { ObjectCode_Delete(code); }

// The action list starts with a count and the offset of the first action; that action alone is
// read. It gives the code's entry index at +32 with bytecode, or the offset of its source text at
// +60 without.
bool CEvent::Load(FileView& chunk, uint64_t list, bool hasBytecode) {
    uint32_t actions = chunk.U32(list);
    uint32_t first = chunk.U32(list + 4);
    // An event without actions fails to load, and CObject::Load then rejects the whole record.
    if (!chunk.ok() || actions == 0 || first == 0) return false;
    CCode* made = nullptr;
    const char* text = nullptr;
    if (hasBytecode) {
        int32_t entry = chunk.I32(static_cast<uint64_t>(first) + 32);
        if (!chunk.ok()) return false;
        text = "";
        made = ObjectCode_FromIndex(entry);
    } else {
        uint32_t at = chunk.U32(static_cast<uint64_t>(first) + 60);
        if (!chunk.ok()) return false;
        // Offset 0 names no text: the event is there with empty code.
        text = at == 0 ? "" : chunk.Text(at);
        if (!text) return false;
        made = ObjectCode_FromSource(text);
    }
    // The old code goes only now, after the last failing return, so a failed load leaves the event
    // as it was. CObject::Load relies on the replacement when a number occurs twice.
    ObjectCode_Delete(code);
    code = made;
    source = text;
    return true;
}

// The caller has to set the context first, since the name comes from it: a create event of
// obj_wall becomes Object.obj_wall.Create.0, and step 30 of time line tl_a becomes tl_a_moment_30.
// Bytecode needs no compiling here.
bool CEvent::Compile(bool hasBytecode) {
    if (hasBytecode) return true;
    if (!code) return false;
    const EventContext& c = g_context;
    // A moment is named by its time line and step, as the writer names a compiled moment, so
    // that run-time errors and breakpoints name it alike in both kinds of game.
    std::string name = c.type == EVENT_TIMELINE
                           ? String_Format("%s_moment_%d", TimeLine_GetName(c.object), c.number)
                           : String_Format("Object.%s.%s.%d", Object_GetName(c.object), Event_GetName(c.type, c.number), c.action);
    if (ObjectCode_Compile(code, name.c_str())) return true;
    ObjectCode_ReportRuntime(String_Format("COMPILATION ERROR in code action\n%s", ObjectCode_ErrorText()).c_str(), true);
    return false;
}

// An event starts with the relative flag off, and the caller's setting comes back after it, so an
// event performed in the middle of an action does not disturb that action. Without code the result
// is false.
bool CEvent::Run(CInstance* self, CInstance* other) {
    bool relative = g_getRelative ? g_getRelative() : false;
    if (g_setRelative) g_setRelative(false);
    bool result = code ? ObjectCode_Run(self, other, code) : false;
    if (g_setRelative) g_setRelative(relative);
    return result;
}

// ---- Context and performing -------------------------------------------------------------

EventContext& Event_Context() { return g_context; }

void Event_GetContext(int32_t* object, int32_t* type, int32_t* number, int32_t* action) {
    if (object) *object = g_context.object;
    if (type) *type = g_context.type;
    if (number) *number = g_context.number;
    if (action) *action = g_context.action;
}

bool Event_RoomChangePending() { return room_change_request != kRoomChangeNone; }

void Event_SetRelativeFlagAccess(bool (*get)(), void (*set)(bool)) {
    g_getRelative = get;
    g_setRelative = set;
}

CEvent* Event_FindHandler(int32_t object, int32_t type, int32_t subtype, int32_t* found) {
    return Object_FindEventFrom(Object_Lookup(object), type, subtype, found);
}

namespace {
// Runs the event with the event context set to what it answers to, and gives the caller's
// context back after.
inline bool RunInContext(CEvent* ev, CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number) {
    // Kept in a local, so nested events unwind in order. The action field is neither set nor
    // restored here.
    EventContext saved = g_context;
    g_context.object = object;
    g_context.type = type;
    g_context.number = number;
    bool result = ev->Run(self, other);
    g_context.object = saved.object;
    g_context.type = saved.type;
    g_context.number = saved.number;
    return result;
}
}  // namespace

bool Event_PerformObject(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t subtype) {
    if (Event_RoomChangePending()) return false;
    // Receives the object that holds the handler, perhaps an ancestor, which becomes the context's
    // object; type and subtype stay as asked, even when a collision matched through the other
    // object's parent.
    int32_t found = -1;
    CEvent* ev = Event_FindHandler(object, type, subtype, &found);
    if (!ev) return false;
    return RunInContext(ev, self, other, found, type, subtype);
}

bool Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
    if (!self) return false;
    return Event_PerformObject(self, other, self->object_index, type, subtype);
}

void Event_PerformAll(int32_t type, int32_t subtype) {
    if (Event_RoomChangePending()) return;
    CRoom* room = Room_Current();
    if (!room) return;
    InstanceWalk walk;
    // Walks a copy of the active list, as the events may create or destroy instances. Instances
    // created during the walk are not in it, and each one is checked again just before its turn.
    // If an event asks for a room change, Event_Perform turns the rest away.
    InstanceList_Snapshot(&room->active, walk.get());
    for (const InstanceRef& r : walk)
        if (InstanceRef_Active(r) && !r.inst->marked_for_destruction) Event_Perform(r.inst, r.inst, type, subtype);
}

void Event_SetTimeLineLookup(TimeLineMomentLookup lookup) { g_momentLookup = lookup; }

bool Event_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
    if (Event_RoomChangePending() || !g_momentLookup) return false;
    CEvent* ev = nullptr;
    int32_t time = 0;
    if (!g_momentLookup(timeline, moment, &ev, &time) || !ev) return false;
    // The context's number is the time the lookup gave, not the moment argument, and its object is
    // the time line; CEvent::Compile reads them the same way.
    return RunInContext(ev, self, other, timeline, EVENT_TIMELINE, time);
}

// Null is stored as an empty text, which the run skips but still counts in the Library.N names.
void Event_AddLibraryInitCode(const char* text) { g_libraryInit.emplace_back(text ? text : ""); }

bool RunLibraryInitCode() {
    // True means that texts were registered, not that they compiled or ran well.
    if (g_libraryInit.empty()) return false;
    for (size_t i = 0; i < g_libraryInit.size(); ++i) {
        if (g_libraryInit[i].empty()) continue;
        CCode* code = ObjectCode_FromSource(g_libraryInit[i].c_str());
        if (ObjectCode_Compile(code, String_Format("Library.%d", static_cast<int>(i)).c_str())) {
            // A temporary instance serves as both self and other for the library code and is
            // deleted straight after.
            auto* temp = new CInstance(0.0f, 0.0f, 0, 0, false);
            ObjectCode_Run(temp, temp, code);
            delete temp;
        } else {
            ObjectCode_Report(String_Format("COMPILATION ERROR in library initialization code\n%s", ObjectCode_ErrorText()).c_str(), true);
        }
        ObjectCode_Delete(code);
    }
    return true;
}

void FreeLibraryInitCode() {
    g_libraryInit.clear();
    g_libraryInit.shrink_to_fit();
}

// ---- Names ------------------------------------------------------------------------------

const char* Event_GetStepPrefix(int32_t number) {
    if (number == 1) return "Begin";
    if (number == 2) return "End";
    return "";
}

const char* Event_GetKeyName(int32_t key) {
    // Shared by all calls: a name built here lasts until the next call that builds one, so copy it
    // to keep it. The fixed names are not affected.
    static std::string text;
    switch (key) {
        case 0: return "<no key>";
        case 1: return "<any key>";
        case 8: return "<Backspace>";
        case 9: return "<Tab>";
        case 13: return "<Enter>";
        case 16: return "<Shift>";
        case 17: return "<Ctrl>";
        case 18: return "<Alt>";
        case 27: return "<Escape>";
        case 32: return "<Space>";
        case 33: return "<Page Up>";
        case 34: return "<Page Down>";
        case 35: return "<End>";
        case 36: return "<Home>";
        case 37: return "<Left>";
        case 38: return "<Up>";
        case 39: return "<Right>";
        case 40: return "<Down>";
        case 45: return "<Insert>";
        case 46: return "<Delete>";
        case 106: return "Keypad *";
        case 107: return "Keypad +";
        case 109: return "Keypad -";
        case 110: return "Keypad .";
        case 111: return "Keypad /";
        default: break;
    }
    // The key code serves directly as the character: 65 gives A-key. The others count from an
    // offset, so 97 gives Keypad-1 and 116 gives F5.
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) text = String_Format("%c-key", key);
    else if (key >= 96 && key <= 105) text = String_Format("Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123) text = String_Format("F%d", key - 111);
    else return "<unknown>";
    return text.c_str();
}

const char* Event_GetMouseName(int32_t n) {
    static std::string text;
    static const char* const kFixed[] = {"Left Button",   "Right Button",   "Middle Button",   "No Button",
                                         "Left Pressed",  "Right Pressed",  "Middle Pressed",  "Left Released",
                                         "Right Released", "Middle Released", "Mouse Enter",   "Mouse Leave"};
    if (n >= 0 && n <= 11) return kFixed[n];
    switch (n) {
        case 16: return "Joystick 1 Left";
        case 17: return "Joystick 1 Right";
        case 18: return "Joystick 1 Up";
        case 19: return "Joystick 1 Down";
        case 31: return "Joystick 2 Left";
        case 32: return "Joystick 2 Right";
        case 33: return "Joystick 2 Up";
        case 34: return "Joystick 2 Down";
        case 50: return "Glob Left Button";
        case 51: return "Glob Right Button";
        case 52: return "Glob Middle Button";
        case 53: return "Glob Left Pressed";
        case 54: return "Glob Right Pressed";
        case 55: return "Glob Middle Pressed";
        case 56: return "Glob Left Released";
        case 57: return "Glob Right Released";
        case 58: return "Glob Middle Released";
        case 60: return "Mouse Wheel Up";
        case 61: return "Mouse Wheel Down";
        default: break;
    }
    // Buttons are numbered from 1: 21 is button 1 of the first joystick and 43 is button 8 of the
    // second.
    if (n >= 21 && n <= 28) text = String_Format("Joystick 1 Button %d", n - 20);
    else if (n >= 36 && n <= 43) text = String_Format("Joystick 2 Button %d", n - 35);
    else return "<unknown>";
    return text.c_str();
}

const char* Event_GetOtherName(int32_t n) {
    static std::string text;
    static const char* const kFixed[] = {"Outside Room", "Intersect Boundary", "Game Start",    "Game End",
                                         "Room Start",   "Room End",           "No More Lives", "Animation End",
                                         "End Of Path",  "No More Health"};
    if (n >= 0 && n <= 9) return kFixed[n];
    if (n == 30) return "Close Button";
    // These ranges count from 0, so 10 is User Defined 0 and 47 is Outside View 7.
    if (n >= 10 && n <= 25) text = String_Format("User Defined %d", n - 10);
    else if (n >= 40 && n <= 47) text = String_Format("Outside View %d", n - 40);
    else if (n >= 50 && n <= 57) text = String_Format("Boundary View %d", n - 50);
    else return "<unknown>";
    return text.c_str();
}

const char* Event_GetWebName(int32_t n) {
    if (n == 60) return "Image Loaded";
    if (n == 61) return "Sound Loaded";
    return "<unknown>";
}

const char* Event_GetName(int32_t type, int32_t number) {
    // A buffer apart from those of the key, mouse and other names, so their results can be copied
    // in. Two built names in one expression would both show the last text.
    static std::string text;
    switch (type) {
        case EVENT_CREATE: return "Create";
        case EVENT_DESTROY: return "Destroy";
        case EVENT_ALARM: text = String_Format("Alarm %d", number); break;
        // Joined without a space: numbers 0, 1 and 2 give Step, BeginStep and EndStep.
        case EVENT_STEP: text = std::string(Event_GetStepPrefix(number)) + "Step"; break;
        case EVENT_COLLISION: text = Object_GetName(number); break;
        case EVENT_KEYBOARD: text = Event_GetKeyName(number); break;
        case EVENT_MOUSE: text = Event_GetMouseName(number); break;
        // Numbers from 60 on are the web events; lower ones have their names in
        // Event_GetOtherName.
        case EVENT_OTHER: text = number >= 60 ? Event_GetWebName(number) : Event_GetOtherName(number); break;
        case EVENT_DRAW: return "Draw";
        case EVENT_KEYPRESS: text = std::string("press ") + Event_GetKeyName(number); break;
        case EVENT_KEYRELEASE: text = std::string("release ") + Event_GetKeyName(number); break;
        default: return "<Unknown Event>";
    }
    return text.c_str();
}

// Has a buffer separate from Event_GetName, so a long and a short name can be in use together.
const char* Event_GetLongName(int32_t type, int32_t number) {
    static std::string text;
    switch (type) {
        case EVENT_CREATE: return "Create Event";
        case EVENT_DESTROY: return "Destroy Event";
        case EVENT_ALARM: text = String_Format("Alarm Event for alarm %d", number); break;
        case EVENT_STEP: text = String_Format(" Step Event%d", number); break;
        case EVENT_COLLISION: text = String_Format(" Step Event%s", Object_GetName(number)); break;
        case EVENT_KEYBOARD: text = std::string("Keyboard Event for ") + Event_GetKeyName(number) + " Key"; break;
        case EVENT_MOUSE: text = std::string("Mouse Event for ") + Event_GetMouseName(number); break;
        case EVENT_OTHER:
            if (number < 60) text = std::string("Other Event: ") + Event_GetOtherName(number);
            else text = String_Format("Web Event: %s", Event_GetWebName(number));
            break;
        case EVENT_DRAW: return "Draw Event";
        case EVENT_KEYPRESS: text = std::string("Key Press Event for ") + Event_GetKeyName(number) + " Key"; break;
        case EVENT_KEYRELEASE: text = std::string("Key Release Event for ") + Event_GetKeyName(number) + " Key"; break;
        default: return "<Unknown Event>";
    }
    return text.c_str();
}
