// The maths family: random numbers, rounding, powers and logarithms, trigonometry, aggregates
// and 2D/3D geometry, registered together with the string family. Many results go through
// single precision on purpose: games compare them, so the rounding points are part of what a
// result is.
#include <cmath>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_String.h"
#include "Files/Run/Run_Steps.h"
#include "Files/Run/Win32/Run_WindowM.h"

namespace {

// Angles turn into radians with pi as its single-precision value.
constexpr double kPi = 3.1415927410125732;

// The random seed game code gave last, kept apart from the generator's state: 0 until set.
uint32_t g_scriptSeed = 0;

// Rounds to single precision and widens again, so 0.1 becomes 0.10000000149011612. Each F in a
// formula below is one rounding point; dropping, adding or moving one can change the last digits
// of a result.
inline double F(double d) { return static_cast<double>(static_cast<float>(d)); }
inline double Arg(const ScriptValue* a, int i) { return a[i].val; }
inline void Set(ScriptValue* r, double d) { ScriptValue_SetReal(r, d); }

// ---- random ----------------------------------------------------------------------------------
void F_Random(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    Set(r, static_cast<double>(Random_Real()) * Arg(a, 0));
}
// The bounds may come in either order, because the width is taken as an absolute value and the
// smaller bound is added: for 10 and 4 a draw of 0.5 gives 0.5 * 6 + 4 = 7.
void F_RandomRange(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    double lo = Arg(a, 0), hi = Arg(a, 1);
    Set(r, static_cast<double>(Random_Real()) * std::fabs(lo - hi) + std::fmin(lo, hi));
}
void F_IRandom(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    // The + 1.0 makes the upper bound itself reachable. For an argument of 9.7 the factor is 9 + 1
    // = 10, so a draw of 0.5 gives 5 and one of 0.95 gives 9.
    Set(r, std::trunc(static_cast<double>(Random_Real()) * (std::trunc(Arg(a, 0)) + 1.0)));
}
// The lower bound is added as given, so a fractional one gives fractional results.
void F_IRandomRange(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    double lo = Arg(a, 0), hi = Arg(a, 1);
    // Both bounds are truncated for the width only. For 2.5 and 5 a draw of 0.5 gives trunc(0.5 *
    // 4) + 2.5 = 4.5.
    Set(r, std::trunc(static_cast<double>(Random_Real()) * (std::trunc(hi) - std::trunc(lo) + 1.0)) + lo);
}
// The one way in for seeds from game code. random_set_seed and randomize both come through here,
// so the remembered seed and the generator start from the same number; later draws leave the
// remembered one alone.
void SeedFromScript(uint32_t seed) {
    g_scriptSeed = seed;
    Random_SetSeed(seed);
}
void F_RandomSetSeed(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    // Only the low 32 bits of the whole number count: -1 becomes 4294967295, which random_get_seed
    // then reports, and 4294967297 gives the same seed as 1.
    SeedFromScript(static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncateToInt64(Arg(a, 0)))));
    Set(r, 0.0);
}
void F_RandomGetSeed(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) { Set(r, static_cast<double>(g_scriptSeed)); }
void F_Randomize(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue*) {
    uint64_t t = Timing_GetMicroseconds();
    uint32_t lo = static_cast<uint32_t>(t);
    int64_t hi = static_cast<int32_t>(static_cast<uint32_t>(t >> 32));
    // Mixes the clock so that its fast-changing low bits also reach the upper half of the seed:
    // the two halves of the time are added, then the two 16-bit parts of the low half are mixed in
    // crosswise. For t = 0x100020003 the sum is 0x20004, and the two steps turn it into 0x20006
    // and then 0x10006.
    uint64_t s = static_cast<uint64_t>(hi + static_cast<int64_t>(lo)) ^ ((t >> 16) & 0xFFFFu) ^
                 (static_cast<uint64_t>(lo & 0xFFFFu) << 16);
    SeedFromScript(static_cast<uint32_t>(s));
    // The game gets all 64 bits as a signed number while the generator takes the low 32, so this
    // result and random_get_seed differ when the sum goes past 32 bits.
    Set(r, static_cast<double>(static_cast<int64_t>(s)));
}

