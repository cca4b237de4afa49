// Three-component vectors and 4x4 matrices for the 3D transforms and projections. Everything is
// single precision. Matrices are row-major and points are row vectors multiplied on the left, so
// a translation sits in row 3.
#pragma once

struct Vector3 {
    float x, y, z;
};

struct Matrix {
    float m[4][4];  // m[row][column]
};

void Vector3_Subtract(Vector3* out, const Vector3* a, const Vector3* b);
float Vector3_Dot(const Vector3* a, const Vector3* b);
void Vector3_Cross(Vector3* out, const Vector3* a, const Vector3* b);
// Scales v to unit length in place; a zero vector becomes non-numbers.
void Vector3_Normalise(Vector3* v);
void Vector3_Normalised(const Vector3* v, Vector3* out);

// out = a x b. out may be a or b: the product is formed aside first.
void Matrix_Multiply(Matrix* out, const Matrix* a, const Matrix* b);
void Matrix_SetIdentity(Matrix* out);
// Rotations take their angle in degrees.
void Matrix_SetRotationX(Matrix* out, float degrees);
void Matrix_SetRotationY(Matrix* out, float degrees);
void Matrix_SetRotationZ(Matrix* out, float degrees);
// The axis is normalised in place first.
void Matrix_SetRotationAxis(Matrix* out, Vector3* axis, float degrees);
// Left-handed view matrix looking from eye towards target.
void Matrix_SetLookAt(Matrix* out, const Vector3* eye, const Vector3* target, const Vector3* up);
// Left-handed perspective from a vertical field of view in radians.
void Matrix_SetPerspectiveFov(Matrix* out, float fov, float aspect, float zNear, float zFar);
void Matrix_SetPerspective(Matrix* out, float width, float height, float zNear, float zFar);
void Matrix_SetOrtho(Matrix* out, float width, float height, float zNear, float zFar);
