// The miscellaneous family: the event built-ins, the external calls, running script text at
// run time, variables by name, the program priority, the window title and handle, and the
// clipboard.
#include <cstdio>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM.h"
#include "Files/Function/Function_Date.h"
#include "Files/Function/Function_External.h"
#include "Files/Function/Function_File.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"
#include "Port/System/System.h"
#include "Port/Window/Window.h"

namespace {
void F_EventInherited(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue*) {
    ScriptValue_SetReal(result, 0.0);
    CObject* current = Object_Lookup(Event_Context().object);
    if (!current || !Object_Exists(current->parent_index)) return;
    Event_PerformObject(self, other, current->parent_index, Event_Context().type, Event_Context().number);
}

// Only the event types game code can name (create .. key release); any other type would reach
// past the objects' event tables.
bool IsEventType(int32_t type) { return type >= 0 && type <= EVENT_KEYRELEASE; }

void F_EventPerform(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    const int32_t type = Real_ToInt(args[0].val);
    if (IsEventType(type)) Event_Perform(self, other, type, Real_ToInt(args[1].val));
}

void F_EventPerformObject(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    const int32_t type = Real_ToInt(args[1].val);
    if (IsEventType(type)) Event_PerformObject(self, other, Real_ToInt(args[0].val), type, Real_ToInt(args[2].val));
}

void F_EventUser(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    // User event n is subtype 10 + n; a number near the top of the range wraps (and then names
    // no event) rather than overflowing.
    Event_Perform(self, other, EVENT_OTHER, Int_WrapAdd(Real_ToInt(args[0].val), 10));
}

void F_ShowDebugMessage(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    if (ScriptValue_IsString(&args[0])) {
        g_pConsole->Output("%s\n", ScriptValue_Text(&args[0]));
    } else {
        // A real prints the way the player writes reals everywhere else.
        char text[64];
        VM_FormatReal(text, sizeof text, args[0].val);
        g_pConsole->Output("%s\n", text);
    }
}

// ---- Running script text -----------------------------------------------------------------
uint32_t g_executeCounter = 0;
uint32_t g_executeFileCounter = 0;
// Texts that run texts nest on the machine stack (compiler and executor frames each time), so
// they stop at the bytecode VM's nesting bound on both executors.
int32_t g_executeNesting = 0;

// Compiles source as a program named prefix.counter and runs it for self and other with
// arguments 1 .. argc - 1 in the argument registers; a compile failure is reported as failure
// followed by the compiler's text.
void ExecuteText(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args,
                 const char* source, const char* prefix, uint32_t* counter, const char* failure) {
    if (g_executeNesting >= kVMMaxNesting) {
        Code_Error_ReportRuntime("Execution Error - Code nested too deeply", false);
        return;
    }
    // prefix.counter, spelled out by hand: a format call costs more than this whole name.
    char name[32];
    size_t n = 0;
    while (prefix[n] && n < 16) {
        name[n] = prefix[n];
        ++n;
    }
    name[n++] = '.';
    char digits[10];
    int d = 0;
    for (uint32_t v = *counter; d == 0 || v; v /= 10) digits[d++] = static_cast<char>('0' + v % 10);
    while (d) name[n++] = digits[--d];
    name[n] = 0;
    ++*counter;
    ++g_executeNesting;
    CCode code(source, false);
    Code_Error_ClearPending();
    if (code.Compile(name)) {
        Code_ExecuteWithArguments(self, other, &code, argc - 1, args + 1, result, true);
    } else {
        Code_Error_Report((std::string(failure) + Code_Error_PendingText()).c_str(), false);
        Code_Error_ClearPending();
    }
    --g_executeNesting;
}

int ClampArgumentCount(int argc) { return argc > kMaxArguments ? kMaxArguments : argc; }

void F_ExecuteString(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    if (argc <= 0 || !ScriptValue_IsString(&args[0])) return;
    ExecuteText(result, self, other, ClampArgumentCount(argc), args, ScriptValue_Text(&args[0]), "Execute",
                &g_executeCounter, "COMPILATION ERROR in string to be executed\n");
}

// The file's lines, each ended by one "\n" (a CR before the line feed goes, as in a text-mode
// read); the text grows as far as the file does.
std::string ReadSourceLines(const uint8_t* bytes, int32_t size) {
    std::string text;
    text.reserve(static_cast<size_t>(size) + 1);
    int32_t start = 0;
    while (start < size) {
        int32_t end = start;
        while (end < size && bytes[end] != '\n') ++end;
        int32_t stop = end;
        if (end < size && stop > start && bytes[stop - 1] == '\r') --stop;
        text.append(reinterpret_cast<const char*>(bytes + start), static_cast<size_t>(stop - start));
        text.push_back('\n');
        start = end + 1;
    }
    return text;
}

// The file is read the way game code reads files: the save area first, then the game's folder.
void F_ExecuteFile(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    if (argc <= 0 || !ScriptValue_IsString(&args[0])) return;
    const std::string path = File_ReadablePath(ScriptValue_Text(&args[0]));
    int32_t size = 0;
    uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), &size);
    if (!bytes) {
        Code_Error_ReportRuntime("Trying to execute non-existing file.", false);
        return;
    }
    const std::string source = ReadSourceLines(bytes, size);
    MEM_FREE(bytes);
    ExecuteText(result, self, other, ClampArgumentCount(argc), args, source.c_str(), "ExecuteFile",
                &g_executeFileCounter, "COMPILATION ERROR in file to be executed\n");
}

