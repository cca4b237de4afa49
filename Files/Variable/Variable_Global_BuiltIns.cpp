// The global built-in variables: the state of the game as a whole (argument registers, the
// current room with its backgrounds and views, score, lives and health, input, captions, the
// clock, the event context and the last error). Getters and setters ignore the instance.
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/UTF8.h"
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/DataFile/GameFile.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Services.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_GameState.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Main.h"

namespace {
// Filled by Variable_BuiltIn_InitWorkingDirectory and kept until Variable_ResetWorkingDirectory;
// reading working_directory never computes it.
std::string g_workingDirectory;

// Stores a real and answers true, so that a getter can be a single return.
bool Put(ScriptValue* out, double d) {
    ScriptValue_SetReal(out, d);
    return true;
}
// A null text is stored as the empty string, so callers may pass on a pointer that can be null.
bool PutText(ScriptValue* out, const char* text) {
    ScriptValue_SetString(out, text ? text : "");
    return true;
}
// Converts the double directly, without the step through single precision that the routine of the
// same name in Variable_Game.cpp takes.
int32_t ToInt(const ScriptValue* v) { return Real_ToInt(v->val); }
// The comparison is made on an integer, so 1 and above give 1, while 0 and negative numbers give
// 0.
uint8_t ToBool(const ScriptValue* v) { return ToInt(v) > 0.5 ? 1 : 0; }
// Returns a copy of the text. A number is not formatted: it gives the empty string, so assigning 5
// to a text variable such as caption_score empties it.
std::string ToText(const ScriptValue* v) { return ScriptValue_IsString(v) && v->str ? v->str : ""; }
// A negative index, or one at kRoomLayers or above, falls back to element 0, so a script's bad
// index still reads and writes a real record.
int32_t Element(int32_t index) { return (index >= 0 && index < kRoomLayers) ? index : 0; }
// Gives pointers to the state kept elsewhere, which is why the uses below dereference a member of
// it.
const GameStateRefs& G() { return GameState(); }

// ---- Arguments and mode
bool GV_ArgumentRelative(CInstance*, int32_t, ScriptValue* out) { return Put(out, g_ArgumentRelative ? 1 : 0); }
bool GV_DebugMode(CInstance*, int32_t, ScriptValue* out) { return Put(out, g_GameFile.debugMode); }

// ---- Room and game
bool GV_RoomFirst(CInstance*, int32_t, ScriptValue* out) { return Put(out, Room_GetFirst()); }
bool GV_RoomLast(CInstance*, int32_t, ScriptValue* out) { return Put(out, Room_GetLast()); }
bool GV_TransitionKind(CInstance*, int32_t, ScriptValue* out) { return Put(out, *G().transition_kind); }
bool SV_TransitionKind(CInstance*, int32_t, ScriptValue* v) {
    *G().transition_kind = ToInt(v);
    g_pConsole->Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    *G().transition_kind = 0;
    return true;
}
bool GV_TransitionSteps(CInstance*, int32_t, ScriptValue* out) { return Put(out, GR_Transition_Get_Steps()); }
bool SV_TransitionSteps(CInstance*, int32_t, ScriptValue* v) {
    GR_Transition_Set_Steps(ToInt(v));
    return true;
}
bool GV_Score(CInstance*, int32_t, ScriptValue* out) { return Put(out, *G().score); }
// The score is kept as an integer, so a fraction written by a script is lost.
bool SV_Score(CInstance*, int32_t, ScriptValue* v) {
    *G().score = ToInt(v);
    return true;
}
bool GV_Lives(CInstance*, int32_t, ScriptValue* out) { return Put(out, *G().lives); }
// Stores the new count first and raises the event afterwards, so that handlers see the new value.
bool SV_Lives(CInstance*, int32_t, ScriptValue* v) {
    double old = *G().lives;
    *G().lives = ToInt(v);
    // Fires only on the step from above 0 to 0 or below: 3 to 0 fires, while 0 to -1 or a repeated
    // 0 does not.
    if (old > 0 && *G().lives <= 0) Event_PerformAll(EVENT_OTHER, 6);
    return true;
}
bool GV_Health(CInstance*, int32_t, ScriptValue* out) { return Put(out, *G().health); }
// Follows the pattern of lives, but keeps the fraction: going from 1 to 0.5 raises nothing, and
// going on to 0 does.
bool SV_Health(CInstance*, int32_t, ScriptValue* v) {
    double old = *G().health;
    *G().health = v->val;
    if (old > 0 && *G().health <= 0) Event_PerformAll(EVENT_OTHER, 9);
    return true;
}
bool GV_GameId(CInstance*, int32_t, ScriptValue* out) { return Put(out, g_GameFile.gameId); }
bool GV_GameGuid(CInstance*, int32_t, ScriptValue* out) { return PutText(out, ""); }
bool GV_WorkingDirectory(CInstance*, int32_t, ScriptValue* out) { return PutText(out, g_workingDirectory.c_str()); }
bool GV_TempDirectory(CInstance*, int32_t, ScriptValue* out) { return PutText(out, File_GetTempDirectoryPath()); }
// Cuts the executable's path at its last separator of either kind: C:\Games\run.exe gives
// C:\Games. A null path, or one without a separator, gives the empty text.
bool GV_ProgramDirectory(CInstance*, int32_t, ScriptValue* out) {
    std::string path = GetExecutablePath() ? GetExecutablePath() : "";
    size_t cut = path.find_last_of("\\/");
    path = cut == std::string::npos ? std::string() : path.substr(0, cut);
    // A doubled separator leaves one behind after the cut: /opt//run gives /opt/ and then /opt.
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return PutText(out, path.c_str());
}
bool GV_InstanceCount(CInstance*, int32_t, ScriptValue* out) { return Put(out, Instance_Count()); }
// The script's index goes on as it is; nothing here limits it to the range of instance_count.
bool GV_InstanceId(CInstance*, int32_t index, ScriptValue* out) { return Put(out, Instance_IdAt(index)); }

// Reads of the current room give 0 (or the empty text) without one; writes store nothing.
#define ROOM_GET(name, expr)                                     \
    bool name(CInstance*, int32_t, ScriptValue* out) {           \
        CRoom* r = Room_Current();                               \
        return Put(out, r ? static_cast<double>(expr) : 0.0);    \
    }
// The expressions refer to r, the local that ROOM_GET declares, so a new row must use that name.
// They are evaluated only when there is a room.
ROOM_GET(GV_RoomWidth, r->width)
ROOM_GET(GV_RoomHeight, r->height)
ROOM_GET(GV_RoomSpeed, r->speed)
ROOM_GET(GV_RoomPersistent, r->persistent)
ROOM_GET(GV_BackgroundColor, r->colour)
ROOM_GET(GV_BackgroundShowColor, r->show_colour)
ROOM_GET(GV_ViewEnabled, r->views_enabled)

bool GV_RoomCaption(CInstance*, int32_t, ScriptValue* out) {
    CRoom* r = Room_Current();
    return PutText(out, r ? r->caption : "");
}
// Answers false without a room. The pointer given to SetCaption belongs to a local string and is
// good only until this routine returns.
bool SV_RoomCaption(CInstance*, int32_t, ScriptValue* v) {
    CRoom* r = Room_Current();
    if (!r) return false;
    std::string text = ToText(v);
    r->SetCaption(text.c_str());
    return true;
}
// The test is made on the converted integer. A speed of 0 or less is reported, answers false and
// leaves the room's present speed in place.
bool SV_RoomSpeed(CInstance*, int32_t, ScriptValue* v) {
    CRoom* r = Room_Current();
    if (!r) return false;
    int32_t speed = ToInt(v);
    if (speed <= 0) {
        Code_Error_ReportRuntime("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    r->speed = speed;
    return true;
}
// Stored as 0 or 1 through ToBool, so a negative number switches it off. The two other room flags
// below do the same.
bool SV_RoomPersistent(CInstance*, int32_t, ScriptValue* v) {
    CRoom* r = Room_Current();
    if (!r) return false;
    r->persistent = ToBool(v);
    return true;
}
// The integer is stored as given, with no check of its range.
bool SV_BackgroundColor(CInstance*, int32_t, ScriptValue* v) {
    CRoom* r = Room_Current();
    if (!r) return false;
    r->colour = ToInt(v);
    return true;
}
bool SV_BackgroundShowColor(CInstance*, int32_t, ScriptValue* v) {
    CRoom* r = Room_Current();
    if (!r) return false;
    r->show_colour = ToBool(v);
    return true;
}
bool SV_ViewEnabled(CInstance*, int32_t, ScriptValue* v) {
    CRoom* r = Room_Current();
    if (!r) return false;
    r->views_enabled = ToBool(v);
    return true;
}

// ---- Backgrounds and views: element i of the current room's eight records
enum class Conv { kBool, kInt, kFloat };
// Declared without a general body: a record type needs its own specialisation, as the two below,
// that says where the current room keeps it.
template <typename Rec>
Rec* Record(int32_t index);
// Null when there is no room; GetField, SetField and GetBackgroundSize test for that before
// touching the record.
template <>
RoomBackground* Record<RoomBackground>(int32_t index) {
    CRoom* r = Room_Current();
    return r ? r->GetBackground(Element(index)) : nullptr;
}
template <>
RoomView* Record<RoomView>(int32_t index) {
    CRoom* r = Room_Current();
    return r ? r->GetView(Element(index)) : nullptr;
}
// The field is a template argument, so each field gets its own plain function that fits
// BuiltinGetter, with no lookup by name at run time. T has to be the field's exact type. Without a
// room the value is 0.
template <typename Rec, typename T, T Rec::*F>
bool GetField(CInstance*, int32_t index, ScriptValue* out) {
    Rec* rec = Record<Rec>(index);
    return Put(out, rec ? static_cast<double>(rec->*F) : 0.0);
}
// The conversion is fixed with the field, so each instance of the template runs one branch of the
// switch. Without a room it answers false and stores nothing.
template <typename Rec, typename T, T Rec::*F, Conv C>
bool SetField(CInstance*, int32_t index, ScriptValue* v) {
    Rec* rec = Record<Rec>(index);
    if (!rec) return false;
    switch (C) {
        case Conv::kBool: rec->*F = static_cast<T>(ToBool(v)); break;
        case Conv::kInt: rec->*F = static_cast<T>(ToInt(v)); break;
        // Goes through single precision before T, so 0.1 written to background_x reads back as
        // about 0.1000000015.
        case Conv::kFloat: rec->*F = static_cast<T>(static_cast<float>(v->val)); break;
    }
    return true;
}
// The size comes from the background resource that the record's index names, not from the record;
// scaling plays no part in it.
template <bool Width>
bool GetBackgroundSize(CInstance*, int32_t index, ScriptValue* out) {
    RoomBackground* rec = Record<RoomBackground>(index);
    // The index comes from a field that scripts can set to any number, so existence is tested
    // before the resource is fetched. No room, or no such background, ends in a size of 0.
    const CBackground* b = rec && Background_Exists(rec->index) ? Background_Get(rec->index) : nullptr;
    if (!b) return Put(out, 0);
    return Put(out, Width ? b->GetWidth() : b->GetHeight());
}
bool GV_ViewCurrent(CInstance*, int32_t, ScriptValue* out) { return Put(out, *G().view_current); }

// ---- Input (mouse device 0)
// The pointer the step latched, taken into the room through the views as the mouse events see it.
bool GV_MouseX(CInstance*, int32_t, ScriptValue* out) { return Put(out, double(GR_Mouse_Room_X(0))); }
bool GV_MouseY(CInstance*, int32_t, ScriptValue* out) { return Put(out, double(GR_Mouse_Room_Y(0))); }
bool GV_MouseButton(CInstance*, int32_t, ScriptValue* out) { return Put(out, IO_GetMouseButton(0)); }
// The value comes first and the device, here 0, second; the setter of the last button takes them
// the same way.
bool SV_MouseButton(CInstance*, int32_t, ScriptValue* v) {
    IO_SetMouseButton(ToInt(v), 0);
    return true;
}
bool GV_MouseLastButton(CInstance*, int32_t, ScriptValue* out) { return Put(out, IO_GetMouseLastButton(0)); }
bool SV_MouseLastButton(CInstance*, int32_t, ScriptValue* v) {
    IO_SetMouseLastButton(ToInt(v), 0);
    return true;
}
bool GV_KeyboardKey(CInstance*, int32_t, ScriptValue* out) { return Put(out, IO_GetKeyboardKey()); }
bool SV_KeyboardKey(CInstance*, int32_t, ScriptValue* v) {
    IO_SetKeyboardKey(ToInt(v));
    return true;
}
bool GV_KeyboardLastKey(CInstance*, int32_t, ScriptValue* out) { return Put(out, IO_GetKeyboardLastKey()); }
bool SV_KeyboardLastKey(CInstance*, int32_t, ScriptValue* v) {
    IO_SetKeyboardLastKey(ToInt(v));
    return true;
}
// Turns the stored 16-bit character into text. Character 0, meaning none, gives the empty text
// rather than a text holding a zero byte.
bool GV_KeyboardLastChar(CInstance*, int32_t, ScriptValue* out) {
    // A 16-bit character takes at most 3 bytes in UTF-8, so 8 leaves ample room for it and the
    // closing zero.
    char buf[8] = {};
    char* cursor = buf;
    uint16_t ch = IO_GetKeyboardLastChar();
    // The cursor is passed by address so that it can be moved past the bytes written; the closing
    // zero then goes where it stands. 0xE9 takes two bytes and the zero follows as the third.
    if (ch) UTF8_WriteChar(&cursor, ch);
    *cursor = 0;
    return PutText(out, buf);
}
// An empty text, and a number, which ToText turns into one, leave the stored character as it was.
bool SV_KeyboardLastChar(CInstance*, int32_t, ScriptValue* v) {
    std::string text = ToText(v);
    if (!text.empty()) IO_SetKeyboardLastChar(text[0]);
    return true;
}
bool GV_KeyboardString(CInstance*, int32_t, ScriptValue* out) { return PutText(out, IO_GetKeyboardString()); }
// Replaces the whole string. Assigning the empty text, or a number, clears it.
bool SV_KeyboardString(CInstance*, int32_t, ScriptValue* v) {
    std::string text = ToText(v);
    IO_SetKeyboardString(text.c_str());
    return true;
}

// ---- Captions and cursor
bool GV_CursorSprite(CInstance*, int32_t, ScriptValue* out) { return Put(out, *G().cursor_sprite); }
// Stored without asking whether such a sprite exists.
bool SV_CursorSprite(CInstance*, int32_t, ScriptValue* v) {
    *G().cursor_sprite = ToInt(v);
    return true;
}
// F picks a pointer held in GameStateRefs, so there are two steps: the member access gives the
// pointer and the outer star gives the value. The four templates here work this way and save a
// pair of functions for each variable.
template <int32_t* GameStateRefs::*F>
bool GetShow(CInstance*, int32_t, ScriptValue* out) {
    return Put(out, *(G().*F));
}
// Stores 0 or 1 whatever number is written, so reading the flag back may not give the number
// assigned: 5 reads back as 1.
template <int32_t* GameStateRefs::*F>
bool SetShow(CInstance*, int32_t, ScriptValue* v) {
    *(G().*F) = ToBool(v);
    return true;
}
// The pointer into the caption is used only during the call to PutText.
template <std::string* GameStateRefs::*F>
bool GetCaption(CInstance*, int32_t, ScriptValue* out) {
    return PutText(out, (G().*F)->c_str());
}
// Assigns to the string in place, so the game state owns its own copy of the text.
template <std::string* GameStateRefs::*F>
bool SetCaption(CInstance*, int32_t, ScriptValue* v) {
    *(G().*F) = ToText(v);
    return true;
}

// ---- Clock (UTC)
bool GV_Fps(CInstance*, int32_t, ScriptValue* out) { return Put(out, fps); }
// Whole milliseconds: 1999 microseconds count as 1. The cast to a 64-bit integer drops any
// fraction before the value becomes a real.
bool GV_CurrentTime(CInstance*, int32_t, ScriptValue* out) {
    return Put(out, static_cast<double>(static_cast<int64_t>(Timing_GetMicroseconds() / 1000)));
}
enum class Clock { kYear, kMonth, kWeekday, kHour, kMinute, kSecond };
// Each read asks for the time anew. A script that reads the hour and then the minute may therefore
// get them from either side of a change, such as 10 from 10:59 and 0 from 11:00.
template <Clock C>
bool GetClock(CInstance*, int32_t, ScriptValue* out) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    // Fills the local structure, where plain gmtime would return storage shared by all its
    // callers.
    gmtime_r(&now, &t);
    switch (C) {
        // The library counts years from 1900, so a stored 124 stands for 2024.
        case Clock::kYear: return Put(out, t.tm_year + 1900);
        case Clock::kMonth: return Put(out, t.tm_mon);
        case Clock::kWeekday: return Put(out, t.tm_wday);
        case Clock::kHour: return Put(out, t.tm_hour);
        case Clock::kMinute: return Put(out, t.tm_min);
        case Clock::kSecond: return Put(out, t.tm_sec);
    }
    return Put(out, 0);
}

// ---- Event context and errors
enum class Ctx { kType, kNumber, kObject, kAction };
// Fetches all four parts of the event context and returns the one named by C. They start at 0, so
// a part that the call does not fill in reads as 0.
template <Ctx C>
bool GetContext(CInstance*, int32_t, ScriptValue* out) {
    int32_t object = 0, type = 0, number = 0, action = 0;
    Event_GetContext(&object, &type, &number, &action);
    switch (C) {
        case Ctx::kType: return Put(out, type);
        case Ctx::kNumber: return Put(out, number);
        case Ctx::kObject: return Put(out, object);
        case Ctx::kAction: return Put(out, action);
    }
    return Put(out, 0);
}
bool GV_Zero(CInstance*, int32_t, ScriptValue* out) { return Put(out, 0); }
bool GV_ErrorOccurred(CInstance*, int32_t, ScriptValue* out) { return Put(out, Code_Error_Occurred() ? 1 : 0); }
// Compares the real itself instead of using ToBool, so the limit is exactly 0.5: 0.5 sets the flag
// and 0.49 clears it.
bool SV_ErrorOccurred(CInstance*, int32_t, ScriptValue* v) {
    Code_Error_SetOccurred(v->val >= 0.5);
    return true;
}
bool GV_ErrorLast(CInstance*, int32_t, ScriptValue* out) { return PutText(out, Code_Error_Last()); }
// The text is replaced as a whole; a number stores the empty text. The error flag is not touched
// here and has its own setter.
bool SV_ErrorLast(CInstance*, int32_t, ScriptValue* v) {
    std::string text = ToText(v);
    Code_Error_SetLast(text.c_str());
    return true;
}

// ---- System
bool GV_OsType(CInstance*, int32_t, ScriptValue* out) { return Put(out, 0); }
bool GV_MinusOne(CInstance*, int32_t, ScriptValue* out) { return Put(out, -1); }
// A browser would report its page's size; here it is the game's screen.
bool GV_BrowserWidth(CInstance*, int32_t, ScriptValue* out) { return Put(out, GR_Get_Screen_Width()); }
bool GV_BrowserHeight(CInstance*, int32_t, ScriptValue* out) { return Put(out, GR_Get_Screen_Height()); }

// One row of the registration tables, passed member by member to Variable_BuiltIn_Add. A variable
// without a setter has null there.
struct Entry {
    const char* name;
    BuiltinGetter get;
    BuiltinSetter set;
    uint8_t canSet;
};

using BG = RoomBackground;
using VW = RoomView;
// Names the field once and builds both template instances from it, so getter and setter cannot
// refer to different fields. T must match the declaration in RoomBackground, or the row does not
// compile.
#define BG_ROW(name, T, field, conv) {name, GetField<BG, T, &BG::field>, SetField<BG, T, &BG::field, conv>, 1}
// The same for views. Apart from the visible flag and the angle these fields are integers, so a
// script that moves a view by fractions loses them at each write.
#define VW_ROW(name, T, field, conv) {name, GetField<VW, T, &VW::field>, SetField<VW, T, &VW::field, conv>, 1}
// Two tables are needed because the sixteen numbered arguments are registered between them, with
// names made in a loop.
const Entry kBeforeArguments[] = {
    {"argument_relative", GV_ArgumentRelative, nullptr, 0},
    {"argument", GV_Argument, SV_Argument, 1},
};
// Rows are registered from top to bottom, so a row's place decides when it is added; moving or
// inserting one shifts those after it.
const Entry kAfterArguments[] = {
    {"argument_count", GV_ArgumentCount, nullptr, 1},
    {"debug_mode", GV_DebugMode, nullptr, 1},
    {"room", GV_Room, SV_Room, 1},
    {"room_first", GV_RoomFirst, nullptr, 0},
    {"room_last", GV_RoomLast, nullptr, 0},
    {"transition_kind", GV_TransitionKind, SV_TransitionKind, 1},
    {"transition_steps", GV_TransitionSteps, SV_TransitionSteps, 1},
    {"score", GV_Score, SV_Score, 1},
    {"lives", GV_Lives, SV_Lives, 1},
    {"health", GV_Health, SV_Health, 1},
    {"game_id", GV_GameId, nullptr, 0},
    {"game_guid", GV_GameGuid, nullptr, 0},
    {"working_directory", GV_WorkingDirectory, nullptr, 0},
    {"temp_directory", GV_TempDirectory, nullptr, 0},
    {"program_directory", GV_ProgramDirectory, nullptr, 0},
    {"instance_count", GV_InstanceCount, nullptr, 0},
    {"instance_id", GV_InstanceId, nullptr, 0},
    {"room_width", GV_RoomWidth, nullptr, 0},
    {"room_height", GV_RoomHeight, nullptr, 0},
    {"room_caption", GV_RoomCaption, SV_RoomCaption, 1},
    {"room_speed", GV_RoomSpeed, SV_RoomSpeed, 1},
    {"room_persistent", GV_RoomPersistent, SV_RoomPersistent, 1},
    {"background_color", GV_BackgroundColor, SV_BackgroundColor, 1},
    {"background_showcolor", GV_BackgroundShowColor, SV_BackgroundShowColor, 1},
    BG_ROW("background_visible", uint8_t, visible, Conv::kBool),
    BG_ROW("background_foreground", uint8_t, foreground, Conv::kBool),
    BG_ROW("background_index", int32_t, index, Conv::kInt),
    BG_ROW("background_x", float, x, Conv::kFloat),
    BG_ROW("background_y", float, y, Conv::kFloat),
    {"background_width", GetBackgroundSize<true>, nullptr, 0},
    {"background_height", GetBackgroundSize<false>, nullptr, 0},
    BG_ROW("background_htiled", uint8_t, htiled, Conv::kBool),
    BG_ROW("background_vtiled", uint8_t, vtiled, Conv::kBool),
    BG_ROW("background_xscale", float, xscale, Conv::kFloat),
    BG_ROW("background_yscale", float, yscale, Conv::kFloat),
    BG_ROW("background_hspeed", float, hspeed, Conv::kFloat),
    BG_ROW("background_vspeed", float, vspeed, Conv::kFloat),
    BG_ROW("background_blend", int32_t, blend, Conv::kInt),
    BG_ROW("background_alpha", float, alpha, Conv::kFloat),
    {"view_enabled", GV_ViewEnabled, SV_ViewEnabled, 1},
    {"view_current", GV_ViewCurrent, nullptr, 0},
    VW_ROW("view_visible", uint8_t, visible, Conv::kBool),
    VW_ROW("view_xview", int32_t, xview, Conv::kInt),
    VW_ROW("view_yview", int32_t, yview, Conv::kInt),
    VW_ROW("view_wview", int32_t, wview, Conv::kInt),
    VW_ROW("view_hview", int32_t, hview, Conv::kInt),
    VW_ROW("view_xport", int32_t, xport, Conv::kInt),
    VW_ROW("view_yport", int32_t, yport, Conv::kInt),
    VW_ROW("view_wport", int32_t, wport, Conv::kInt),
    VW_ROW("view_hport", int32_t, hport, Conv::kInt),
    VW_ROW("view_angle", float, angle, Conv::kFloat),
    VW_ROW("view_hborder", int32_t, hborder, Conv::kInt),
    VW_ROW("view_vborder", int32_t, vborder, Conv::kInt),
    VW_ROW("view_hspeed", int32_t, hspeed, Conv::kInt),
    VW_ROW("view_vspeed", int32_t, vspeed, Conv::kInt),
    VW_ROW("view_object", int32_t, object, Conv::kInt),
    VW_ROW("view_surface_id", int32_t, surface_id, Conv::kInt),
    {"mouse_x", GV_MouseX, nullptr, 0},
    {"mouse_y", GV_MouseY, nullptr, 0},
    {"mouse_button", GV_MouseButton, SV_MouseButton, 1},
    {"mouse_lastbutton", GV_MouseLastButton, SV_MouseLastButton, 1},
    {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey, 1},
    {"keyboard_lastkey", GV_KeyboardLastKey, SV_KeyboardLastKey, 1},
    {"keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar, 1},
    {"keyboard_string", GV_KeyboardString, SV_KeyboardString, 1},
    {"cursor_sprite", GV_CursorSprite, SV_CursorSprite, 1},
    {"show_score", GetShow<&GameStateRefs::show_score>, SetShow<&GameStateRefs::show_score>, 1},
    {"show_lives", GetShow<&GameStateRefs::show_lives>, SetShow<&GameStateRefs::show_lives>, 1},
    {"show_health", GetShow<&GameStateRefs::show_health>, SetShow<&GameStateRefs::show_health>, 1},
    {"caption_score", GetCaption<&GameStateRefs::caption_score>, SetCaption<&GameStateRefs::caption_score>, 1},
    {"caption_lives", GetCaption<&GameStateRefs::caption_lives>, SetCaption<&GameStateRefs::caption_lives>, 1},
    {"caption_health", GetCaption<&GameStateRefs::caption_health>, SetCaption<&GameStateRefs::caption_health>, 1},
    {"fps", GV_Fps, nullptr, 0},
    {"current_time", GV_CurrentTime, nullptr, 0},
    {"current_year", GetClock<Clock::kYear>, nullptr, 0},
    {"current_month", GetClock<Clock::kMonth>, nullptr, 0},
    {"current_day", GetClock<Clock::kWeekday>, nullptr, 0},
    {"current_weekday", GetClock<Clock::kWeekday>, nullptr, 0},
    {"current_hour", GetClock<Clock::kHour>, nullptr, 0},
    {"current_minute", GetClock<Clock::kMinute>, nullptr, 0},
    {"current_second", GetClock<Clock::kSecond>, nullptr, 0},
    {"event_type", GetContext<Ctx::kType>, nullptr, 0},
    {"event_number", GetContext<Ctx::kNumber>, nullptr, 0},
    {"event_object", GetContext<Ctx::kObject>, nullptr, 0},
    {"event_action", GetContext<Ctx::kAction>, nullptr, 0},
    {"secure_mode", GV_Zero, nullptr, 0},
    {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred, 1},
    {"error_last", GV_ErrorLast, SV_ErrorLast, 1},
    {"os_type", GV_OsType, nullptr, 0},
    {"os_device", GV_MinusOne, nullptr, 0},
    {"os_version", GV_MinusOne, nullptr, 0},
    {"os_browser", GV_MinusOne, nullptr, 0},
    {"browser_width", GV_BrowserWidth, nullptr, 0},
    {"browser_height", GV_BrowserHeight, nullptr, 0},
};
// Counts 2 rows before, 16 numbered arguments and 94 rows after. Adding or removing a row stops
// the build until the total is changed with it, and the 16 must agree with the loop below.
static_assert(sizeof kBeforeArguments / sizeof(Entry) + 16 + sizeof kAfterArguments / sizeof(Entry) == 112);
}  // namespace

// Adds the variables in a fixed order: argument_relative, argument, argument0 to argument15, then
// the second table from argument_count on.
void Variable_GlobalBuiltIn_Register() {
    for (const Entry& e : kBeforeArguments) Variable_BuiltIn_Add(e.name, e.get, e.set, e.canSet);
    for (int i = 0; i < 16; ++i) {
        // Makes argument0 to argument15. This string lives for one pass of the loop, unlike the
        // names in the tables, which are literals and last as long as the program.
        std::string name = "argument" + std::to_string(i);
        Variable_BuiltIn_Add(name.c_str(), kArgumentGetters[i], kArgumentSetters[i], 1);
    }
    for (const Entry& e : kAfterArguments) Variable_BuiltIn_Add(e.name, e.get, e.set, e.canSet);
}

// Takes the folder of the game file as the working directory. It does nothing when a directory is
// already set or no file name is known, so a later call cannot replace the first result without a
// reset.
void Variable_BuiltIn_InitWorkingDirectory() {
    if (!g_workingDirectory.empty() || !game_file_name) return;
    std::string path = game_file_name;
    // The backslash is tried only when the path has no forward slash: data/game.dat gives data,
    // and C:\games\a.dat gives C:\games.
    size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    // A bare file name gives the empty text. That also counts as not set, so the next call works
    // it out again.
    g_workingDirectory = cut == std::string::npos ? std::string() : path.substr(0, cut);
    std::string row(73, '#');
    g_pConsole->Output("%s\n####!!!!$$$$$$ pwd - %s\n%s\n", row.c_str(), g_workingDirectory.c_str(), row.c_str());
}
// Lets the next Variable_BuiltIn_InitWorkingDirectory take the folder of whatever game_file_name
// holds by then; until that call working_directory reads as empty.
void Variable_ResetWorkingDirectory() { g_workingDirectory.clear(); }
