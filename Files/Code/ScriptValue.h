// The value of every script expression, variable, argument and result.
#pragma once
#include <cstdint>

class CInstance;

enum : int32_t { VALUE_REAL = 0, VALUE_STRING = 1 };

// All zero bytes is the real 0. The string block is owned by the value (null is the empty
// string) and only meaningful when kind is VALUE_STRING.
struct ScriptValue {
    int32_t kind;
    char* str;
    double val;
};

// Frees the string block of a string value; the kind is left as it was.
void ScriptValue_Free(ScriptValue* v);
// Frees the block a value holds, whatever its kind, and forgets it.
void ScriptValue_DropBlock(ScriptValue* v);
inline void ScriptValue_SetReal(ScriptValue* v, double d) {
    if (v->str) ScriptValue_DropBlock(v);
    v->kind = VALUE_REAL;
    v->val = d;
}
// Stores a copy of text, reusing the held block when large enough.
void ScriptValue_SetString(ScriptValue* v, const char* text);
void ScriptValue_SetStringN(ScriptValue* v, const char* text, int64_t len);
// Takes ownership of a memory-manager block as the string.
void ScriptValue_TakeString(ScriptValue* v, char* block);
// dst becomes a copy of src (strings duplicated).
void ScriptValue_Copy(ScriptValue* dst, const ScriptValue* src);
inline bool ScriptValue_IsString(const ScriptValue* v) { return (v->kind & 0xFFFF) == VALUE_STRING; }
inline const char* ScriptValue_Text(const ScriptValue* v) { return (v->str ? v->str : ""); }

// The signature of every built-in script function; result is preset to real 0.
using BuiltinRoutine = void (*)(ScriptValue* result, CInstance* self, CInstance* other, int argc,
                                ScriptValue* args);

struct ScriptArgList {
    int32_t count;
    ScriptValue* values;
};