// ---- Variables by name ---------------------------------------------------------------------
constexpr int32_t kArrayDimension = 32000;

// The variable id of a name argument; false for an argument that is not a string, or a new
// name the memory ceiling refused (reported, and the running code abandoned).
bool NameId(const ScriptValue& arg, int32_t* id) {
    if (!ScriptValue_IsString(&arg)) return false;
    *id = Code_Variable_GetId(ScriptValue_Text(&arg));
    return *id >= 0;
}

// The element index of one or two index arguments: false (after the error for an index of
// 32000 or more) when nothing is to be read or written. A negative index names no element:
// reads of it fail and writes are refused, so that (1, -1) cannot reach element 31999.
// bounded is false for the one-index global read, which reaches every element of the layout:
// element (i, j) written by the two-index forms reads back as i x 32000 + j.
// An index at or past the dimension: a number too large for 32 bits counts too (its conversion
// answers the out-of-range value, which would otherwise read as negative and pass unreported).
bool PastDimension(double value, int32_t index) {
    return index >= kArrayDimension || (index == INT32_MIN && value > 0.0);
}

bool ElementIndex(const ScriptValue* first, const ScriptValue* second, int32_t* index, bool bounded = true) {
    const int32_t i = Real_ToInt(first->val);
    if (bounded && PastDimension(first->val, i)) {
        Code_Error_ReportRuntime("Array index >= 32000", false);
        return false;
    }
    int32_t j = 0;
    if (second) {
        j = Real_ToInt(second->val);
        if (PastDimension(second->val, j)) {
            Code_Error_ReportRuntime("Array index >= 32000", false);
            return false;
        }
    }
    if (i < 0 || j < 0) return false;
    *index = second ? i * kArrayDimension + j : i;
    return true;
}

// Reads into result; a failed read leaves real 0.
void ReadVariable(ScriptValue* result, CInstance* self, bool global, int32_t id, int32_t index) {
    ScriptValue value{};
    const bool ok = global ? Variable_Global_GetValue(id, index, &value) : Variable_GetValue(self, id, index, &value);
    if (ok) ScriptValue_Copy(result, &value);
    ScriptValue_Free(&value);
}

void WriteVariable(CInstance* self, bool global, int32_t id, int32_t index, ScriptValue* value) {
    if (global)
        Variable_Global_SetValue(id, index, value);
    else
        Variable_SetValue(self, id, index, value);
}

template <bool Global>
void F_VariableExists(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    int32_t id = 0;
    if (!NameId(args[0], &id)) return;
    ScriptValue value{};
    const bool ok = Global ? Variable_Global_GetValue(id, 0, &value) : Variable_GetValue(self, id, 0, &value);
    ScriptValue_Free(&value);
    ScriptValue_SetReal(result, ok ? 1.0 : 0.0);
}

// Dims 0, 1 or 2: the index arguments that follow the name.
template <bool Global, int Dims>
void F_VariableGet(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    int32_t id = 0, index = 0;
    if (!NameId(args[0], &id)) return;
    if (Dims > 0 && !ElementIndex(&args[1], Dims == 2 ? &args[2] : nullptr, &index, !(Global && Dims == 1))) return;
    ReadVariable(result, self, Global, id, index);
}

template <bool Global, int Dims>
void F_VariableSet(ScriptValue* result, CInstance* self, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    int32_t id = 0, index = 0;
    if (!NameId(args[0], &id)) return;
    if (Dims > 0 && !ElementIndex(&args[1], Dims == 2 ? &args[2] : nullptr, &index)) return;
    WriteVariable(self, Global, id, index, &args[Dims + 1]);
}

// ---- Program, window and clipboard ----------------------------------------------------------
// A priority the system refuses (a raise without the privilege) leaves the priority as it was.
void F_SetProgramPriority(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    Port::System_SetPriority(Real_ToInt(args[0].val));
}

void F_SetApplicationTitle(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    if (ScriptValue_IsString(&args[0])) Port::SetWindowText(g_MainWindow.window, ScriptValue_Text(&args[0]));
}

