// The value of every script expression, variable, argument and result.
#pragma once
#include <cstddef>
#include <cstdint>

class CInstance;

enum : int32_t { VALUE_REAL = 0, VALUE_STRING = 1 };

// All zero bytes is the real 0. The string block is owned by the value (null is the empty
// string) and only meaningful when kind is VALUE_STRING. textInfo, in the room the alignment of
// str leaves anyway, is what has been measured of the text, so that its users need not
// measure it again: its byte length plus one (0 when not known: any value zeroed or built
// field by field) and whether every byte is below 128 (see kTextAsciiKnown). Whoever points
// str at other bytes, or changes the bytes in place, sets it again or clears it.
struct ScriptValue {
    int32_t kind;
    uint32_t textInfo;
    char* str;
    double val;
};
static_assert(sizeof(ScriptValue) == 24, "what is known of the text lies in the padding after kind");

// A value made real 0 (its text not freed), field by field: the zeroed record `ScriptValue{}`
// compiles to a block fill (rep stos) whose start-up costs more than a whole script call on the
// tree executor's hottest roads.
inline void ClearToZero(ScriptValue* v) {
    v->kind = VALUE_REAL;
    v->textInfo = 0;
    v->str = nullptr;
    v->val = 0.0;
}

constexpr uint32_t kTextLengthMask = 0x3FFFFFFFu;  // the byte length plus one
constexpr uint32_t kTextAsciiKnown = 0x40000000u;  // the bytes have been looked at: kTextAscii says
constexpr uint32_t kTextAscii = 0x80000000u;       // no byte has its top bit set

// Whether no byte of the n has its top bit set.
bool Text_IsAscii(const char* p, size_t n);

// The byte length of a text, kept in textInfo for the next reader when it fits.
size_t ScriptValue_MeasureText(const ScriptValue* v);
// Whether a text is all ASCII, kept likewise.
bool ScriptValue_MeasureAscii(const ScriptValue* v);
// The byte length of the value's text (0 for a null text): textInfo when known, else measured
// once. Meant for string values; a real's stale block, if any, is measured all the same.
// Checked builds always measure, and stop when what was kept is wrong.
inline size_t ScriptValue_Length(const ScriptValue* v) {
    if (!v->str) return 0;
#ifdef NDEBUG
    if (v->textInfo & kTextLengthMask) return (v->textInfo & kTextLengthMask) - 1;
#endif
    return ScriptValue_MeasureText(v);
}
// Whether every byte of the value's text is below 128 (true for a null text); likewise.
inline bool ScriptValue_TextIsAscii(const ScriptValue* v) {
    if (!v->str) return true;
#ifdef NDEBUG
    if (v->textInfo & kTextAsciiKnown) return (v->textInfo & kTextAscii) != 0;
#endif
    return ScriptValue_MeasureAscii(v);
}
// textInfo for a text of len bytes, nothing else known (0 when too long to keep).
inline uint32_t ScriptValue_KnownLength(size_t len) {
    return len < kTextLengthMask ? static_cast<uint32_t>(len + 1) : 0u;
}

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
// Takes ownership of a memory-manager block as the string (its length len bytes, or measured
// when needed if not given).
void ScriptValue_TakeString(ScriptValue* v, char* block);
void ScriptValue_TakeStringN(ScriptValue* v, char* block, size_t len);
// dst's text becomes a copy of src's (none for a null text) by the reuse rule, its length
// known; dst's kind and real stay.
void ScriptValue_AssignText(ScriptValue* dst, const ScriptValue* src);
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
