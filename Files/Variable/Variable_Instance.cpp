// The instance built-in variables: the state of one instance (position, motion, flags,
// depth, bounding box, sprite and image, path and time line), read and written through the
// instance's own setters so that the dependent state follows.
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Object/Instance.h"
#include "Files/Physics/Physics.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_BuiltIns.h"
#include "Files/Variable/Variable_Main.h"

namespace {
// Serves script access to instance built-ins through a table of name, getter, setter and write
// flag. Variable_BuiltIns_Install hands Variable_BuiltIns_RegisterAll to the variable module,
// whose start-up runs it and so adds the rows to the built-in table; after that Variable_GetValue
// and Variable_SetValue reach the handlers by id. Getters put a number in the script value;
// setters convert one to float, integer or flag, then store it in the field or pass it to a
// CInstance method.
int32_t g_asyncLoad = -1;

float ToFloat(const ScriptValue* v) { return static_cast<float>(v->val); }
// int: narrowed to a float first, then rounded.
int32_t ToInt(const ScriptValue* v) { return Real_ToInt(static_cast<double>(ToFloat(v))); }
// The test follows the rounding in ToInt, so 0.3 becomes 0 and clears the flag, while -1 or 2 sets
// it to 1.
uint8_t ToFlag(const ScriptValue* v) { return ToInt(v) != 0 ? 1 : 0; }

// Answering true lets a getter be written as s && Put(...): with a null instance the call is
// skipped, out stays untouched and the getter answers false.
bool Put(ScriptValue* out, double d) {
    ScriptValue_SetReal(out, d);
    return true;
}

// Plain fields: one getter and setter per field, made from a pointer to the member.
template <float CInstance::*F>
bool GetF(CInstance* s, int32_t, ScriptValue* out) {
    return s && Put(out, s->*F);
}
// The member pointer is a template argument, so each field gets a plain function that fits the
// table. Only that field changes; a variable whose change must reach other state needs one of the
// SetVia forms instead.
template <float CInstance::*F>
bool SetF(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    s->*F = ToFloat(v);
    return true;
}
template <int32_t CInstance::*F>
bool GetI(CInstance* s, int32_t, ScriptValue* out) {
    return s && Put(out, s->*F);
}
template <int32_t CInstance::*F>
bool SetI(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    // Whole numbers above 16777216 can change in the float step: 16777217 is stored as 16777216.
    s->*F = ToInt(v);
    return true;
}
template <uint8_t CInstance::*F>
bool GetB(CInstance* s, int32_t, ScriptValue* out) {
    return s && Put(out, s->*F);
}
template <uint8_t CInstance::*F>
bool SetFlag(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    s->*F = ToFlag(v);
    return true;
}

// Fields written through a setter of the instance.
template <void (CInstance::*M)(double)>
bool SetVia(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    (s->*M)(static_cast<double>(ToFloat(v)));
    return true;
}
// A member pointer argument must match the method's signature, hence separate forms for methods
// taking double, float and int32_t.
template <void (CInstance::*M)(float)>
bool SetViaF(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    (s->*M)(ToFloat(v));
    return true;
}
template <void (CInstance::*M)(int32_t)>
bool SetViaI(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    (s->*M)(ToInt(v));
    return true;
}

bool SV_X(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    // SetPosition takes both coordinates, so the one not written is passed back as it stands.
    s->SetPosition(ToFloat(v), s->y);
    return true;
}
bool SV_Y(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    s->SetPosition(s->x, ToFloat(v));
    return true;
}
bool GV_ObjectIndex(CInstance* s, int32_t, ScriptValue* out) { return s && Put(out, s->object_index); }
bool GV_Id(CInstance* s, int32_t, ScriptValue* out) { return s && Put(out, s->id); }

template <int32_t CInstance::*F>
bool GetBox(CInstance* s, int32_t, ScriptValue* out) {
    if (!s) return false;
    // Must come before the field is read: without it the edge would be whatever the last refresh
    // left.
    s->RefreshBoundingBox();
    return Put(out, s->*F);
}

// Combines two fields: -1 while image_speed is not 0, otherwise the current image_index. An
// instance stopped on image 3 reads 3; at speed 0.5 it reads -1.
bool GV_ImageSingle(CInstance* s, int32_t, ScriptValue* out) {
    return s && Put(out, s->image_speed != 0.0f ? -1.0 : static_cast<double>(s->image_index));
}
// Writing 3 sets image_index to 3 and stops the animation; writing -1 sets the speed to 1 and
// leaves image_index where it was. The earlier speed is not kept.
bool SV_ImageSingle(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    if (v->val < 0) {
        s->image_speed = 1.0f;
    } else {
        s->image_index = ToFloat(v);
        s->image_speed = 0.0f;
    }
    return true;
}
bool GV_ImageNumber(CInstance* s, int32_t, ScriptValue* out) { return s && Put(out, s->GetImageNumber()); }

// Sprite size and origin, scaled by the instance's image scale; 0 without a sprite.
enum class Geo { kWidth, kHeight, kXOffset, kYOffset };
// G is fixed at compile time, so each table row gets its own function. The result keeps the sign
// of the scale: a sprite 32 wide at image_xscale -1.5 gives -48.
template <Geo G>
bool GetGeometry(CInstance* s, int32_t, ScriptValue* out) {
    if (!s) return false;
    // The index is checked before the lookup, since sprite_index may name no sprite.
    const CSprite* sp = Sprite_Exists(s->sprite_index) ? Sprite_Get(s->sprite_index) : nullptr;
    if (!sp) return Put(out, 0);
    const int32_t w = sp->GetWidth(), h = sp->GetHeight(), xo = sp->GetXOrigin(), yo = sp->GetYOrigin();
    switch (G) {
        case Geo::kWidth: return Put(out, w * static_cast<double>(s->image_xscale));
        case Geo::kHeight: return Put(out, h * static_cast<double>(s->image_yscale));
        case Geo::kXOffset: return Put(out, xo * static_cast<double>(s->image_xscale));
        case Geo::kYOffset: return Put(out, yo * static_cast<double>(s->image_yscale));
    }
    return Put(out, 0);
}

bool SV_PathPosition(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    s->SetPathPosition(ToFloat(v));
    return true;
}
bool SV_PathPositionPrevious(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    s->SetPathPositionPrevious(ToFloat(v));
    return true;
}
bool SV_PathSpeed(CInstance* s, int32_t, ScriptValue* v) {
    if (!s) return false;
    s->SetPathSpeed(ToFloat(v));
    return true;
}
bool GV_AsyncLoad(CInstance*, int32_t, ScriptValue* out) { return Put(out, g_asyncLoad); }

struct Entry {
    const char* name;
    BuiltinGetter get;
    BuiltinSetter set;
    uint8_t canSet;
};

using I = CInstance;
// Rows are registered from top to bottom. The getter template has to agree with the field's type,
// GetF for float, GetI for int32_t and GetB for uint8_t; a mismatch does not compile.
const Entry kInstanceVariables[] = {
    {"x", GetF<&I::x>, SV_X, 1},
    {"y", GetF<&I::y>, SV_Y, 1},
    {"xprevious", GetF<&I::xprevious>, SetF<&I::xprevious>, 1},
    {"yprevious", GetF<&I::yprevious>, SetF<&I::yprevious>, 1},
    {"xstart", GetF<&I::xstart>, SetF<&I::xstart>, 1},
    {"ystart", GetF<&I::ystart>, SetF<&I::ystart>, 1},
    {"hspeed", GetF<&I::hspeed>, SetVia<&I::SetHSpeed>, 1},
    {"vspeed", GetF<&I::vspeed>, SetVia<&I::SetVSpeed>, 1},
    {"direction", GetF<&I::direction>, SetVia<&I::SetDirection>, 1},
    {"speed", GetF<&I::speed>, SetVia<&I::SetSpeed>, 1},
    {"friction", GetF<&I::friction>, SetF<&I::friction>, 1},
    {"gravity", GetF<&I::gravity>, SetF<&I::gravity>, 1},
    {"gravity_direction", GetF<&I::gravity_direction>, SetF<&I::gravity_direction>, 1},
    {"object_index", GV_ObjectIndex, nullptr, 0},
    {"id", GV_Id, nullptr, 0},
    {"alarm", GV_Alarm, SV_Alarm, 1},
    {"solid", GetB<&I::solid>, SetFlag<&I::solid>, 1},
    {"visible", GetB<&I::visible>, SetFlag<&I::visible>, 1},
    {"persistent", GV_Persistent, SV_Persistent, 1},
    {"depth", GetF<&I::depth>, SetViaF<&I::SetDepth>, 1},
    {"bbox_left", GetBox<&I::bbox_left>, nullptr, 0},
    {"bbox_right", GetBox<&I::bbox_right>, nullptr, 0},
    {"bbox_top", GetBox<&I::bbox_top>, nullptr, 0},
    {"bbox_bottom", GetBox<&I::bbox_bottom>, nullptr, 0},
    {"sprite_index", GetI<&I::sprite_index>, SetViaI<&I::SetSpriteIndex>, 1},
    {"image_index", GetF<&I::image_index>, SetF<&I::image_index>, 1},
    {"image_single", GV_ImageSingle, SV_ImageSingle, 1},
    {"image_number", GV_ImageNumber, nullptr, 0},
    {"sprite_width", GetGeometry<Geo::kWidth>, nullptr, 0},
    {"sprite_height", GetGeometry<Geo::kHeight>, nullptr, 0},
    {"sprite_xoffset", GetGeometry<Geo::kXOffset>, nullptr, 0},
    {"sprite_yoffset", GetGeometry<Geo::kYOffset>, nullptr, 0},
    {"image_xscale", GetF<&I::image_xscale>, SetViaF<&I::SetImageXScale>, 1},
    {"image_yscale", GetF<&I::image_yscale>, SetViaF<&I::SetImageYScale>, 1},
    {"image_angle", GetF<&I::image_angle>, SetViaF<&I::SetImageAngle>, 1},
    {"image_alpha", GetF<&I::image_alpha>, SetF<&I::image_alpha>, 1},
    {"image_blend", GetI<&I::image_blend>, SetI<&I::image_blend>, 1},
    {"image_speed", GetF<&I::image_speed>, SetF<&I::image_speed>, 1},
    {"mask_index", GetI<&I::mask_index>, SetViaI<&I::SetMaskIndex>, 1},
    {"path_index", GetI<&I::path_index>, nullptr, 0},
    {"path_position", GetF<&I::path_position>, SV_PathPosition, 1},
    {"path_positionprevious", GetF<&I::path_positionprevious>, SV_PathPositionPrevious, 1},
    {"path_speed", GetF<&I::path_speed>, SV_PathSpeed, 1},
    {"path_scale", GetF<&I::path_scale>, SetF<&I::path_scale>, 1},
    {"path_orientation", GetF<&I::path_orientation>, SetF<&I::path_orientation>, 1},
    {"path_endaction", GetI<&I::path_endaction>, SetI<&I::path_endaction>, 1},
    {"timeline_index", GV_TimelineIndex, SV_TimelineIndex, 1},
    {"timeline_position", GV_TimelinePosition, SV_TimelinePosition, 1},
    {"timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed, 1},
    {"timeline_running", GV_TimelineRunning, SV_TimelineRunning, 1},
    {"timeline_loop", GV_TimelineLoop, SV_TimelineLoop, 1},
    {"async_load", GV_AsyncLoad, nullptr, 1},
};
// Change the count together with the table; it stops the build when a row is dropped or added by
// accident.
static_assert(sizeof kInstanceVariables / sizeof kInstanceVariables[0] == 52);
}  // namespace

void Variable_Instance_Register() {
    for (const Entry& e : kInstanceVariables) Variable_BuiltIn_Add(e.name, e.get, e.set, e.canSet);
}

// One registrar covers three families, which fixes their order: instance, physics, then global
// variables.
void Variable_BuiltIns_RegisterAll() {
    Variable_Instance_Register();
    Physics_RegisterVariables();
    Variable_GlobalBuiltIn_Register();
}

// Has to run before Variable_BuiltIn_Init, which calls only the registrars already added. A
// repeated call changes nothing, as the same callback is not added twice.
void Variable_BuiltIns_Install() { Variable_BuiltIn_AddRegistrar(Variable_BuiltIns_RegisterAll); }

// The number is shared by all instances: GV_AsyncLoad ignores its instance argument, and gives -1
// until the first call here.
void Variable_SetAsyncLoad(int32_t map) { g_asyncLoad = map; }

