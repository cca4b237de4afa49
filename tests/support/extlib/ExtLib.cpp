// The small shared library the external-call tests load beside a game. Every call shape of up
// to four arguments has a function s_<code> (the shape code: units 1 real result, 2 text; one
// digit per argument, 1 real, 2 text), and r<n>_<units> take 5 to 16 reals. Each answers
// ExtMix of its arguments (the tests compute the same), a text result as "m=<mix>".
#include <cstdio>
#include <cstring>

#include "support/extlib/ExtMix.h"

namespace {
// Shared by the text form of Answer and by greet, so a returned pointer shows its text only until
// the next call that writes here. A caller that wants to keep a result must copy it first. Nothing
// locks the buffer or the counter below, so calls have to come from one thread at a time.
char g_text[64];
// Raised once per pass through Answer and read by calls(). Nothing here sets it back, so a test
// that needs the count for one step compares the values before and after it.
int g_calls = 0;

// Left without a body on purpose of the two specialisations below: a result type other than double
// or const char* does not build. The type cannot be deduced from the argument, so callers name it,
// as in Answer<R>.
template <typename T>
T Answer(double mix);
// Hands the mix back unrounded, so a test can compare it with its own ExtMix result directly.
template <>
double Answer<double>(double mix) {
    ++g_calls;
    return mix;
}
// The text form keeps six decimals, so 208.5 becomes "m=208.500000". snprintf cuts anything longer
// than 63 characters and still ends it with a zero byte.
template <>
const char* Answer<const char*>(double mix) {
    ++g_calls;
    std::snprintf(g_text, sizeof g_text, "m=%.6f", mix);
    return g_text;
}
}  // namespace

// These two macros have to stay below the Answer templates: T is also the template parameter's
// name there, and the preprocessor would replace it.
#define R double
#define T const char*
// The code is pasted into the name, and extern "C" keeps that name unmangled so it can be looked
// up as written. With no arguments ExtMix keeps its starting value: s_1 answers 0.5 and s_2
// "m=0.500000".
#define SHAPE0(code, Res) \
    extern "C" Res s_##code() { return Answer<Res>(ExtMix({})); }
// The declared type of each argument picks the ExtArg overload, so a text enters the mix as a
// number and a null text as -1.
#define SHAPE1(code, Res, A) \
    extern "C" Res s_##code(A a) { return Answer<Res>(ExtMix({ExtArg(a)})); }
// After the units digit the code reads from right to left: tens for a, hundreds for b. s_211 thus
// takes a real and then a text, and s_211(2, "abc") is 0.5 + 1*2 + 2*103 = 208.5.
#define SHAPE2(code, Res, A, B) \
    extern "C" Res s_##code(A a, B b) { return Answer<Res>(ExtMix({ExtArg(a), ExtArg(b)})); }
#define SHAPE3(code, Res, A, B, C) \
    extern "C" Res s_##code(A a, B b, C c) { return Answer<Res>(ExtMix({ExtArg(a), ExtArg(b), ExtArg(c)})); }
// The leading digit belongs to the last argument, d. s_21112(1, 2, 3, "hi") sums 0.5 + 1 + 4 + 9 +
// 4*102 = 422.5 and answers "m=422.500000".
#define SHAPE4(code, Res, A, B, C, D)                                                  \
    extern "C" Res s_##code(A a, B b, C c, D d) {                                      \
        return Answer<Res>(ExtMix({ExtArg(a), ExtArg(b), ExtArg(c), ExtArg(d)}));      \
    }
