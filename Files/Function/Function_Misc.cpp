// The event built-ins, the external calls, show_debug_message and the program priority of the
// miscellaneous family.
#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/Function/Function_Date.h"
#include "Files/Function/Function_External.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Run/Run_Steps.h"
#include "Port/System/System.h"

namespace {
void F_EventInherited(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue*) {
    ScriptValue_SetReal(result, 0.0);
    CObject* current = Object_Lookup(Event_Context().object);
    if (!current || !Object_Exists(current->parent_index)) return;
    Event_PerformObject(self, other, current->parent_index, Event_Context().type, Event_Context().number);
}

void F_EventPerform(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    Event_Perform(self, other, Real_ToInt(args[0].val), Real_ToInt(args[1].val));
}

void F_EventUser(ScriptValue* result, CInstance* self, CInstance* other, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    Event_Perform(self, other, EVENT_OTHER, Real_ToInt(args[0].val) + 10);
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

// A priority the system refuses (a raise without the privilege) leaves the priority as it was.
void F_SetProgramPriority(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue* args) {
    ScriptValue_SetReal(result, 0.0);
    Port::System_SetPriority(Real_ToInt(args[0].val));
}
}  // namespace

void InitMiscFunctions() {
    Code_Function_Add("event_inherited", F_EventInherited, 0);
    Code_Function_Add("event_perform", F_EventPerform, 2);
    Code_Function_Add("event_user", F_EventUser, 1);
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
    Code_Function_Add("show_debug_message", F_ShowDebugMessage, 1);
    Code_Function_Add("set_program_priority", F_SetProgramPriority, 1);
    InitDateFunctions();
}
