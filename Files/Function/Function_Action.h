// The action library: the built-in functions that the ready-made actions of game objects call,
// one per action. This header is shared by its two source files (the motion, instance, sound,
// room, time-line, message, question and score actions in Function_Action.cpp; the particle
// and drawing actions in Function_ActionDraw.cpp) and read by the tests.
#pragma once
#include <cstdint>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Object/Instance.h"

namespace action {

// Index, count and choice arguments are rounded to the nearest, ties to even.
inline int32_t Int(const ScriptValue* a, int i) { return Real_ToInt(a[i].val); }
// Object arguments are truncated toward zero.
inline int32_t Trunc(const ScriptValue* a, int i) { return Real_Truncate(a[i].val); }
// A flag counts as set at 0.5 or more.
inline bool Flag(const ScriptValue* a, int i) { return a[i].val >= 0.5; }
// A text argument's bytes, null when the argument is a real.
inline const char* Text(const ScriptValue* a, int i) { return ScriptValue_IsString(&a[i]) ? ScriptValue_Text(&a[i]) : nullptr; }
inline bool Relative() { return g_ArgumentRelative; }
// The relative rule for coordinates: with the flag set, self's x (y) is added, both at single
// precision.
inline float X(const ScriptValue* a, int i, const CInstance* self) {
    const float v = static_cast<float>(a[i].val);
    return Relative() && self ? v + self->x : v;
}
inline float Y(const ScriptValue* a, int i, const CInstance* self) {
    const float v = static_cast<float>(a[i].val);
    return Relative() && self ? v + self->y : v;
}

}  // namespace action

#define ACTION(name) void name(ScriptValue* result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

// ---- particles (Function_ActionDraw.cpp)
ACTION(A_PartSystCreate);
ACTION(A_PartSystDestroy);
ACTION(A_PartSystClear);
ACTION(A_PartTypeCreateOld);
ACTION(A_PartTypeCreate);
ACTION(A_PartTypeColor);
ACTION(A_PartTypeLife);
ACTION(A_PartTypeSpeed);
ACTION(A_PartTypeGravity);
ACTION(A_PartTypeSecondary);
ACTION(A_PartEmitCreate);
ACTION(A_PartEmitDestroy);
ACTION(A_PartEmitBurst);
ACTION(A_PartEmitStream);
ACTION(A_Effect);

// ---- drawing (Function_ActionDraw.cpp)
ACTION(A_DrawSprite);
ACTION(A_DrawBackground);
ACTION(A_DrawText);
ACTION(A_DrawTextTransformed);
ACTION(A_DrawVariable);
ACTION(A_DrawRectangle);
ACTION(A_DrawGradientHor);
ACTION(A_DrawGradientVert);
ACTION(A_DrawEllipse);
ACTION(A_DrawEllipseGradient);
ACTION(A_DrawLine);
ACTION(A_DrawArrow);
ACTION(A_Color);
ACTION(A_Font);

// The action particle system and its two tables back at their start (no system, no types, no
// emitters).
void ActionParticles_Reset();
// The action particle system (-1 when there is none, or when game code destroyed it), and the
// particle type and emitter made for an action number (-1 when none, or outside 0..15).
int32_t ActionParticles_System();
int32_t ActionParticles_Type(int32_t number);
int32_t ActionParticles_Emitter(int32_t number);

// The text action_draw_variable draws for a value: a text as it is (at most 1023 bytes), an
// integral real with "%d", any other real with "%10.2f".
void ActionDraw_VariableText(const ScriptValue& value, char* out, size_t size);
