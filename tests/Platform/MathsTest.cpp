/*
 * Pins down the conventions of the maths, CRC and sleep functions with small inputs whose results
 * can be worked out by hand. Matrices are tried on row vectors through Transform or compared
 * element by element with a matrix built another way. The CRC tests compare whole, split and
 * eight-byte hashing of the same bytes, and the last test swaps in a sleep hook that it has to
 * take out again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Platform/CRC.h"
#include "Platform/Maths.h"
#include "Platform/Mutex.h"
#include "Platform/Platform.h"

namespace {
// Multiplies a row vector by the matrix, so row i is the image of axis i and a translation sits in
// row 3.
void Transform(const Matrix& m, const float in[4], float out[4]) {
    for (int j = 0; j < 4; ++j) out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
}
void ExpectMatrixNear(const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-6f) << i << "," << j;
}
}  // namespace

TEST(Maths, RotationZMapsXToMinusY) {
    Matrix r;
    // The angle is in degrees. At 90 the first row becomes (0, -1, 0, 0), which is what the point
    // on X turns into.
    Matrix_SetRotationZ(&r, 90.0f);
    const float p[4] = {1, 0, 0, 1};
    float q[4];
    Transform(r, p, q);
    EXPECT_NEAR(q[0], 0.0f, 1e-6f);
    EXPECT_NEAR(q[1], -1.0f, 1e-6f);
    EXPECT_NEAR(q[2], 0.0f, 1e-6f);
    EXPECT_NEAR(q[3], 1.0f, 1e-6f);
}

TEST(Maths, AxisRotationAgreesWithTheAxisBuilders) {
    Matrix a, b;
    Vector3 z = {0, 0, 5};  // normalised in place
    Matrix_SetRotationAxis(&a, &z, 30.0f);
    EXPECT_FLOAT_EQ(z.z, 1.0f);
    // The axis form is the transpose convention of the plain Z builder.
    Matrix_SetRotationZ(&b, -30.0f);
    ExpectMatrixNear(a, b);
    Vector3 x = {2, 0, 0};
    Matrix_SetRotationAxis(&a, &x, 45.0f);
    Matrix_SetRotationX(&b, -45.0f);
    ExpectMatrixNear(a, b);
}

TEST(Maths, OrthoUnitIsIdentityAndProjectionsPlaceTheirTerms) {
    Matrix o, id;
    // Width 2, height 2 and depth 0 to 1 give scales 2/2, 2/2 and 1/(1 - 0) with no depth offset,
    // hence the identity.
    Matrix_SetOrtho(&o, 2, 2, 0, 1);
    Matrix_SetIdentity(&id);
    ExpectMatrixNear(o, id);

    Matrix p;
    // The angle here is in radians. Half of it is 45 degrees, with cotangent 1, divided by the
    // aspect 2 for x. Depth uses 3/(3 - 1) = 1.5 and -1.5, so z = 1 maps to 0 and z = 3 to (4.5 -
    // 1.5)/3 = 1.
    Matrix_SetPerspectiveFov(&p, static_cast<float>(M_PI / 2), 2.0f, 1.0f, 3.0f);
    EXPECT_NEAR(p.m[0][0], 0.5f, 1e-6f);
    EXPECT_NEAR(p.m[1][1], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.m[2][2], 1.5f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -1.5f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    // Takes the size of the near plane instead of an angle: 2 * 2/4 = 1, 2 * 2/8 = 0.5, and the
    // depth offset -2 * 4/(4 - 2) = -4.
    Matrix_SetPerspective(&p, 4, 8, 2, 4);
    EXPECT_FLOAT_EQ(p.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(p.m[1][1], 0.5f);
    EXPECT_FLOAT_EQ(p.m[3][2], -4.0f);
}

TEST(Maths, LookAtMovesTheEyeToTheOriginLookingDownZ) {
    // The up vector has length 3 to show that its length does not scale the view: a point one unit
    // above the eye must come out at y = 1.
    Vector3 eye = {1, 2, 3}, target = {1, 2, 10}, up = {0, 3, 0};
    Matrix v;
    Matrix_SetLookAt(&v, &eye, &target, &up);
    const float e[4] = {1, 2, 3, 1}, t[4] = {1, 2, 10, 1}, u[4] = {1, 3, 3, 1};
    float q[4];
    Transform(v, e, q);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], 0.0f, 1e-5f);
    Transform(v, t, q);
    EXPECT_NEAR(q[2], 7.0f, 1e-5f);
    Transform(v, u, q);
    EXPECT_NEAR(q[1], 1.0f, 1e-5f);
    EXPECT_NEAR(q[0], 0.0f, 1e-5f);
}

TEST(Maths, MultiplyIntoAnOperandGivesTheProduct) {
    Matrix a, b, expect;
    Matrix_SetRotationZ(&a, 30.0f);
    Matrix_SetRotationX(&b, 60.0f);
    Matrix_Multiply(&expect, &a, &b);
    // The result overwrites the first operand, so elements must not be stored while they are still
    // needed as input.
    Matrix_Multiply(&a, &a, &b);
    ExpectMatrixNear(a, expect);
}

TEST(Maths, VectorHelpers) {
    Vector3 a = {1, 2, 3}, b = {4, 5, 6}, c;
    Vector3_Cross(&c, &a, &b);
    EXPECT_EQ(c.x, -3.0f);
    EXPECT_EQ(c.y, 6.0f);
    EXPECT_EQ(c.z, -3.0f);
    EXPECT_EQ(Vector3_Dot(&a, &b), 32.0f);
    Vector3_Subtract(&c, &b, &a);
    EXPECT_EQ(c.x, 3.0f);
    Vector3 n;
    Vector3 v = {3, 0, 4};
    Vector3_Normalised(&v, &n);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    // Unlike the rotation axis above, the source vector is left alone.
    EXPECT_EQ(v.x, 3.0f);
}

TEST(CRC, HashesAreTheComplementOfTheUsualCrc32) {
    EXPECT_TRUE(CRC_CheckTable());
    EXPECT_EQ(CRC_HashString("abc"), 0xCADBBE3Du);
    EXPECT_EQ(CRC_HashBuffer("abc", 3), 0xCADBBE3Du);
    // With no bytes the result is the starting value, and a negative length counts as no bytes.
    EXPECT_EQ(CRC_HashString(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC_HashBuffer("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC_HashBuffer("abc", -1), 0xFFFFFFFFu);
    EXPECT_EQ(~CRC_HashString("123456789"), 0xCBF43926u);
    // A hash can be continued directly because the final inversion of the usual CRC-32 is left
    // out.
    EXPECT_EQ(CRC_UpdateString("c", CRC_HashString("ab")), 0xCADBBE3Du);
    EXPECT_EQ(CRC_UpdateBuffer("bc", 2, CRC_HashBuffer("a", 1)), 0xCADBBE3Du);
    // Four bytes at a time and one at a time agree, wherever a text is split.
    const char text[] = "The quick brown fox jumps over the lazy dog";
    const uint32_t whole = CRC_HashString(text);
    EXPECT_EQ(~whole, 0x414FA339u);
    // The text has 43 characters, so the cuts include an empty first part and an empty second
    // part.
    for (int32_t cut = 0; cut <= 43; ++cut)
        EXPECT_EQ(CRC_UpdateString(text + cut, CRC_HashBuffer(text, cut)), whole) << cut;
    // Eight bytes in one step (the map's real keys) answer what the buffer form does.
    for (int32_t i = 0; i < 43 - 8; ++i) EXPECT_EQ(CRC_Hash8(text + i), CRC_HashBuffer(text + i, 8)) << i;
    // Hashing goes by raw bytes, so 0.0 and -0.0 are separate cases although they compare equal.
    for (double d : {0.0, -0.0, 1.0, -1.5, 3e300, 299997.0, 0.25}) EXPECT_EQ(CRC_Hash8(&d), CRC_HashBuffer(&d, 8)) << d;
    CRC_InitTable();
    EXPECT_TRUE(CRC_CheckTable());
}

namespace {
// Holds -1 while the hook has not run. It lives outside the test so that the hook's lambda needs
// no capture.
int64_t g_slept = -1;
}

TEST(Platform, SleepGoesThroughTheHook) {
    Support_SetSleepHook([](int64_t us) { g_slept = us; });
    Support_Sleep(1234);
    EXPECT_EQ(g_slept, 1234);
    g_slept = -1;
    // A negative time must not reach the hook.
    Support_Sleep(-5);
    EXPECT_EQ(g_slept, -1);
    // The hook is global and would otherwise stay in place for later tests.
    Support_SetSleepHook(nullptr);
    Support_Sleep(1);  // the plain thread sleep
    EXPECT_EQ(g_slept, -1);
    Mutex m("achievements");
    EXPECT_TRUE(m.Lock());
    m.Unlock();
}
