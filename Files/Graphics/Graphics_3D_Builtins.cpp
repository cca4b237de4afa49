// The d3d built-ins: 3D mode and its switches, primitives, shapes, cameras, the world
// transform and its stack, lights and models. Each converts its arguments and calls the 3D
// layer.
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_3D_Model.h"
#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Support/Resource_Table.h"

namespace {

// Gives every handler the same built-in signature. The instances and the argument count are left
// unnamed, so a handler cannot check how many arguments came: the count in its kD3D row must cover
// the highest index it reads.
#define BUILTIN(name) void F_##name([[maybe_unused]] ScriptValue* result, CInstance*, CInstance*, int, \
                                    [[maybe_unused]] ScriptValue* a)

// These readers take the real value of argument i and do not look at its type; handlers that care
// about texts test for them first.
int32_t I(const ScriptValue* a, int i) { return Real_ToInt(a[i].val); }
// True from 0.5 upwards, so 0.4 and any negative number are false.
bool B(const ScriptValue* a, int i) { return a[i].val >= 0.5; }
float F(const ScriptValue* a, int i) { return float(a[i].val); }
// Goes through a signed integer, so a negative colour wraps to a large unsigned one: -1 becomes
// 0xFFFFFFFF.
uint32_t C(const ScriptValue* a, int i) { return uint32_t(I(a, i)); }
void Set(ScriptValue* r, double v) { ScriptValue_SetReal(r, v); }
// Fog distances are kept as 16-bit integers: truncated, then cut to their low 16 bits.
double Cut16(double v) { return double(int16_t(uint16_t(uint64_t(Real_TruncateToInt64(v))))); }

// Appends a model command from n real arguments after the index, the ones at `rounded`
// rounded to integers (colours, steps) and the one at `flag` turned into 1 or 0.
void Command(const ScriptValue* a, int32_t type, int n, int rounded = -1, int flag = -1) {
    // Ten slots fit the longest command used below, a vertex with normal, texture position, colour
    // and alpha. Slots past n stay 0.
    float p[10] = {};
    for (int i = 0; i < n && i < 10; ++i) {
        // Argument 0 is the model index, so parameter i comes from argument i + 1. The positions
        // rounded and flag count parameters, not script arguments.
        const double v = a[i + 1].val;
        if (i == rounded)
            p[i] = float(Real_ToInt(v));
        else if (i == flag)
            p[i] = v >= 0.5 ? 1.0f : 0.0f;
        else
            p[i] = float(v);
    }
    // Everything is handed on as floats. A 24-bit colour survives this exactly, since a float
    // holds every integer up to 16777216.
    Model_Command(I(a, 0), type, p, n);
}

// ---------------------------------------------------------------- mode and switches
BUILTIN(D3dStart) { Set(result, GR_3D_Set_Mode(true) ? 1 : 0); }
// The result is 1 here as for d3d_start, since GR_3D_Set_Mode answers true on each of its paths.
BUILTIN(D3dEnd) { Set(result, GR_3D_Set_Mode(false) ? 1 : 0); }
// Perspective and hidden-surface removal are also set by d3d_start and d3d_end when the mode
// really changes, so a script that wants other values has to set them after that call.
BUILTIN(D3dSetPerspective) { GR_D3D_Set_Perspective_Flag(B(a, 0)); }
BUILTIN(D3dSetHidden) { GR_Set_Hidden(B(a, 0)); }
// Has effect only in 3D mode; otherwise the depth is put to 0.
BUILTIN(D3dSetDepth) { GR_3D_Set_Depth(F(a, 0)); }
BUILTIN(D3dSetLighting) { GR_Set_Lighting(B(a, 0)); }
BUILTIN(D3dSetShading) { GR_Set_Shading(B(a, 0)); }
// Both distances are whole and signed after the cut: 100.9 becomes 100, 40000 becomes -25536 and
// 70000 becomes 4464.
BUILTIN(D3dSetFog) { GR_Set_Fog(B(a, 0), C(a, 1), Cut16(a[2].val), Cut16(a[3].val)); }
BUILTIN(D3dSetCulling) { GR_Set_Culling(B(a, 0)); }

