/*
 * Builds the view, projection and world matrices of 3D drawing and hands them to the graphics
 * layer, where slot 0 is the view, slot 1 the projection and slot 2 the world. The world is not
 * mirrored here: each add reads it back from the graphics layer, multiplies it and stores it
 * again. A small stack in this file saves and restores the world, while the cameras replace the
 * view and, apart from the plain one, the projection too.
 */
#include "Files/Graphics/Graphics_3D.h"

#include <algorithm>
#include <cmath>

#include "Files/Graphics/Graphics_Scene.h"
#include "Files/Graphics_API/Graphics_API.h"
#include "Files/Sprite/Sprite_Graphics.h"
#include "Platform/Maths.h"

namespace {

constexpr int kWorld = 2;
constexpr int kStackSize = 51;

// Entries 0 to g_top hold saved worlds; g_top is -1 when the stack is empty and at most 50.
Matrix g_stack[kStackSize];
int32_t g_top = -1;

// Scaling by s followed by translation by t.
Matrix ScaleMove(float sx, float sy, float sz, float tx, float ty, float tz) {
    // Points are row vectors, so the translation sits in the last row and is not scaled: x = 3
    // with sx = 2 and tx = 5 gives 11.
    Matrix m;
    Matrix_SetIdentity(&m);
    m.m[0][0] = sx;
    m.m[1][1] = sy;
    m.m[2][2] = sz;
    m.m[3][0] = tx;
    m.m[3][1] = ty;
    m.m[3][2] = tz;
    return m;
}
Matrix Translation(float x, float y, float z) { return ScaleMove(1, 1, 1, x, y, z); }
Matrix Scaling(float x, float y, float z) { return ScaleMove(x, y, z, 0, 0, 0); }
Matrix RotationX(float a) {
    Matrix m;
    Matrix_SetRotationX(&m, a);
    return m;
}
Matrix RotationY(float a) {
    Matrix m;
    Matrix_SetRotationY(&m, a);
    return m;
}
Matrix RotationZ(float a) {
    Matrix m;
    Matrix_SetRotationZ(&m, a);
    return m;
}
// The axis form turns by the negated angle, so that about +z it agrees with the z rotation.
Matrix RotationAxis(float x, float y, float z, float a) {
    Matrix m;
    Vector3 axis{x, y, z};
    Matrix_SetRotationAxis(&m, &axis, -a);
    return m;
}

// The new transform applies after the current world.
void AddWorld(const Matrix& m) {
    // The result is written over cur, which is also the left operand, so Matrix_Multiply has to
    // accept that. Swapping the operands would apply the new transform before the current world.
    Matrix cur;
    Graphics::GetTransform(kWorld, &cur);
    Matrix_Multiply(&cur, &cur, &m);
    Graphics::SetTransform(kWorld, cur);
}

// Looking from the centre of the rectangle down +z, turned by the view angle (radians).
void CentredLookAt(float x, float y, float w, float h, double a, float eyeZ) {
    // The centre is worked out in double and then narrowed: x = 100 and w = 640 give 420. At angle
    // 0 the up vector is +y.
    Vector3 c{float(double(x) + double(w) * 0.5), float(double(y) + double(h) * 0.5), 0.0f};
    Vector3 eye{c.x, c.y, eyeZ};
    Vector3 up{float(std::sin(a)), float(std::cos(a)), 0.0f};
    Matrix view;
    Matrix_SetLookAt(&view, &eye, &c, &up);
    Graphics::SetTransform(0, view);
}

}  // namespace

// Answers true whether or not the mode changed. The flush comes first so that drawing already
// batched goes out under the old mode. Perspective and hidden-surface removal follow the mode, but
// asking for the mode already in force returns early and leaves both switches as they are.
bool GR_3D_Set_Mode(bool on) {
    if (GraphicsHooks::g_3DMode == on) return true;
    Graphics::Flush();
    GraphicsHooks::g_3DMode = on;
    GR_D3D_Set_Perspective_Flag(on);
    GR_Set_Hidden(on);
    return true;
}

// Outside 3D mode the depth is forced to 0 whatever z is. Inside it, z is held to the span around
// the orthographic camera: 20000 becomes 16000.
void GR_3D_Set_Depth(float z) {
    if (!GraphicsHooks::g_3DMode) {
        GraphicsHooks::g_DrawDepth = 0.0f;
        return;
    }
    GraphicsHooks::g_DrawDepth = std::clamp(z, -16000.0f, 16000.0f);
}

void GR_3D_Clear_Depth() { Graphics::Clear(0, 1.0f, 0, 2 | 4); }