// ---- rounding and elementary functions --------------------------------------------------------
// floor and ceil of a real in the 32-bit range from its truncation, without the library calls;
// anything else (NaN included) answers what the library's rounding then truncation gives.
inline int32_t FloorToInt(double x) {
    if (x >= -2147483648.0 && x < 2147483648.0) {
        const auto i = static_cast<int32_t>(x);
        // The cast cuts towards zero, so only a negative fraction needs the step down: -2.5 casts
        // to -2, which is greater than -2.5, and becomes -3. At the lower limit the cast is exact,
        // so the subtraction can't overflow.
        return i - (i > x ? 1 : 0);
    }
    return Real_Truncate(std::floor(x));
}
inline int32_t CeilToInt(double x) {
    // The limits differ from those of FloorToInt because the step goes up. A value such as
    // -2147483648.5 still truncates into range, while anything above 2147483647 would step past
    // the largest integer.
    if (x > -2147483649.0 && x <= 2147483647.0) {
        const auto i = static_cast<int32_t>(x);
        return i + (i < x ? 1 : 0);
    }
    return Real_Truncate(std::ceil(x));
}
// Defines a one-argument built-in whose result is expr, written in terms of x. The argument is
// read into x once, so expr may use it several times.
#define TAV_UNARY(name, expr)                                                      \
    void name(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {       \
        double x = Arg(a, 0);                                                      \
        Set(r, (expr));                                                            \
    }
// Only abs rounds to single precision in this group. round, floor and ceil pass through a 32-bit
// integer, so large values give what that conversion gives. sign answers 1 for NaN, because both
// of its tests fail. frac keeps the sign, so -2.25 gives -0.25.
TAV_UNARY(F_Abs, F(std::fabs(F(x))))
TAV_UNARY(F_Round, static_cast<double>(Real_ToInt(x)))
TAV_UNARY(F_Floor, static_cast<double>(FloorToInt(x)))
TAV_UNARY(F_Ceil, static_cast<double>(CeilToInt(x)))
TAV_UNARY(F_Sign, x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0))
TAV_UNARY(F_Frac, x - std::trunc(x))
TAV_UNARY(F_Sqrt, std::sqrt(x))
TAV_UNARY(F_Sqr, x * x)
TAV_UNARY(F_Exp, std::exp(x))
TAV_UNARY(F_Ln, std::log(x))
TAV_UNARY(F_Log2, std::log(x) / std::log(2.0))
TAV_UNARY(F_Log10, std::log10(x))
TAV_UNARY(F_DegToRad, x * kPi / 180.0)
TAV_UNARY(F_RadToDeg, x * 180.0 / kPi)
#undef TAV_UNARY

void F_Logn(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, std::log(Arg(a, 0)) / std::log(Arg(a, 1))); }
// Follows the library's pow, so a negative base with a fractional exponent gives NaN.
void F_Power(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, std::pow(Arg(a, 0), Arg(a, 1))); }

// ---- trigonometry: single-precision arguments and results, tiny results snap to 0 ------------
inline double Trig(double v) {
    float f = static_cast<float>(v);
    // Removes the residue that a rounded pi leaves: the sine of the single-precision pi is about
    // -0.00000009 and becomes a plain 0. NaN fails the comparison and passes through.
    return std::fabs(f) < 0.00001f ? 0.0 : static_cast<double>(f);
}
void F_Sin(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Trig(std::sin(F(Arg(a, 0))))); }
void F_Cos(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Trig(std::cos(F(Arg(a, 0))))); }
void F_Tan(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Trig(std::tan(F(Arg(a, 0))))); }
void F_ArcTan(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) { Set(r, Trig(std::atan(F(Arg(a, 0))))); }
void F_ArcTan2(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    // The vertical part comes first, as in the library's atan2.
    Set(r, Trig(std::atan2(F(Arg(a, 0)), F(Arg(a, 1)))));
}
void ArcFunction(ScriptValue* r, ScriptValue* a, double (*fn)(double), const char* error) {
    // Rounding comes before the range test, so a value just outside through rounding error, such
    // as 1.00000001, becomes 1 and is accepted.
    double x = F(Arg(a, 0));
    // Written as a negated test so that NaN, which fails both comparisons, is reported as well.
    // The built-in then answers 0.
    if (!(x >= -1.0 && x <= 1.0)) {
        Code_Error_ReportRuntime(error, false);
        Set(r, 0.0);
        return;
    }
    Set(r, Trig(fn(x)));
}
void F_ArcSin(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    // The lambda settles on the double version of the overloaded library function and converts to
    // the plain function pointer that ArcFunction takes.
    ArcFunction(r, a, [](double x) { return std::asin(x); }, "Error in function arcsin().");
}
void F_ArcCos(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    ArcFunction(r, a, [](double x) { return std::acos(x); }, "Error in function arccos().");
}