// ---------------------------------------------------------------- primitives
BUILTIN(D3dPrimitiveBegin) { GR_3D_Primitive_Begin(I(a, 0), -1); }
// The form without a texture passes -1 in this place.
BUILTIN(D3dPrimitiveBeginTexture) { GR_3D_Primitive_Begin(I(a, 0), I(a, 1)); }
BUILTIN(D3dPrimitiveEnd) { GR_3D_Primitive_End(); }
BUILTIN(D3dVertex) { GR_3D_Vertex(F(a, 0), F(a, 1), F(a, 2)); }
// The colour is read as an integer and the alpha as a separate float after it. The vertex
// built-ins without a colour leave both to the draw colour.
BUILTIN(D3dVertexColor) { GR_3D_Vertex_Color(F(a, 0), F(a, 1), F(a, 2), C(a, 3), F(a, 4)); }
BUILTIN(D3dVertexTexture) { GR_3D_Vertex_Texture(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
BUILTIN(D3dVertexTextureColor) { GR_3D_Vertex_Texture_Color(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5), F(a, 6)); }
BUILTIN(D3dVertexNormal) { GR_3D_Vertex_Normal(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5)); }
BUILTIN(D3dVertexNormalColor) {
    GR_3D_Vertex_Normal_Color(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), F(a, 7));
}
BUILTIN(D3dVertexNormalTexture) {
    GR_3D_Vertex_Normal_Texture(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7));
}
// The order shared by the vertex forms is position, normal, texture position, colour, alpha; a
// shorter form leaves out groups and closes the gap, so the index of the colour differs from form
// to form.
BUILTIN(D3dVertexNormalTextureColor) {
    GR_3D_Vertex_Normal_Texture_Color(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), C(a, 8), F(a, 9));
}

// ---------------------------------------------------------------- shapes
BUILTIN(D3dDrawBlock) { GR_3D_Draw_Block(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), F(a, 7), F(a, 8)); }
// Six reals for the two corners, then the texture, the two repeats, the closed flag and the step
// count.
BUILTIN(D3dDrawCylinder) {
    GR_3D_Draw_Cylinder(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), F(a, 7), F(a, 8), B(a, 9), I(a, 10));
}
BUILTIN(D3dDrawCone) {
    GR_3D_Draw_Cone(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), F(a, 7), F(a, 8), B(a, 9), I(a, 10));
}
// An ellipsoid has no closed flag, so its step count is argument 9 and not 10 as for the cylinder
// and cone.
BUILTIN(D3dDrawEllipsoid) {
    GR_3D_Draw_Ellipsoid(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), F(a, 7), F(a, 8), I(a, 9));
}
BUILTIN(D3dDrawWall) { GR_3D_Draw_Wall(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), F(a, 7), F(a, 8)); }
BUILTIN(D3dDrawFloor) { GR_3D_Draw_Floor(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), F(a, 7), F(a, 8)); }

