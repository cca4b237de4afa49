// The external-call built-ins of the miscellaneous family: defining, calling and releasing
// functions of shared libraries beside the game.
#pragma once

class CInstance;
struct ScriptValue;

void F_ExternalDefine(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args);
void F_ExternalCall(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args);
void F_ExternalFree(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args);
// external_define0 .. external_define8 and external_call0 .. external_call8.
template <int N>
void F_ExternalDefineN(ScriptValue* result, CInstance*, CInstance*, int argc, ScriptValue* args);