// ---- aggregates ----------------------------------------------------------------------------
void Extreme(ScriptValue* r, int argc, ScriptValue* a, bool smallest, const char* error) {
    // Set first, so that both a call without arguments and a call with a string answer 0.
    Set(r, 0.0);
    if (argc <= 0) return;
    // All arguments are checked before any is compared, so a string in the last place still stops
    // the call and no partial result gets out.
    for (int i = 0; i < argc; ++i)
        if (ScriptValue_IsString(&a[i])) {
            Code_Error_ReportRuntime(error, false);
            return;
        }
    // The comparisons are strict, so a NaN in a later place is skipped, while one in the first
    // place stays the result because nothing compares below or above it.
    double best = a[0].val;
    for (int i = 1; i < argc; ++i)
        if (smallest ? a[i].val < best : a[i].val > best) best = a[i].val;
    Set(r, best);
}
void F_Min(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    Extreme(r, argc, a, true, "Error min(): illegal argument; strings not permitted");
}
void F_Max(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    Extreme(r, argc, a, false, "Error max(): illegal argument; strings not permitted");
}
void F_Mean(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += a[i].val;
    // The test avoids dividing by a count of 0. Unlike min and max, the kinds of the arguments are
    // not checked.
    Set(r, argc > 0 ? sum / argc : 0.0);
}
// The middle value of a sorted copy (the upper middle for an even count); the arguments
// themselves are left as they are.
void F_Median(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    Set(r, 0.0);
    if (argc <= 0) return;
    // The copy has a fixed size, so arguments past kMaxArguments would not take part.
    int n = argc < kMaxArguments ? argc : kMaxArguments;
    double v[kMaxArguments];
    // Insertion sort on "<": fine for 16 values, and a NaN cannot upset it.
    for (int i = 0; i < n; ++i) {
        double x = a[i].val;
        int j = i;
        // Moves larger values one place up until x fits, so v[0] to v[i] are sorted after each
        // round.
        for (; j > 0 && x < v[j - 1]; --j) v[j] = v[j - 1];
        v[j] = x;
    }
    // For 1, 2, 3 and 4 this is v[2], so 3; the two middle values are not averaged.
    Set(r, v[n / 2]);
}
void F_Choose(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    Set(r, 0.0);
    // Keeps Random_Below from being asked for a choice among nothing; the answer is then 0.
    if (argc <= 0) return;
    // Copies the whole value, so the chosen argument may be a string as well as a real.
    ScriptValue_Copy(r, &a[Random_Below(argc)]);
}
void F_Clamp(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    double v = Arg(a, 0), lo = Arg(a, 1), hi = Arg(a, 2);
    // The lower bound is applied first and the upper one last, so with bounds in the wrong order
    // the upper one wins: 5 with 8 and 2 becomes 8 and then 2.
    if (v < lo) v = lo;
    if (hi < v) v = hi;
    Set(r, v);
}
void F_Lerp(ScriptValue* r, CInstance*, CInstance*, int argc, ScriptValue* a) {
    // The amount is not limited to 0..1, so 10 and 20 with 1.5 give 25. Any argument count other
    // than 3 answers 0.
    Set(r, argc == 3 ? (Arg(a, 1) - Arg(a, 0)) * Arg(a, 2) + Arg(a, 0) : 0.0);
}