// The X window id, read as a signed 32-bit number as game code always saw the handle.
void F_WindowHandle(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    ScriptValue_SetReal(result, static_cast<double>(static_cast<int32_t>(Port::GetNativeWindowId(g_MainWindow.window))));
}

void F_ClipboardHasText(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    ScriptValue_SetReal(result, Port::HasClipboardText() ? 1.0 : 0.0);
}

void F_ClipboardGetText(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) {
    const std::string text = Port::GetClipboardText();
    File_SetResultText(result, text.c_str(), static_cast<int64_t>(text.size()));
}

// A text that is not a string puts the empty text.
void F_ClipboardSetText(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    Port::SetClipboardText(ScriptValue_IsString(&args[0]) ? ScriptValue_Text(&args[0]) : "");
}
}  // namespace

void InitMiscFunctions() {
    Code_Function_Add("event_inherited", F_EventInherited, 0);
    Code_Function_Add("event_perform", F_EventPerform, 2);
    Code_Function_Add("event_user", F_EventUser, 1);
    Code_Function_Add("event_perform_object", F_EventPerformObject, 3);
    Code_Function_Add("external_define", F_ExternalDefine, -1);
    Code_Function_Add("external_call", F_ExternalCall, -1);
    Code_Function_Add("external_free", F_ExternalFree, 1);
    Code_Function_Add("external_define0", F_ExternalDefineN<0>, 3);
    Code_Function_Add("external_call0", F_ExternalCall, 1);
    Code_Function_Add("external_define1", F_ExternalDefineN<1>, 4);
    Code_Function_Add("external_call1", F_ExternalCall, 2);
    Code_Function_Add("external_define2", F_ExternalDefineN<2>, 5);
    Code_Function_Add("external_call2", F_ExternalCall, 3);
    Code_Function_Add("external_define3", F_ExternalDefineN<3>, 6);
    Code_Function_Add("external_call3", F_ExternalCall, 4);
    Code_Function_Add("external_define4", F_ExternalDefineN<4>, 7);
    Code_Function_Add("external_call4", F_ExternalCall, 5);
    Code_Function_Add("external_define5", F_ExternalDefineN<5>, 3);
    Code_Function_Add("external_call5", F_ExternalCall, 6);
    Code_Function_Add("external_define6", F_ExternalDefineN<6>, 3);
    Code_Function_Add("external_call6", F_ExternalCall, 7);
    Code_Function_Add("external_define7", F_ExternalDefineN<7>, 3);
    Code_Function_Add("external_call7", F_ExternalCall, 8);
    Code_Function_Add("external_define8", F_ExternalDefineN<8>, 3);
    Code_Function_Add("external_call8", F_ExternalCall, 9);
    Code_Function_Add("execute_string", F_ExecuteString, -1);
    Code_Function_Add("execute_file", F_ExecuteFile, -1);
    Code_Function_Add("window_handle", F_WindowHandle, 0);
    Code_Function_Add("show_debug_message", F_ShowDebugMessage, 1);
    Code_Function_Add("set_program_priority", F_SetProgramPriority, 1);
    Code_Function_Add("set_application_title", F_SetApplicationTitle, 1);
    Code_Function_Add("variable_global_exists", F_VariableExists<true>, 1);
    Code_Function_Add("variable_global_get", F_VariableGet<true, 0>, 1);
    Code_Function_Add("variable_global_array_get", F_VariableGet<true, 1>, 2);
    Code_Function_Add("variable_global_array2_get", F_VariableGet<true, 2>, 3);
    Code_Function_Add("variable_global_set", F_VariableSet<true, 0>, 2);
    Code_Function_Add("variable_global_array_set", F_VariableSet<true, 1>, 3);
    Code_Function_Add("variable_global_array2_set", F_VariableSet<true, 2>, 4);
    Code_Function_Add("variable_local_exists", F_VariableExists<false>, 1);
    Code_Function_Add("variable_local_get", F_VariableGet<false, 0>, 1);
    Code_Function_Add("variable_local_array_get", F_VariableGet<false, 1>, 2);
    Code_Function_Add("variable_local_array2_get", F_VariableGet<false, 2>, 3);
    Code_Function_Add("variable_local_set", F_VariableSet<false, 0>, 2);
    Code_Function_Add("variable_local_array_set", F_VariableSet<false, 1>, 3);
    Code_Function_Add("variable_local_array2_set", F_VariableSet<false, 2>, 4);
    Code_Function_Add("clipboard_has_text", F_ClipboardHasText, 0);
    Code_Function_Add("clipboard_set_text", F_ClipboardSetText, 1);
    Code_Function_Add("clipboard_get_text", F_ClipboardGetText, 0);
    InitDateFunctions();
}
