// The path built-ins: inspecting, editing, adding and deleting paths from game code. Indices,
// kinds and point numbers round to the nearest integer; a flag is set from 0.5 up.
#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"

namespace {

using Args = ScriptValue*;

// Takes whatever integer the value rounds to, negative ones included; range checks are left to the
// table and to CPath.
int32_t Index(const Args a, int i) { return Real_ToInt(a[i].val); }
// Narrowing to float keeps about seven significant digits, so 16777217 arrives as 16777216.
float Real(const Args a, int i) { return static_cast<float>(a[i].val); }
// 0.5 itself counts as set; 0.49 and negative values do not.
bool Flag(const Args a, int i) { return a[i].val >= 0.5; }
// Can be null, so each built-in tests the result before using it.
CPath* PathArg(const Args a) { return Path_Get(Index(a, 0)); }

void Fail(const char* message) { Code_Error_ReportRuntime(message, false); }

// The instances and the argument count stay unnamed, so a body cannot tell how many arguments
// came. It relies on the count registered for it in InitPathFunctions.
#define PATH_BUILTIN(NAME) void NAME(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a)

PATH_BUILTIN(F_PathExists) { ScriptValue_SetReal(r, Path_Exists(Index(a, 0)) ? 1.0 : 0.0); }
// Needs no existence test, because Path_GetName answers a placeholder text for a bad index or a
// free slot.
PATH_BUILTIN(F_PathName) { ScriptValue_SetString(r, Path_GetName(Index(a, 0))); }

// The whole-path queries answer -1 for a path that is not there.
template <double (*Query)(const CPath&)>
PATH_BUILTIN(F_PathQuery) {
    const CPath* p = PathArg(a);
    // The query is a template argument, so each instantiation is a plain function with the
    // built-in signature that Code_Function_Add takes.
    ScriptValue_SetReal(r, p ? Query(*p) : -1.0);
}
// After an edit this can set off the pending recomputation of the polyline, in spite of the const
// reference.
double Length(const CPath& p) { return p.GetLength(); }
double Kind(const CPath& p) { return p.GetKind(); }
double Closed(const CPath& p) { return p.GetClosed() ? 1.0 : 0.0; }
// May lie outside 0..8 for a path from a game file, since only SetPrecision clamps.
double Precision(const CPath& p) { return p.GetPrecision(); }
double Number(const CPath& p) { return p.GetPointCount(); }

// A control point's field, or a field at a fraction of the length.
template <int Field>
PATH_BUILTIN(F_PathPoint) {
    const CPath* p = PathArg(a);
    if (!p) return ScriptValue_SetReal(r, -1.0);
    // A point number out of range is no error: x and y read 0 and speed reads 1, whereas a missing
    // path gives -1 for all three fields.
    const PathPoint q = p->GetPoint(Index(a, 1));
    ScriptValue_SetReal(r, Field == 0 ? q.x : Field == 1 ? q.y : q.speed);
}
template <int Field>
PATH_BUILTIN(F_PathAt) {
    const CPath* p = PathArg(a);
    if (!p) return ScriptValue_SetReal(r, -1.0);
    // Left unset here, so GetPosition has to fill all three whatever the path holds; Field then
    // picks the one to return.
    float x, y, s;
    p->GetPosition(Real(a, 1), &x, &y, &s);
    ScriptValue_SetReal(r, Field == 0 ? x : Field == 1 ? y : s);
}

PATH_BUILTIN(F_PathSetKind) {
    // The result is set before the path is looked up, so a missing path still returns 0. Like the
    // other setters and the point edits, this raises no error.
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = PathArg(a)) p->SetKind(Index(a, 1));
}
PATH_BUILTIN(F_PathSetClosed) {
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = PathArg(a)) p->SetClosed(Flag(a, 1));
}
PATH_BUILTIN(F_PathSetPrecision) {
    ScriptValue_SetReal(r, 0.0);
    // SetPrecision clamps, so 20 is stored as 8 and -3 as 0.
    if (CPath* p = PathArg(a)) p->SetPrecision(Index(a, 1));
}

PATH_BUILTIN(F_PathAdd) { ScriptValue_SetReal(r, Path_Add()); }

PATH_BUILTIN(F_PathDuplicate) {
    ScriptValue_SetReal(r, 0.0);
    // Tested here so that a bad index is reported; the result is then the 0 set above.
    if (!Path_Exists(Index(a, 0))) return Fail("Trying to duplicate non-existing path.");
    ScriptValue_SetReal(r, Path_Duplicate(Index(a, 0)));
}

PATH_BUILTIN(F_PathAssign) {
    ScriptValue_SetReal(r, 0.0);
    // Path_Assign returns the same false for a missing source, a target out of range and a path
    // assigned to itself, so this message covers them all.
    if (!Path_Assign(Index(a, 0), Index(a, 1))) Fail("Error assigning a path.");
}

PATH_BUILTIN(F_PathAppend) {
    ScriptValue_SetReal(r, 0.0);
    CPath* p = PathArg(a);
    if (!p) return Fail("Appending to non-existing path.");
    // Both arguments may name the same path, in which case Append receives its own object.
    const CPath* other = Path_Get(Index(a, 1));
    if (!other) return Fail("Appending a non-existing path.");
    p->Append(other);
}