// ---- geometry --------------------------------------------------------------------------------
void F_PointDistance(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    // The coordinates are rounded before the subtraction and the differences are not; the sum of
    // squares and the root are then rounded once each. The 3D form keeps the same points.
    double dx = F(Arg(a, 2)) - F(Arg(a, 0)), dy = F(Arg(a, 3)) - F(Arg(a, 1));
    Set(r, F(std::sqrt(F(dx * dx + dy * dy))));
}
void F_PointDistance3d(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    double dx = F(Arg(a, 3)) - F(Arg(a, 0)), dy = F(Arg(a, 4)) - F(Arg(a, 1)), dz = F(Arg(a, 5)) - F(Arg(a, 2));
    Set(r, F(std::sqrt(F(dx * dx + dy * dy + dz * dz))));
}
// Degrees in [0, 360), counter-clockwise on a screen whose y grows downwards.
void F_PointDirection(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    // Here the differences are rounded too, unlike in F_PointDistance, so two points that differ
    // by less than single precision can show count as the same.
    double dx = F(F(Arg(a, 2)) - F(Arg(a, 0))), dy = F(F(Arg(a, 3)) - F(Arg(a, 1)));
    if (dx == 0.0) {
        // Straight up and down are answered exactly, without going through atan2 and the rounded
        // pi. A larger y lies lower on the screen, hence 270 for dy > 0; two equal points answer
        // 0.
        Set(r, dy > 0 ? 270.0 : (dy < 0 ? 90.0 : 0.0));
        return;
    }
    // With y growing downwards atan2 counts clockwise, and the last line turns that round: from
    // (0, 0) to (1, -1) d is -45 and the answer 45, and to (1, 1) d is 45 and the answer 315.
    double d = F(F(std::atan2(dy, dx)) * 180.0 / kPi);
    // + 0.0 keeps a zero angle from printing as "-0".
    Set(r, d <= 0 ? -d + 0.0 : 360.0 - d);
}
// A product just beyond a whole number in magnitude snaps to it (5.00004 gives 5).
double LengthDir(double length, double direction, double (*fn)(double), double sign) {
    double c = F(fn(F(F(direction) * kPi / 180.0)));
    // sign is -1 for the vertical part, because a positive angle points up the screen and y grows
    // downwards. It is applied before the snap, so both directions are treated alike.
    double v = sign * F(F(length) * c);
    double whole = std::trunc(v);
    // A length of 10 at 90 degrees gives a horizontal part of about -0.0000004, which becomes 0;
    // the + 0.0 turns a negative zero into a plain one. Truncation looks only towards zero, so
    // 4.99995 stays as it is.
    return std::fabs(v - whole) < 0.0001 ? whole + 0.0 : v;
}
void F_LengthDirX(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    Set(r, LengthDir(Arg(a, 0), Arg(a, 1), [](double x) { return std::cos(x); }, 1.0));
}
void F_LengthDirY(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    Set(r, LengthDir(Arg(a, 0), Arg(a, 1), [](double x) { return std::sin(x); }, -1.0));
}
void F_DotProduct(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    // Works in double precision throughout, unlike the normalised forms, which round their inputs
    // first.
    Set(r, Arg(a, 0) * Arg(a, 2) + Arg(a, 1) * Arg(a, 3));
}
void F_DotProduct3d(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    Set(r, Arg(a, 0) * Arg(a, 3) + Arg(a, 1) * Arg(a, 4) + Arg(a, 2) * Arg(a, 5));
}
// A zero vector divides by zero: the answer is then not a number, as the arithmetic gives.
void F_DotProductNormalised(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    double x1 = F(Arg(a, 0)), y1 = F(Arg(a, 1)), x2 = F(Arg(a, 2)), y2 = F(Arg(a, 3));
    // Each length is rounded after its sum of squares and again after its root, while the product
    // on top stays in double precision. For (3, 4) and (6, 8) this is 50 / (5 * 10) = 1.
    Set(r, (x1 * x2 + y1 * y2) / (F(std::sqrt(F(x1 * x1 + y1 * y1))) * F(std::sqrt(F(x2 * x2 + y2 * y2)))));
}
void F_DotProduct3dNormalised(ScriptValue* r, CInstance*, CInstance*, int, ScriptValue* a) {
    double x1 = F(Arg(a, 0)), y1 = F(Arg(a, 1)), z1 = F(Arg(a, 2));
    double x2 = F(Arg(a, 3)), y2 = F(Arg(a, 4)), z2 = F(Arg(a, 5));
    // The same rounding points as in the 2D form, with a third component in each sum.
    Set(r, (x1 * x2 + y1 * y2 + z1 * z2) /
               (F(std::sqrt(F(x1 * x1 + y1 * y1 + z1 * z1))) * F(std::sqrt(F(x2 * x2 + y2 * y2 + z2 * z2)))));
}

}  // namespace

