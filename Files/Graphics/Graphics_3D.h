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
