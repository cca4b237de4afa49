/*
 * Builds vectors and 4x4 matrices for a pipeline that multiplies row vectors from the left. The
 * matrix functions write all sixteen elements, so out needs no earlier setup. The view matrix is
 * assembled from the vector helpers, while the projections map depth zNear to 0 and zFar to 1; the
 * perspective ones do so after the divide by w.
 */
#include "Platform/Maths.h"

#include <cmath>
#include <cstring>

namespace {
// Degrees to radians, rounded to float before the cosine and sine are taken.
float ToRadians(float degrees) { return static_cast<float>(degrees * 0.01745329238474369); }
}  // namespace

void Vector3_Subtract(Vector3* out, const Vector3* a, const Vector3* b) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
}

float Vector3_Dot(const Vector3* a, const Vector3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void Vector3_Cross(Vector3* out, const Vector3* a, const Vector3* b) {
    // Formed aside so that out may be a or b.
    Vector3 r = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = r;
}

void Vector3_Normalise(Vector3* v) {
    float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    float inv = 1.0f / len;
    v->x *= inv;
    v->y *= inv;
    v->z *= inv;
}

void Vector3_Normalised(const Vector3* v, Vector3* out) {
    Vector3 r = *v;
    Vector3_Normalise(&r);
    *out = r;
}

// With row vectors the product applies a first and then b, so a world matrix goes on the left of a
// view matrix.
void Matrix_Multiply(Matrix* out, const Matrix* a, const Matrix* b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
}

void Matrix_SetIdentity(Matrix* out) {
    std::memset(out, 0, sizeof *out);
    out->m[0][0] = out->m[1][1] = out->m[2][2] = out->m[3][3] = 1.0f;
}

void Matrix_SetRotationX(Matrix* out, float degrees) {
    float a = ToRadians(degrees), c = std::cos(a), s = std::sin(a);
    Matrix_SetIdentity(out);
    out->m[1][1] = c;
    out->m[1][2] = -s;
    out->m[2][1] = s;
    out->m[2][2] = c;
}

void Matrix_SetRotationY(Matrix* out, float degrees) {
    float a = ToRadians(degrees), c = std::cos(a), s = std::sin(a);
    Matrix_SetIdentity(out);
    out->m[0][0] = c;
    out->m[0][2] = s;
    out->m[2][0] = -s;
    out->m[2][2] = c;
}

// At 90 degrees the row vector (1, 0, 0) becomes row 0, (0, -1, 0) up to rounding.
void Matrix_SetRotationZ(Matrix* out, float degrees) {
    float a = ToRadians(degrees), c = std::cos(a), s = std::sin(a);
    Matrix_SetIdentity(out);
    out->m[0][0] = c;
    out->m[0][1] = -s;
    out->m[1][0] = s;
    out->m[1][1] = c;
}

// The caller's axis is left at unit length, which the terms below rely on. For axis (0, 0, 1) and
// 90 degrees, m[0][1] is 1, so (1, 0, 0) goes to (0, 1, 0).
void Matrix_SetRotationAxis(Matrix* out, Vector3* axis, float degrees) {
    Vector3_Normalise(axis);
    float a = ToRadians(degrees), c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    float x = axis->x, y = axis->y, z = axis->z;
    std::memset(out, 0, sizeof *out);
    out->m[0][0] = c + t * x * x;
    out->m[0][1] = t * x * y + s * z;
    out->m[0][2] = t * x * z - s * y;
    out->m[1][0] = t * x * y - s * z;
    out->m[1][1] = c + t * y * y;
    out->m[1][2] = t * y * z + s * x;
    out->m[2][0] = t * x * z + s * y;
    out->m[2][1] = t * y * z - s * x;
    out->m[2][2] = c + t * z * z;
    out->m[3][3] = 1.0f;
}

// The axes come from cross products in a fixed order: z towards the target, x from up and z, y
// from z and x. An eye equal to the target, or an up vector along the view, leaves a zero vector
// to normalise and so gives non-numbers.
void Matrix_SetLookAt(Matrix* out, const Vector3* eye, const Vector3* target, const Vector3* up) {
    Vector3 z, x, y, u;
    Vector3_Subtract(&z, target, eye);
    Vector3_Normalise(&z);
    Vector3_Normalised(up, &u);
    Vector3_Cross(&x, &u, &z);
    Vector3_Normalise(&x);
    Vector3_Cross(&y, &z, &x);
    Vector3_Normalise(&y);
    std::memset(out, 0, sizeof *out);
    out->m[0][0] = x.x; out->m[1][0] = x.y; out->m[2][0] = x.z;
    out->m[0][1] = y.x; out->m[1][1] = y.y; out->m[2][1] = y.z;
    out->m[0][2] = z.x; out->m[1][2] = z.y; out->m[2][2] = z.z;
    // Moves the eye to the origin. With the eye at (0, 0, -10) looking at the origin, m[3][2] is
    // 10, so the origin lands at depth 10.
    out->m[3][0] = -Vector3_Dot(&x, eye);
    out->m[3][1] = -Vector3_Dot(&y, eye);
    out->m[3][2] = -Vector3_Dot(&z, eye);
    out->m[3][3] = 1.0f;
}

void Matrix_SetPerspectiveFov(Matrix* out, float fov, float aspect, float zNear, float zFar) {
    float h = 1.0f / std::tan(fov / 2.0f);
    std::memset(out, 0, sizeof *out);
    out->m[0][0] = h / aspect;
    out->m[1][1] = h;
    out->m[2][2] = zFar / (zFar - zNear);
    // Copies the view depth into w, which the later divide uses. With zNear 1 and zFar 2, m[2][2]
    // is 2 and m[3][2] is -2: depth 1 gives 0 / 1 = 0 and depth 2 gives 2 / 2 = 1.
    out->m[2][3] = 1.0f;
    out->m[3][2] = -zNear * zFar / (zFar - zNear);
}

// Here width and height are the view's size at the near plane: x = width / 2 at depth zNear
// becomes zNear, and dividing by w gives 1.
void Matrix_SetPerspective(Matrix* out, float width, float height, float zNear, float zFar) {
    std::memset(out, 0, sizeof *out);
    out->m[0][0] = 2.0f * zNear / width;
    out->m[1][1] = 2.0f * zNear / height;
    out->m[2][2] = zFar / (zFar - zNear);
    out->m[2][3] = 1.0f;
    out->m[3][2] = -zNear * zFar / (zFar - zNear);
}

void Matrix_SetOrtho(Matrix* out, float width, float height, float zNear, float zFar) {
    std::memset(out, 0, sizeof *out);
    out->m[0][0] = 2.0f / width;
    out->m[1][1] = 2.0f / height;
    // Depth is linear here, as w stays 1. With zNear 1 and zFar 5 the scale is 0.25 and the offset
    // -0.25, so 1 maps to 0 and 5 to 1.
    out->m[2][2] = 1.0f / (zFar - zNear);
    out->m[3][2] = zNear / (zNear - zFar);
    out->m[3][3] = 1.0f;
}