void InitMathFunctions() {
    // Only the remembered seed is reset. The generator is not touched here, so random_get_seed
    // answers 0 until game code sets a seed, whatever state the generator is in.
    g_scriptSeed = 0;
    String_AddTypeTests();
    Code_Function_Add("random", F_Random, 1);
    Code_Function_Add("random_range", F_RandomRange, 2);
    Code_Function_Add("irandom", F_IRandom, 1);
    Code_Function_Add("irandom_range", F_IRandomRange, 2);
    Code_Function_Add("random_set_seed", F_RandomSetSeed, 1);
    Code_Function_Add("random_get_seed", F_RandomGetSeed, 0);
    Code_Function_Add("randomize", F_Randomize, 0);
    Code_Function_Add("abs", F_Abs, 1);
    Code_Function_Add("round", F_Round, 1);
    Code_Function_Add("floor", F_Floor, 1);
    Code_Function_Add("ceil", F_Ceil, 1);
    Code_Function_Add("sign", F_Sign, 1);
    Code_Function_Add("frac", F_Frac, 1);
    Code_Function_Add("sqrt", F_Sqrt, 1);
    Code_Function_Add("sqr", F_Sqr, 1);
    Code_Function_Add("exp", F_Exp, 1);
    Code_Function_Add("ln", F_Ln, 1);
    Code_Function_Add("log2", F_Log2, 1);
    Code_Function_Add("log10", F_Log10, 1);
    Code_Function_Add("sin", F_Sin, 1);
    Code_Function_Add("cos", F_Cos, 1);
    Code_Function_Add("tan", F_Tan, 1);
    Code_Function_Add("arcsin", F_ArcSin, 1);
    Code_Function_Add("arccos", F_ArcCos, 1);
    Code_Function_Add("arctan", F_ArcTan, 1);
    Code_Function_Add("arctan2", F_ArcTan2, 2);
    Code_Function_Add("degtorad", F_DegToRad, 1);
    Code_Function_Add("radtodeg", F_RadToDeg, 1);
    Code_Function_Add("power", F_Power, 2);
    Code_Function_Add("logn", F_Logn, 2);
    // A count of -1 stands for any number of arguments, and such a function has to go by argc.
    // min3 and max3 use the same functions with a fixed count of 3.
    Code_Function_Add("min", F_Min, -1);
    Code_Function_Add("max", F_Max, -1);
    Code_Function_Add("min3", F_Min, 3);
    Code_Function_Add("max3", F_Max, 3);
    Code_Function_Add("mean", F_Mean, -1);
    Code_Function_Add("median", F_Median, -1);
    Code_Function_Add("choose", F_Choose, -1);
    Code_Function_Add("clamp", F_Clamp, 3);
    Code_Function_Add("lerp", F_Lerp, 3);
    String_AddFunctions();
    Code_Function_Add("point_distance", F_PointDistance, 4);
    Code_Function_Add("point_direction", F_PointDirection, 4);
    Code_Function_Add("lengthdir_x", F_LengthDirX, 2);
    Code_Function_Add("lengthdir_y", F_LengthDirY, 2);
    Code_Function_Add("point_distance_3d", F_PointDistance3d, 6);
    Code_Function_Add("dot_product", F_DotProduct, 4);
    Code_Function_Add("dot_product_normalised", F_DotProductNormalised, 4);
    Code_Function_Add("dot_product_3d", F_DotProduct3d, 6);
    Code_Function_Add("dot_product_3d_normalised", F_DotProduct3dNormalised, 6);
}
