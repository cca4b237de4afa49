// The motion-planning built-ins. The calling instance is the one that moves; grid indices,
// cells, objects and grid coordinates round to the nearest integer, a flag is set from 0.5 up,
// and goals and step sizes pass as reals.
#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Motion/Motion_Functions.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Planner.h"
#include "Files/Object/Instance.h"
#include "Files/Object/Instance_List.h"
#include "Files/Object/Object_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Commands.h"

namespace {

using Args = ScriptValue*;

int32_t Int(const Args a, int i) { return Real_ToInt(a[i].val); }
bool Flag(const Args a, int i) { return a[i].val >= 0.5; }
double Real(const Args a, int i) { return static_cast<float>(a[i].val); }
void Answer(ScriptValue* r, bool b) { ScriptValue_SetReal(r, b ? 1.0 : 0.0); }

// The path a planner writes into; null, with the error, when it does not exist.
CPath* TargetPath(const Args a, int i) {
    // Callers store 0 in the result before they call this, so after the error a script simply gets
    // false back.
    CPath* p = Path_Get(Int(a, i));
    if (!p) Code_Error_ReportRuntime("Trying to assign to a non-existing path.", false);
    return p;
}

// Gives each built-in the same signature. The argument count has no name and is not looked at, so
// a body may only read indices below the count registered for it in InitMotionFunctions.
#define MP_BUILTIN(NAME) void NAME(ScriptValue* r, CInstance* self, [[maybe_unused]] CInstance* other, int, ScriptValue* a)

// The plain forms take any instance as an obstacle and read the last argument as a flag. The
// object forms read the same argument as an object and fix the flag to true.
MP_BUILTIN(F_MpLinearStep) { Answer(r, Motion_LinearStep(self, Real(a, 0), Real(a, 1), Real(a, 2), kObjectAll, Flag(a, 3))); }
MP_BUILTIN(F_MpPotentialStep) {
    Answer(r, Motion_PotentialStep(self, Real(a, 0), Real(a, 1), Real(a, 2), kObjectAll, Flag(a, 3)));
}
MP_BUILTIN(F_MpLinearStepObject) { Answer(r, Motion_LinearStep(self, Real(a, 0), Real(a, 1), Real(a, 2), Int(a, 3), true)); }
MP_BUILTIN(F_MpPotentialStepObject) {
    Answer(r, Motion_PotentialStep(self, Real(a, 0), Real(a, 1), Real(a, 2), Int(a, 3), true));
}
MP_BUILTIN(F_MpPotentialSettings) {
    ScriptValue_SetReal(r, 0.0);
    Motion_PotentialSettings(Real(a, 0), Real(a, 1), Real(a, 2), Flag(a, 3));
}

// The 0 is stored first because Answer is reached only when the path exists. The planner then
// overwrites it with its own result.
MP_BUILTIN(F_MpLinearPath) {
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = TargetPath(a, 0)) Answer(r, Motion_LinearPath(self, p, Real(a, 1), Real(a, 2), Real(a, 3), kObjectAll, Flag(a, 4)));
}
MP_BUILTIN(F_MpPotentialPath) {
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = TargetPath(a, 0))
        Answer(r, Motion_PotentialPath(self, p, Real(a, 1), Real(a, 2), Real(a, 3), Real(a, 4), kObjectAll, Flag(a, 5)));
}
MP_BUILTIN(F_MpLinearPathObject) {
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = TargetPath(a, 0)) Answer(r, Motion_LinearPath(self, p, Real(a, 1), Real(a, 2), Real(a, 3), Int(a, 4), true));
}
// The step size sits between the goal and the object here, which moves the object to index 5, one
// further than in the linear form.
MP_BUILTIN(F_MpPotentialPathObject) {
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = TargetPath(a, 0))
        Answer(r, Motion_PotentialPath(self, p, Real(a, 1), Real(a, 2), Real(a, 3), Real(a, 4), Int(a, 5), true));
}

// The result is the index by which the other grid built-ins find the grid, or -1 when
// MotionGrid_Create refuses the sizes.
MP_BUILTIN(F_MpGridCreate) {
    ScriptValue_SetReal(r, MotionGrid_Create(Int(a, 0), Int(a, 1), Int(a, 2), Int(a, 3), Int(a, 4), Int(a, 5)));
}
MP_BUILTIN(F_MpGridDestroy) {
    ScriptValue_SetReal(r, 0.0);
    MotionGrid_Destroy(Int(a, 0));
}
MP_BUILTIN(F_MpGridClearAll) {
    ScriptValue_SetReal(r, 0.0);
    MotionGrid_ClearAll(Int(a, 0));
}
MP_BUILTIN(F_MpGridClearCell) {
    ScriptValue_SetReal(r, 0.0);
    MotionGrid_ClearCell(Int(a, 0), Int(a, 1), Int(a, 2));
}
MP_BUILTIN(F_MpGridAddCell) {
    ScriptValue_SetReal(r, 0.0);
    MotionGrid_AddCell(Int(a, 0), Int(a, 1), Int(a, 2));
}
// The four coordinates are room positions, not cells; MotionGrid_ClearRectangle turns them into
// cells and clips them to the grid.
MP_BUILTIN(F_MpGridClearRectangle) {
    ScriptValue_SetReal(r, 0.0);
    MotionGrid_ClearRectangle(Int(a, 0), Int(a, 1), Int(a, 2), Int(a, 3), Int(a, 4));
}
MP_BUILTIN(F_MpGridAddRectangle) {
    ScriptValue_SetReal(r, 0.0);
    MotionGrid_AddRectangle(Int(a, 0), Int(a, 1), Int(a, 2), Int(a, 3), Int(a, 4));
}