PATH_BUILTIN(F_PathDelete) {
    ScriptValue_SetReal(r, 0.0);
    if (!Path_Exists(Index(a, 0))) return Fail("Trying to delete non-existing path.");
    ScriptValue_SetReal(r, Path_Delete(Index(a, 0)) ? 1.0 : 0.0);
}

PATH_BUILTIN(F_PathAddPoint) {
    ScriptValue_SetReal(r, 0.0);
    // The number AddPoint returns is dropped; game code gets 0.
    if (CPath* p = PathArg(a)) p->AddPoint(Real(a, 1), Real(a, 2), Real(a, 3));
}
PATH_BUILTIN(F_PathInsertPoint) {
    ScriptValue_SetReal(r, 0.0);
    // Only the point number is rounded; the position and speed keep their fractions.
    if (CPath* p = PathArg(a)) p->InsertPoint(Index(a, 1), Real(a, 2), Real(a, 3), Real(a, 4));
}
PATH_BUILTIN(F_PathChangePoint) {
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = PathArg(a)) p->ChangePoint(Index(a, 1), Real(a, 2), Real(a, 3), Real(a, 4));
}
PATH_BUILTIN(F_PathDeletePoint) {
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = PathArg(a)) p->DeletePoint(Index(a, 1));
}

// The edits of a whole path that take no argument beyond it.
template <void (CPath::*Edit)()>
PATH_BUILTIN(F_PathEdit) {
    ScriptValue_SetReal(r, 0.0);
    // Edit is fixed at compile time, so this one body serves Clear, Reverse, Mirror and Flip. An
    // edit that takes arguments needs a built-in of its own.
    if (CPath* p = PathArg(a)) (p->*Edit)();
}
PATH_BUILTIN(F_PathRotate) {
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = PathArg(a)) p->Rotate(Real(a, 1));
}
PATH_BUILTIN(F_PathScale) {
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = PathArg(a)) p->Scale(Real(a, 1), Real(a, 2));
}
PATH_BUILTIN(F_PathShift) {
    ScriptValue_SetReal(r, 0.0);
    if (CPath* p = PathArg(a)) p->Shift(Real(a, 1), Real(a, 2));
}

#undef PATH_BUILTIN

}  // namespace

// The last number is the argument count and must cover the highest a[i] the body reads:
// F_PathChangePoint reads up to a[4], so it is registered with 5.
void InitPathFunctions() {
    Code_Function_Add("path_exists", F_PathExists, 1);
    Code_Function_Add("path_name", F_PathName, 1);
    Code_Function_Add("path_get_name", F_PathName, 1);
    Code_Function_Add("path_get_length", F_PathQuery<Length>, 1);
    Code_Function_Add("path_get_kind", F_PathQuery<Kind>, 1);
    Code_Function_Add("path_get_closed", F_PathQuery<Closed>, 1);
    Code_Function_Add("path_get_precision", F_PathQuery<Precision>, 1);
    Code_Function_Add("path_get_number", F_PathQuery<Number>, 1);
    Code_Function_Add("path_get_point_x", F_PathPoint<0>, 2);
    Code_Function_Add("path_get_point_y", F_PathPoint<1>, 2);
    Code_Function_Add("path_get_point_speed", F_PathPoint<2>, 2);
    Code_Function_Add("path_get_x", F_PathAt<0>, 2);
    Code_Function_Add("path_get_y", F_PathAt<1>, 2);
    Code_Function_Add("path_get_speed", F_PathAt<2>, 2);
    Code_Function_Add("path_set_kind", F_PathSetKind, 2);
    Code_Function_Add("path_set_closed", F_PathSetClosed, 2);
    Code_Function_Add("path_set_precision", F_PathSetPrecision, 2);
    Code_Function_Add("path_add", F_PathAdd, 0);
    Code_Function_Add("path_duplicate", F_PathDuplicate, 1);
    Code_Function_Add("path_assign", F_PathAssign, 2);
    Code_Function_Add("path_append", F_PathAppend, 2);
    Code_Function_Add("path_delete", F_PathDelete, 1);
    Code_Function_Add("path_add_point", F_PathAddPoint, 4);
    Code_Function_Add("path_insert_point", F_PathInsertPoint, 5);
    Code_Function_Add("path_change_point", F_PathChangePoint, 5);
    Code_Function_Add("path_delete_point", F_PathDeletePoint, 2);
    Code_Function_Add("path_clear_points", F_PathEdit<&CPath::Clear>, 1);
    Code_Function_Add("path_reverse", F_PathEdit<&CPath::Reverse>, 1);
    Code_Function_Add("path_mirror", F_PathEdit<&CPath::Mirror>, 1);
    Code_Function_Add("path_flip", F_PathEdit<&CPath::Flip>, 1);
    Code_Function_Add("path_rotate", F_PathRotate, 2);
    Code_Function_Add("path_scale", F_PathScale, 3);
    Code_Function_Add("path_shift", F_PathShift, 3);
}