// The table holds each combination of result and argument types, 2 to 32 entries per argument
// count. Code and types are written separately and the compiler does not compare them; if they
// disagree, a caller that goes by the code passes a pointer where a double is expected, or the
// reverse.
SHAPE0(1, R)
SHAPE0(2, T)
SHAPE1(11, R, R)
SHAPE1(12, T, R)
SHAPE1(21, R, T)
SHAPE1(22, T, T)
SHAPE2(111, R, R, R)
SHAPE2(112, T, R, R)
SHAPE2(211, R, R, T)
SHAPE2(212, T, R, T)
SHAPE2(121, R, T, R)
SHAPE2(122, T, T, R)
SHAPE2(221, R, T, T)
SHAPE2(222, T, T, T)
SHAPE3(1111, R, R, R, R)
SHAPE3(1112, T, R, R, R)
SHAPE3(2111, R, R, R, T)
SHAPE3(2112, T, R, R, T)
SHAPE3(1211, R, R, T, R)
SHAPE3(1212, T, R, T, R)
SHAPE3(2211, R, R, T, T)
SHAPE3(2212, T, R, T, T)
SHAPE3(1121, R, T, R, R)
SHAPE3(1122, T, T, R, R)
SHAPE3(2121, R, T, R, T)
SHAPE3(2122, T, T, R, T)
SHAPE3(1221, R, T, T, R)
SHAPE3(1222, T, T, T, R)
SHAPE3(2221, R, T, T, T)
SHAPE3(2222, T, T, T, T)
SHAPE4(11111, R, R, R, R, R)
SHAPE4(11112, T, R, R, R, R)
SHAPE4(21111, R, R, R, R, T)
SHAPE4(21112, T, R, R, R, T)
SHAPE4(12111, R, R, R, T, R)
SHAPE4(12112, T, R, R, T, R)
SHAPE4(22111, R, R, R, T, T)
SHAPE4(22112, T, R, R, T, T)
SHAPE4(11211, R, R, T, R, R)
SHAPE4(11212, T, R, T, R, R)
SHAPE4(21211, R, R, T, R, T)
SHAPE4(21212, T, R, T, R, T)
SHAPE4(12211, R, R, T, T, R)
SHAPE4(12212, T, R, T, T, R)
SHAPE4(22211, R, R, T, T, T)
SHAPE4(22212, T, R, T, T, T)
SHAPE4(11121, R, T, R, R, R)
SHAPE4(11122, T, T, R, R, R)
SHAPE4(21121, R, T, R, R, T)
SHAPE4(21122, T, T, R, R, T)
SHAPE4(12121, R, T, R, T, R)
SHAPE4(12122, T, T, R, T, R)
SHAPE4(22121, R, T, R, T, T)
SHAPE4(22122, T, T, R, T, T)
SHAPE4(11221, R, T, T, R, R)
SHAPE4(11222, T, T, T, R, R)
SHAPE4(21221, R, T, T, R, T)
SHAPE4(21222, T, T, T, R, T)
SHAPE4(12221, R, T, T, T, R)
SHAPE4(12222, T, T, T, T, R)
SHAPE4(22221, R, T, T, T, T)
SHAPE4(22222, T, T, T, T, T)
extern "C" R r5_1(double a0, double a1, double a2, double a3, double a4) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4})); }
// The suffix has the meaning of the units digit above. Five ones give 0.5 + 15, here
// "m=15.500000".
extern "C" T r5_2(double a0, double a1, double a2, double a3, double a4) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4})); }
extern "C" R r6_1(double a0, double a1, double a2, double a3, double a4, double a5) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4, a5})); }
extern "C" T r6_2(double a0, double a1, double a2, double a3, double a4, double a5) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4, a5})); }
extern "C" R r7_1(double a0, double a1, double a2, double a3, double a4, double a5, double a6) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4, a5, a6})); }
extern "C" T r7_2(double a0, double a1, double a2, double a3, double a4, double a5, double a6) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4, a5, a6})); }
extern "C" R r8_1(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7})); }
extern "C" T r8_2(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7})); }
// Under the x86-64 System V convention eight doubles travel in registers, so this is the first
// count that also puts one on the stack.
extern "C" R r9_1(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8})); }
extern "C" T r9_2(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8})); }
extern "C" R r10_1(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9})); }
extern "C" T r10_2(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9})); }
extern "C" R r11_1(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10})); }
extern "C" T r11_2(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10})); }
extern "C" R r12_1(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11})); }
extern "C" T r12_2(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11})); }
extern "C" R r13_1(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12})); }
extern "C" T r13_2(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12})); }
extern "C" R r14_1(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13})); }
extern "C" T r14_2(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13})); }
extern "C" R r15_1(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14})); }
extern "C" T r15_2(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14})); }
// The weights run from 1 to 16, so two unequal arguments that change places change the answer;
// sixteen ones give 136.5.
extern "C" R r16_1(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15) { return Answer<R>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15})); }
extern "C" T r16_2(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15) { return Answer<T>(ExtMix({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15})); }

// Exported only in the decorated form a stdcall function of two reals takes.
extern "C" double AddDecorated(double a, double b) __asm__("\"_Add@16\"");
// Answers the plain sum without ExtMix, 5 for 2 and 3, but still counts as a call. The assembler
// name sits on a separate declaration because GCC does not accept it on a definition.
extern "C" double AddDecorated(double a, double b) { return Answer<double>(a + b); }
// One text and one real: 4 + 8 bytes of arguments.
extern "C" double NameDecorated(const char* s, double x) __asm__("\"_Name@12\"");
// A null text adds 0 here, not the -1 of ExtArg; "abc" and 2 give 5.
extern "C" double NameDecorated(const char* s, double x) { return Answer<double>((s ? std::strlen(s) : 0) + x); }

// A text in a buffer of the library's own that the next call overwrites.
extern "C" const char* greet(const char* who) {
    // At most 57 characters of who fit after "hello ". who must not point into g_text, such as an
    // earlier text result, because snprintf may not read from the buffer it writes. This call
    // bypasses Answer and is not counted.
    std::snprintf(g_text, sizeof g_text, "hello %s", who ? who : "(null)");
    return g_text;
}
// Gives the caller a null text result to deal with.
extern "C" const char* nothing() { return nullptr; }
// The counter is returned as a double, like the other real results, and reading it does not raise
// it.
extern "C" double calls() { return g_calls; }
// The package's init and final functions print, so a test sees when they ran.
extern "C" double ext_start() {
    // When stdout is a pipe or a file it is buffered in blocks, so without the flush the line
    // could show up much later than the call.
    std::printf("package start\n");
    std::fflush(stdout);
    return 0;
}
// Flushes for the same reason as ext_start; neither function changes the call count.
extern "C" double ext_end() {
    std::printf("package end\n");
    std::fflush(stdout);
    return 0;
}