// Marks the cells under one or many instances as forbidden. The object argument is resolved here,
// case by case, and MotionGrid_AddInstance does the work for each instance.
MP_BUILTIN(F_MpGridAddInstances) {
    ScriptValue_SetReal(r, 0.0);
    const int32_t object = Int(a, 1);
    const bool precise = Flag(a, 2);
    // -1 means the calling instance and -2 the other one. These two cases round the grid index and
    // the ones below truncate it, so a grid argument of 1.6 reaches grid 2 here but grid 1 there.
    if (object == -1) return MotionGrid_AddInstance(Int(a, 0), self, precise);
    if (object == -2) return MotionGrid_AddInstance(Int(a, 0), other, precise);
    // For all, an id or an object the grid index is truncated, not rounded.
    const int32_t grid = Real_Truncate(a[0].val);
    if (object == kObjectAll) {
        if (CRoom* room = Room_Current())
            for (CInstance* i = room->active.head; i; i = i->next) MotionGrid_AddInstance(grid, i, precise);
        return;
    }
    // Values above 99999 are instance ids. An id that is not found, or whose instance is marked
    // for destruction, adds nothing and raises no error.
    if (object > 99999) {
        CInstance* i = Instance_Find(object);
        if (i && !i->marked_for_destruction) MotionGrid_AddInstance(grid, i, precise);
        return;
    }
    // The family list holds the instances of the object and of its descendants, so one call covers
    // children too. An unknown object adds nothing.
    if (CObject* o = Object_Lookup(object))
        for (auto* n = o->family_instances.head; n; n = n->next) MotionGrid_AddInstance(grid, n->value, precise);
}

// Here the grid comes first and the path second, unlike the other path built-ins. Start and goal
// are rounded to whole room coordinates, and the last flag allows diagonal moves. The path is
// looked up before the grid, so a missing path is reported even when the grid does not exist
// either.
MP_BUILTIN(F_MpGridPath) {
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = TargetPath(a, 1))
        Answer(r, MotionGrid_Path(Int(a, 0), p, Int(a, 2), Int(a, 3), Int(a, 4), Int(a, 5), Flag(a, 6)));
}
MP_BUILTIN(F_MpGridDraw) {
    ScriptValue_SetReal(r, 0.0);
    MotionGrid_Draw(Int(a, 0));
}

#undef MP_BUILTIN

}  // namespace

// Binds the script names to the built-ins. Each number is the argument count and has to stay above
// the highest index its body reads: F_MpGridPath reads up to a[6] and is registered with 7.
void InitMotionFunctions() {
    Code_Function_Add("mp_linear_step", F_MpLinearStep, 4);
    Code_Function_Add("mp_potential_step", F_MpPotentialStep, 4);
    Code_Function_Add("mp_linear_step_object", F_MpLinearStepObject, 4);
    Code_Function_Add("mp_potential_step_object", F_MpPotentialStepObject, 4);
    Code_Function_Add("mp_potential_settings", F_MpPotentialSettings, 4);
    Code_Function_Add("mp_linear_path", F_MpLinearPath, 5);
    Code_Function_Add("mp_potential_path", F_MpPotentialPath, 6);
    Code_Function_Add("mp_linear_path_object", F_MpLinearPathObject, 5);
    Code_Function_Add("mp_potential_path_object", F_MpPotentialPathObject, 6);
    Code_Function_Add("mp_grid_create", F_MpGridCreate, 6);
    Code_Function_Add("mp_grid_destroy", F_MpGridDestroy, 1);
    Code_Function_Add("mp_grid_clear_all", F_MpGridClearAll, 1);
    Code_Function_Add("mp_grid_clear_cell", F_MpGridClearCell, 3);
    Code_Function_Add("mp_grid_clear_rectangle", F_MpGridClearRectangle, 5);
    Code_Function_Add("mp_grid_add_cell", F_MpGridAddCell, 3);
    Code_Function_Add("mp_grid_add_rectangle", F_MpGridAddRectangle, 5);
    Code_Function_Add("mp_grid_add_instances", F_MpGridAddInstances, 3);
    Code_Function_Add("mp_grid_path", F_MpGridPath, 7);
    Code_Function_Add("mp_grid_draw", F_MpGridDraw, 1);
}