// ---------------------------------------------------------------- cameras
BUILTIN(D3dSetProjection) { GR_3D_Set_Projection(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8)); }
// Nine arguments place the camera as in d3d_set_projection; the last four are the field of view in
// degrees, the aspect ratio and the near and far distances.
BUILTIN(D3dSetProjectionExt) {
    GR_3D_Set_Projection_Ext(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), F(a, 10),
                             F(a, 11), F(a, 12));
}
// Takes x, y, width, height and an angle in degrees. It replaces both view and projection, as the
// perspective form does, whereas d3d_set_projection replaces the view alone.
BUILTIN(D3dSetProjectionOrtho) { GR_3D_Set_Projection_Ortho(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
BUILTIN(D3dSetProjectionPerspective) { GR_3D_Set_Projection_Perspective(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }

// ---------------------------------------------------------------- world transform
BUILTIN(D3dTransformSetIdentity) { GR_3D_Transform_Set_Identity(); }
// The set forms throw away the current world transform and start from the new one.
BUILTIN(D3dTransformSetTranslation) { GR_3D_Transform_Set_Translation(F(a, 0), F(a, 1), F(a, 2)); }
BUILTIN(D3dTransformSetScaling) { GR_3D_Transform_Set_Scaling(F(a, 0), F(a, 1), F(a, 2)); }
// The angle is passed down to the matrix routine as it came, with no conversion on the way, unlike
// the angles of the cameras.
BUILTIN(D3dTransformSetRotationX) { GR_3D_Transform_Set_Rotation_X(F(a, 0)); }
BUILTIN(D3dTransformSetRotationY) { GR_3D_Transform_Set_Rotation_Y(F(a, 0)); }
BUILTIN(D3dTransformSetRotationZ) { GR_3D_Transform_Set_Rotation_Z(F(a, 0)); }
BUILTIN(D3dTransformSetRotationAxis) { GR_3D_Transform_Set_Rotation_Axis(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
// The add forms apply after what is already there, so order matters: setting a translation of 10
// and adding a scaling of 2 takes the origin to 20, while setting the scaling and adding the
// translation takes it to 10.
BUILTIN(D3dTransformAddTranslation) { GR_3D_Transform_Add_Translation(F(a, 0), F(a, 1), F(a, 2)); }
BUILTIN(D3dTransformAddScaling) { GR_3D_Transform_Add_Scaling(F(a, 0), F(a, 1), F(a, 2)); }
BUILTIN(D3dTransformAddRotationX) { GR_3D_Transform_Add_Rotation_X(F(a, 0)); }
BUILTIN(D3dTransformAddRotationY) { GR_3D_Transform_Add_Rotation_Y(F(a, 0)); }
BUILTIN(D3dTransformAddRotationZ) { GR_3D_Transform_Add_Rotation_Z(F(a, 0)); }
BUILTIN(D3dTransformAddRotationAxis) { GR_3D_Transform_Add_Rotation_Axis(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }

// ---------------------------------------------------------------- transform stack
BUILTIN(D3dTransformStackClear) { GR_3D_Stack_Clear(); }
// The stack outlives a frame, so a script that pushes without popping fills it over time; this
// query and the clear are the ways to start from a known state.
BUILTIN(D3dTransformStackEmpty) { Set(result, GR_3D_Stack_Empty() ? 1 : 0); }
// Answers 0 when all 51 places are taken. A pop that follows such a failed push would take back an
// older matrix, so the result matters.
BUILTIN(D3dTransformStackPush) { Set(result, GR_3D_Stack_Push() ? 1 : 0); }
// Pop, top and discard answer 0 on an empty stack and then leave the world transform alone.
BUILTIN(D3dTransformStackPop) { Set(result, GR_3D_Stack_Pop() ? 1 : 0); }
BUILTIN(D3dTransformStackTop) { Set(result, GR_3D_Stack_Top() ? 1 : 0); }
BUILTIN(D3dTransformStackDiscard) { Set(result, GR_3D_Stack_Discard() ? 1 : 0); }

// ---------------------------------------------------------------- lights
BUILTIN(D3dLightDefineAmbient) {
    // A text is ignored and the ambient light stays as it was. The colour is truncated, not read
    // through C.
    if (!ScriptValue_IsString(&a[0])) Graphics::SetAmbientLight(uint32_t(Real_Truncate(a[0].val)));
}
BUILTIN(D3dLightDefineDirection) {
    // The direction is scaled to length 1 before it is handed on: (0, 3, 4) has length 5 and
    // becomes (0, 0.6, 0.8).
    const float dx = F(a, 1), dy = F(a, 2), dz = F(a, 3);
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // No direction at all (or none that is a number) leaves the light as it was.
    if (!(len > 0.0f) || !std::isfinite(len)) return;
    // The light's index is truncated here, while the point light and d3d_light_enable take theirs
    // through Real_ToInt; whole numbers name the same light in all three.
    Graphics::DefineDirectionalLight(Real_Truncate(a[0].val), dx / len, dy / len, dz / len, C(a, 4));
}
BUILTIN(D3dLightDefinePoint) { Graphics::DefinePointLight(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), C(a, 5)); }
BUILTIN(D3dLightEnable) { Graphics::EnableLight(I(a, 0), B(a, 1)); }

// ---------------------------------------------------------------- models
bool ModelFileArgs(const ScriptValue* a) { return !ScriptValue_IsString(&a[0]) && ScriptValue_IsString(&a[1]); }

// The result is the index that the other model built-ins take as their first argument.
BUILTIN(D3dModelCreate) { Set(result, Model_Create()); }
BUILTIN(D3dModelDestroy) { Model_Destroy(I(a, 0)); }
BUILTIN(D3dModelClear) {
    // Model_Get gives null when it has no model for the index, and the call then does nothing.
    if (CModel3D* m = Model_Get(I(a, 0))) m->Clear();
}
BUILTIN(D3dModelLoad) {
    // The result is -1 when the index is a text or the name is not one, 0 when no readable file is
    // found and 1 when one is.
    Set(result, -1);
    if (!ModelFileArgs(a)) return;
    const char* name = ScriptValue_Text(&a[1]);
    char path[kLoadSavePathSize];
    // The name is resolved to a full path first; the message shows the name as the script gave it.
    if (!ResourceTable_ResolveReadable(name, path, int32_t(sizeof path))) {
        Set(result, 0);
        g_pConsole->Output("d3d_model_load - unable to find file %s\n", name);
        return;
    }
    // The 1 stands for a file that was found. It is set before the model is looked up, and what
    // Load makes of the file does not change it.
    Set(result, 1);
    if (CModel3D* m = Model_Get(I(a, 0))) m->Load(path);
}
BUILTIN(D3dModelSave) {
    // The result starts at -1 for wrong argument types and drops to 0 once they are right, so each
    // early return below already carries its answer; only a successful Save turns it into 1.
    Set(result, -1);
    if (!ModelFileArgs(a)) return;
    Set(result, 0);
    CModel3D* m = Model_Get(I(a, 0));
    char path[kLoadSavePathSize];
    // The file is written where its folder already is: a missing folder is a file that cannot
    // be opened, not one to make.
    if (!m || !LoadSave_ResolveSaveAreaPath(path, int32_t(sizeof path), ScriptValue_Text(&a[1]))) return;
    // Here, unlike in d3d_model_load, the outcome of the file work itself decides the result.
    Set(result, m->Save(path) ? 1 : 0);
}
BUILTIN(D3dModelDraw) {
    // Three reals and one integer follow the model index; an index without a model draws nothing.
    if (CModel3D* m = Model_Get(I(a, 0))) m->Draw(F(a, 1), F(a, 2), F(a, 3), I(a, 4));
}
// From here on nothing is drawn: each built-in records a command in the model. The numbers are the
// command type, 0 to 15, the parameter count without the model index, and then the positions of
// the rounded parameter and of the flag, where there are any.
BUILTIN(D3dModelPrimitiveBegin) { Command(a, 0, 1, 0); }
// The end carries no parameters, so only the model index is read.
BUILTIN(D3dModelPrimitiveEnd) { Command(a, 1, 0); }
BUILTIN(D3dModelVertex) { Command(a, 2, 3); }
// Parameter 3 is the colour, which is script argument 4; the alpha after it stays a real.
BUILTIN(D3dModelVertexColor) { Command(a, 3, 5, 3); }
BUILTIN(D3dModelVertexTexture) { Command(a, 4, 5); }
BUILTIN(D3dModelVertexTextureColor) { Command(a, 5, 7, 5); }
BUILTIN(D3dModelVertexNormal) { Command(a, 6, 6); }
BUILTIN(D3dModelVertexNormalColor) { Command(a, 7, 8, 6); }
BUILTIN(D3dModelVertexNormalTexture) { Command(a, 8, 8); }
// The longest vertex command: it fills all ten parameter slots, with the colour at 8 and the alpha
// at 9.
BUILTIN(D3dModelVertexNormalTextureColor) { Command(a, 9, 10, 8); }
// Six corner values and two repeats. Unlike d3d_draw_block, no texture is among them, so every
// later parameter sits one place earlier than in the drawing form.
BUILTIN(D3dModelBlock) { Command(a, 10, 8); }
// The step count at 9 is rounded and the closed flag at 8 becomes 1 or 0: a flag of 0.7 is stored
// as 1.
BUILTIN(D3dModelCylinder) { Command(a, 11, 10, 9, 8); }
BUILTIN(D3dModelCone) { Command(a, 12, 10, 9, 8); }
// Without a closed flag the step count moves up to parameter 8.
BUILTIN(D3dModelEllipsoid) { Command(a, 13, 9, 8); }
BUILTIN(D3dModelWall) { Command(a, 14, 8); }
BUILTIN(D3dModelFloor) { Command(a, 15, 8); }

#undef BUILTIN

// Each row gives the script name, the handler and the argument count. For the recorded model
// commands the count is one more than the number given to Command, because the model index comes
// first: d3d_model_vertex has 4 here and 3 there. Change both together, or the handler reads an
// argument that the row does not ask for.
const BuiltinEntry kD3D[] = {
    {"d3d_start", F_D3dStart, 0},
    {"d3d_end", F_D3dEnd, 0},
    {"d3d_set_perspective", F_D3dSetPerspective, 1},
    {"d3d_set_hidden", F_D3dSetHidden, 1},
    {"d3d_set_depth", F_D3dSetDepth, 1},
    {"d3d_set_lighting", F_D3dSetLighting, 1},
    {"d3d_set_shading", F_D3dSetShading, 1},
    {"d3d_set_fog", F_D3dSetFog, 4},
    {"d3d_set_culling", F_D3dSetCulling, 1},
    {"d3d_primitive_begin", F_D3dPrimitiveBegin, 1},
    {"d3d_primitive_begin_texture", F_D3dPrimitiveBeginTexture, 2},
    {"d3d_primitive_end", F_D3dPrimitiveEnd, 0},
    {"d3d_vertex", F_D3dVertex, 3},
    {"d3d_vertex_color", F_D3dVertexColor, 5},
    {"d3d_vertex_texture", F_D3dVertexTexture, 5},
    {"d3d_vertex_texture_color", F_D3dVertexTextureColor, 7},
    {"d3d_vertex_normal", F_D3dVertexNormal, 6},
    {"d3d_vertex_normal_color", F_D3dVertexNormalColor, 8},
    {"d3d_vertex_normal_texture", F_D3dVertexNormalTexture, 8},
    {"d3d_vertex_normal_texture_color", F_D3dVertexNormalTextureColor, 10},
    {"d3d_draw_block", F_D3dDrawBlock, 9},
    {"d3d_draw_cylinder", F_D3dDrawCylinder, 11},
    {"d3d_draw_cone", F_D3dDrawCone, 11},
    {"d3d_draw_ellipsoid", F_D3dDrawEllipsoid, 10},
    {"d3d_draw_wall", F_D3dDrawWall, 9},
    {"d3d_draw_floor", F_D3dDrawFloor, 9},
    {"d3d_set_projection", F_D3dSetProjection, 9},
    {"d3d_set_projection_ext", F_D3dSetProjectionExt, 13},
    {"d3d_set_projection_ortho", F_D3dSetProjectionOrtho, 5},
    {"d3d_set_projection_perspective", F_D3dSetProjectionPerspective, 5},
    {"d3d_transform_set_identity", F_D3dTransformSetIdentity, 0},
    {"d3d_transform_set_translation", F_D3dTransformSetTranslation, 3},
    {"d3d_transform_set_scaling", F_D3dTransformSetScaling, 3},
    {"d3d_transform_set_rotation_x", F_D3dTransformSetRotationX, 1},
    {"d3d_transform_set_rotation_y", F_D3dTransformSetRotationY, 1},
    {"d3d_transform_set_rotation_z", F_D3dTransformSetRotationZ, 1},
    {"d3d_transform_set_rotation_axis", F_D3dTransformSetRotationAxis, 4},
    {"d3d_transform_add_translation", F_D3dTransformAddTranslation, 3},
    {"d3d_transform_add_scaling", F_D3dTransformAddScaling, 3},
    {"d3d_transform_add_rotation_x", F_D3dTransformAddRotationX, 1},
    {"d3d_transform_add_rotation_y", F_D3dTransformAddRotationY, 1},
    {"d3d_transform_add_rotation_z", F_D3dTransformAddRotationZ, 1},
    {"d3d_transform_add_rotation_axis", F_D3dTransformAddRotationAxis, 4},
    {"d3d_transform_stack_clear", F_D3dTransformStackClear, 0},
    {"d3d_transform_stack_empty", F_D3dTransformStackEmpty, 0},
    {"d3d_transform_stack_push", F_D3dTransformStackPush, 0},
    {"d3d_transform_stack_pop", F_D3dTransformStackPop, 0},
    {"d3d_transform_stack_top", F_D3dTransformStackTop, 0},
    {"d3d_transform_stack_discard", F_D3dTransformStackDiscard, 0},
    {"d3d_light_define_ambient", F_D3dLightDefineAmbient, 1},
    {"d3d_light_define_direction", F_D3dLightDefineDirection, 5},
    {"d3d_light_define_point", F_D3dLightDefinePoint, 6},
    {"d3d_light_enable", F_D3dLightEnable, 2},
    {"d3d_model_create", F_D3dModelCreate, 0},
    {"d3d_model_destroy", F_D3dModelDestroy, 1},
    {"d3d_model_clear", F_D3dModelClear, 1},
    {"d3d_model_load", F_D3dModelLoad, 2},
    {"d3d_model_save", F_D3dModelSave, 2},
    {"d3d_model_draw", F_D3dModelDraw, 5},
    {"d3d_model_primitive_begin", F_D3dModelPrimitiveBegin, 2},
    {"d3d_model_primitive_end", F_D3dModelPrimitiveEnd, 1},
    {"d3d_model_vertex", F_D3dModelVertex, 4},
    {"d3d_model_vertex_color", F_D3dModelVertexColor, 6},
    {"d3d_model_vertex_texture", F_D3dModelVertexTexture, 6},
    {"d3d_model_vertex_texture_color", F_D3dModelVertexTextureColor, 8},
    {"d3d_model_vertex_normal", F_D3dModelVertexNormal, 7},
    {"d3d_model_vertex_normal_color", F_D3dModelVertexNormalColor, 9},
    {"d3d_model_vertex_normal_texture", F_D3dModelVertexNormalTexture, 9},
    {"d3d_model_vertex_normal_texture_color", F_D3dModelVertexNormalTextureColor, 11},
    {"d3d_model_block", F_D3dModelBlock, 9},
    {"d3d_model_cylinder", F_D3dModelCylinder, 11},
    {"d3d_model_cone", F_D3dModelCone, 11},
    {"d3d_model_ellipsoid", F_D3dModelEllipsoid, 10},
    {"d3d_model_wall", F_D3dModelWall, 9},
    {"d3d_model_floor", F_D3dModelFloor, 9},
};

}  // namespace

// The table is private to this file, so this call is what makes the d3d names known. A new
// built-in needs a handler and a row, and nothing here changes.
void InitD3DFunctions() {
    Code_Function_AddAll(kD3D);
}
