// 3D mode, the drawing depth, the cameras, the world transform and its stack.
#pragma once
#include <cstdint>

bool GR_3D_Set_Mode(bool on);
void GR_3D_Set_Depth(float z);
void GR_3D_Clear_Depth();

void GR_3D_Set_Projection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz);
void GR_3D_Set_Projection_Ext(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                              float angle, float aspect, float znear, float zfar);
void GR_3D_Set_Projection_Ortho(float x, float y, float w, float h, float angle);
void GR_3D_Set_Projection_Perspective(float x, float y, float w, float h, float angle);

void GR_3D_Transform_Set_Identity();
void GR_3D_Transform_Set_Translation(float x, float y, float z);
void GR_3D_Transform_Set_Scaling(float x, float y, float z);
void GR_3D_Transform_Set_Rotation_X(float angle);
void GR_3D_Transform_Set_Rotation_Y(float angle);
void GR_3D_Transform_Set_Rotation_Z(float angle);
void GR_3D_Transform_Set_Rotation_Axis(float x, float y, float z, float angle);
void GR_3D_Transform_Add_Translation(float x, float y, float z);
void GR_3D_Transform_Add_Scaling(float x, float y, float z);
void GR_3D_Transform_Add_Rotation_X(float angle);
void GR_3D_Transform_Add_Rotation_Y(float angle);
void GR_3D_Transform_Add_Rotation_Z(float angle);
void GR_3D_Transform_Add_Rotation_Axis(float x, float y, float z, float angle);

// The world-transform stack holds 51 matrices and lasts across frames and rooms until cleared.
void GR_3D_Stack_Clear();
bool GR_3D_Stack_Empty();
bool GR_3D_Stack_Push();
bool GR_3D_Stack_Pop();
bool GR_3D_Stack_Top();
bool GR_3D_Stack_Discard();

// Hand-built 3D primitives: begin, up to 1001 vertices, end. Vertices without their own colour
// carry the draw colour with bit 0 cleared; own colours have bit 0 set, which is what lets a
// compiled model recolour only the former.
void GR_3D_Primitive_Begin(int32_t kind, int32_t texture);
void GR_3D_Vertex(float x, float y, float z);
void GR_3D_Vertex_Color(float x, float y, float z, uint32_t colour, float alpha);
void GR_3D_Vertex_Texture(float x, float y, float z, float u, float v);
void GR_3D_Vertex_Texture_Color(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void GR_3D_Vertex_Normal(float x, float y, float z, float nx, float ny, float nz);
void GR_3D_Vertex_Normal_Color(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void GR_3D_Vertex_Normal_Texture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_3D_Vertex_Normal_Texture_Color(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                       uint32_t colour, float alpha);
void GR_3D_Primitive_End();
// Vertices the primitive under construction holds.
int32_t GR_3D_Primitive_Count();

// The shapes switch texture repeat on while they draw and put it back after.
void GR_3D_Draw_Block(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                      float vrepeat);
void GR_3D_Draw_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                         float vrepeat, bool closed, int32_t steps);
void GR_3D_Draw_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                     float vrepeat, bool closed, int32_t steps);
void GR_3D_Draw_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                          float vrepeat, int32_t steps);
void GR_3D_Draw_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                     float vrepeat);
void GR_3D_Draw_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                      float vrepeat);