// Changes the view alone; the projection matrix set by an earlier camera stays in force.
void GR_3D_Set_Projection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz) {
    Vector3 from{fx, fy, fz}, to{tx, ty, tz}, up{ux, uy, uz};
    Matrix view;
    Matrix_SetLookAt(&view, &from, &to, &up);
    Graphics::SetTransform(0, view);
}

void GR_3D_Set_Projection_Ext(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                              float angle, float aspect, float znear, float zfar) {
    GR_3D_Set_Projection(fx, fy, fz, tx, ty, tz, ux, uy, uz);
    Matrix proj;
    // The angle arrives in degrees and is turned into radians: 60 becomes about 1.047.
    Matrix_SetPerspectiveFov(&proj, float(double(angle) * 0.017453292), aspect, znear, zfar);
    Graphics::SetTransform(1, proj);
    g_SpriteDrawState.projectionOverride = false;
}

void GR_3D_Set_Projection_Ortho(float x, float y, float w, float h, float angle) {
    // The eye stands at z = -16000 and the far plane is 32000 away, so depths from -15999 to 16000
    // are in view. The angle is in degrees and is negated.
    CentredLookAt(x, y, w, h, -double(angle) * 3.1415927 / 180.0, -16000.0f);
    Matrix proj;
    // The negative height flips the y axis of the projection.
    Matrix_SetOrtho(&proj, w, -h, 1.0f, 32000.0f);
    Graphics::SetTransform(1, proj);
    g_SpriteDrawState.projectionOverride = true;
}

void GR_3D_Set_Projection_Perspective(float x, float y, float w, float h, float angle) {
    // The eye stands w in front of the z = 0 plane, a distance that the projection below depends
    // on.
    CentredLookAt(x, y, w, h, -double(angle) * 0.017453292, -w);
    Matrix proj;
    // The near plane, 1 away, is 1 wide and h / w high, so at distance w the view covers exactly w
    // by h. With 640 by 480 that is 1 by 0.75 at the near plane and 640 by 480 at z = 0.
    Matrix_SetPerspective(&proj, w / w, h / w, 1.0f, 32000.0f);
    Graphics::SetTransform(1, proj);
    g_SpriteDrawState.projectionOverride = false;
}

void GR_3D_Transform_Set_Identity() { Graphics::SetTransform(kWorld, Translation(0, 0, 0)); }
void GR_3D_Transform_Set_Translation(float x, float y, float z) { Graphics::SetTransform(kWorld, Translation(x, y, z)); }
void GR_3D_Transform_Set_Scaling(float x, float y, float z) { Graphics::SetTransform(kWorld, Scaling(x, y, z)); }
void GR_3D_Transform_Set_Rotation_X(float a) { Graphics::SetTransform(kWorld, RotationX(a)); }
void GR_3D_Transform_Set_Rotation_Y(float a) { Graphics::SetTransform(kWorld, RotationY(a)); }
void GR_3D_Transform_Set_Rotation_Z(float a) { Graphics::SetTransform(kWorld, RotationZ(a)); }
void GR_3D_Transform_Set_Rotation_Axis(float x, float y, float z, float a) {
    Graphics::SetTransform(kWorld, RotationAxis(x, y, z, a));
}
void GR_3D_Transform_Add_Translation(float x, float y, float z) { AddWorld(Translation(x, y, z)); }
void GR_3D_Transform_Add_Scaling(float x, float y, float z) { AddWorld(Scaling(x, y, z)); }
void GR_3D_Transform_Add_Rotation_X(float a) { AddWorld(RotationX(a)); }
void GR_3D_Transform_Add_Rotation_Y(float a) { AddWorld(RotationY(a)); }
void GR_3D_Transform_Add_Rotation_Z(float a) { AddWorld(RotationZ(a)); }
void GR_3D_Transform_Add_Rotation_Axis(float x, float y, float z, float a) { AddWorld(RotationAxis(x, y, z, a)); }

void GR_3D_Stack_Clear() { g_top = -1; }
bool GR_3D_Stack_Empty() { return g_top < 0; }
// Saves a copy and leaves the world as it is. With 51 matrices held it answers false and saves
// nothing.
bool GR_3D_Stack_Push() {
    if (g_top >= kStackSize - 1) return false;
    ++g_top;
    Graphics::GetTransform(kWorld, &g_stack[g_top]);
    return true;
}
bool GR_3D_Stack_Pop() {
    if (g_top < 0) return false;
    Graphics::SetTransform(kWorld, g_stack[g_top]);
    --g_top;
    return true;
}
// Restores the saved world but keeps it on the stack, so it can be restored again; discard does
// the opposite and drops the entry without touching the world.
bool GR_3D_Stack_Top() {
    if (g_top < 0) return false;
    Graphics::SetTransform(kWorld, g_stack[g_top]);
    return true;
}
bool GR_3D_Stack_Discard() {
    if (g_top < 0) return false;
    --g_top;
    return true;
}
