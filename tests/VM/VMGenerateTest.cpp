// The generator: exact words for the cases that pin them, then source compiled and run
// through tables of statements and operators.
#include <cmath>
#include <functional>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Lex.h"
#include "Files/Code/VM_Generate.h"
#include "VMSupport.h"

using namespace vmt;

namespace {

// Counter hands back the value from before the increment, so after SetUp's reset the first call
// gives 0, the second 1, and g_counter itself equals the number of calls made.
int g_counter = 0;
void Counter(ScriptValue* result, CInstance*, CInstance*, int, ScriptValue*) { ScriptValue_SetReal(result, g_counter++); }

// Writes v and answers true on an exact, case-sensitive match. For an unknown name it leaves v
// untouched and answers false, which is how x, a or gv stay variables instead of becoming
// constants.
bool Names(const char* name, ScriptValue* v) {
    // The negative values are instance scopes: self is -1, which shows up as FFFF in the low half
    // of the golden words. big_object is 40000 so that it lies beyond a signed 16-bit field, whose
    // top is 32767.
    static const std::pair<const char*, double> table[] = {
        {"self", -1}, {"other", -2}, {"all", -3}, {"noone", -4}, {"global", -5},
        {"true", 1},  {"false", 0},  {"obj5", 5}, {"obj9", 9},   {"big_object", 40000}};
    for (auto& [n, value] : table) {
        if (!std::strcmp(n, name)) {
            v->kind = VALUE_REAL;
            v->val = value;
            return true;
        }
    }
    return false;
}

// Words compiles and hands back raw code for exact comparison, while RunSource compiles and
// executes against the base fixture's self and other. Both go through SetUp's resolver and
// bytecode mode, so a test that skips SetUp's settings would compile something else.
class VMGen : public VMTest {
protected:
    static void SetUpTestSuite() {
        // The lookup comes first so that a suite run again in the same process finds the
        // registered function instead of adding a second one. The index is one less than what the
        // add call returns.
        if (!Code_Function_Find("counter", &counter_)) counter_ = Code_Function_Add("counter", Counter, 0) - 1;
    }
    // The base fixture is set up first, then the compiler's process-wide settings and the pending
    // error are put in a known state, because a test such as TypeStackIsBounded ends with a
    // compile error still pending.
    void SetUp() override {
        VMTest::SetUp();
        Code_SetBytecodeMode(true);
        Code_SetIdentifierResolver(Names);
        Code_Error_SetOptions(false, false);
        Code_Error_Reset();
        g_counter = 0;
    }
    // Compiles source (a program unless expression) and answers its words; empty on failure.
    std::vector<uint32_t> Words(const char* src, bool expression = false) {
        CCode c(src, expression);
        // EXPECT is used here because the ASSERT macros return without a value, which a function
        // returning a vector can't do.
        EXPECT_TRUE(c.Compile("t")) << src << ": " << Code_Error_PendingText();
        std::vector<uint32_t> w;
        // A successful compile can still have no buffer, as a program of declarations does, so an
        // empty result isn't by itself a failure.
        if (VMBuffer* b = c.Bytecode()) {
            // The buffer's size is in bytes: 12 bytes become 3 words. Copying with memcpy avoids
            // reading the byte buffer through a pointer of another type.
            w.resize(static_cast<size_t>(b->size) / 4);
            std::memcpy(w.data(), b->data, w.size() * 4);
        }
        return w;
    }
    // Compiles and runs a program with self and other.
    bool RunSource(const char* src, ScriptValue* result = nullptr) {
        CCode c(src, false);
        if (!c.Compile("t")) {
            // A compile error is recorded as a test failure as well as answered with false. A test
            // that expects false therefore can't pass merely because its source didn't compile.
            ADD_FAILURE() << src << ": " << Code_Error_PendingText();
            return false;
        }
        // Reports captured earlier are dropped just before the run, since the answer is simply
        // whether this run left any behind.
        Errors() = Captured{};
        Code_Execute(self, other, &c, result);
        return Errors().reports.empty();
    }
    static int32_t counter_;
};
// Holds -1 until SetUpTestSuite finds or registers the function.
int32_t VMGen::counter_ = -1;

std::string Hex(const std::vector<uint32_t>& w) {
    std::string s;
    char b[16];
    for (uint32_t x : w) {
        // Eight digits, a space and the terminator take 10 of the 16 bytes. The space follows the
        // last word too, which is why the expected strings below end in one.
        std::snprintf(b, sizeof b, "%08X ", x);
        s += b;
    }
    return s;
}

}  // namespace

TEST_F(VMGen, GoldenWords) {
    // x of self; a plain x is of the unspecified instance (-6), else the same words.
    EXPECT_EQ(Hex(Words("self.x = 5")), "C00F0005 4125FFFF A00186A3 ");
    // The low half of the store word is the scope as a signed 16-bit number: FFFF is -1 for self,
    // FFFA is -6.
    EXPECT_EQ(Hex(Words("x = 5")), "C00F0005 4125FFFA A00186A3 ");
    // Branch distances count words from the branch itself. The forward one is word 5 and adds 0D,
    // 13, to reach word 18, the final 9F020000. The backward one is word 17 and adds FFFFF5, -11,
    // to reach word 6, where the body starts.
    EXPECT_EQ(Hex(Words("repeat (3) self.x += 1")),
              "C00F0003 82020000 C0020000 00000000 12220000 B800000D C005FFFF A00186A3 C00F0001 08520000 "
              "4155FFFF A00186A3 C0020000 00000001 09220000 82020000 03420000 B8FFFFF5 9F020000 ");
    // 40000 doesn't fit a signed 16-bit immediate, so the value follows in a word of its own: 9C40
    // is 40000.
    EXPECT_EQ(Hex(Words("self.x = 40000")), "C0020000 00009C40 4125FFFF A00186A3 ");
    // 3000000000 is beyond a signed 32-bit int and takes two words, the low one first.
    EXPECT_EQ(Hex(Words("self.x = 3000000000")), "C0030000 B2D05E00 00000000 4135FFFF A00186A3 ");
    // The double 2.5 has the bits 4004000000000000, again stored with the low word first.
    EXPECT_EQ(Hex(Words("self.x = 2.5")), "C0000000 00000000 40040000 4105FFFF A00186A3 ");
    // Negative zero is emitted as the whole number 0, so its sign is lost.
    EXPECT_EQ(Hex(Words("self.x = -0.0")), "C00F0000 4125FFFF A00186A3 ");
    // Expressions end with one value: a + 1 with no conversion, 1 < a with conv.b.v.
    std::vector<uint32_t> e = Words("a + 1", true);
    // Calling back() on an empty vector is undefined, so a failed compile has to stop the test
    // here.
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back(), 0x08520000u);
    e = Words("1 < a", true);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.back(), 0x03540000u);
    // f(a, 2): 2 as a value, then a, then the call and popz.v.
    int32_t f = Functions().record;
    char src[64];
    std::snprintf(src, sizeof src, "record(self.a, 2)");
    std::vector<uint32_t> call = Words(src);
    // Arguments are pushed from last to first: 2, then self.a. The function's index fills the word
    // after the call and depends on registration, so the expected words are put together at run
    // time.
    EXPECT_EQ(Hex(call), Hex({0xC00F0002, 0x03520000, 0xC005FFFF, 0xA00186A0, 0xDA020002, static_cast<uint32_t>(f), 0x9F050000}));
    // Branches of if/else point at their labels.
    EXPECT_EQ(Hex(Words("if (self.a) self.x = 1 else self.x = 2")),
              "C005FFFF A00186A0 03450000 B9000005 C00F0001 4125FFFF A00186A3 B7000004 C00F0002 4125FFFF A00186A3 ");
    // Scopes outside the immediate's range are pushed as ints.
    EXPECT_EQ(Hex(Words("big_object.x = 1")), "C00F0001 C0020000 00009C40 41250000 800186A3 ");
    // Only declarations: no code at all.
    CCode onlyVar("var a, b;", false);
    // Success is asserted separately, because a null buffer alone could also mean that the compile
    // had failed.
    ASSERT_TRUE(onlyVar.Compile("v"));
    EXPECT_EQ(onlyVar.Bytecode(), nullptr);
}

// Words compiles without running, and the declaration sits in a branch that would not run anyway.
// The id is looked up first to show that knowing a name doesn't declare it.
TEST_F(VMGen, GlobalvarDeclaresAtCompileTime) {
    int32_t id = Code_Variable_FindOrAdd("declared_late");
    EXPECT_FALSE(Variable_Global_IsDeclared(id));
    Words("if (false) { globalvar declared_late; }");
    EXPECT_TRUE(Variable_Global_IsDeclared(id));
}

TEST_F(VMGen, StatementsRun) {
    // A null text makes the row compare the real. When a text is given the real is ignored, and
    // those rows carry a 0 there.
    struct Row {
        const char* src;
        int32_t var;      // variable of self to check
        double real;      // its value
        const char* text; // or its text
    } rows[] = {
        {"x = 0; repeat (3) x += 1", kX, 3},
        {"x = 0; repeat (2.7) x += 1", kX, 2},
        {"x = 0; repeat (-1) x += 1", kX, 0},
        {"x = 0; repeat (3) { x += 1; continue; x = 100 }", kX, 3},
        {"x = 0; while (x < 10) x += 1", kX, 10},
        {"x = 0; while (true) { x += 1; if (x > 4) break }", kX, 5},
        {"x = 0; do { x += 1 } until (x >= 3)", kX, 3},
        {"x = 0; a = 0; do { a += 1; if (a < 5) continue; x = a } until (a >= 5)", kX, 5},
        {"x = 0; for (a = 0; a < 4; a += 1) x += a", kX, 6},
        {"x = 0; for (a = 0; a < 10; a += 1) { if (a == 3) continue; if (a == 6) break; x += a }", kX, 12},
        {"x = 2; a = 0; switch (x) { case 1: a = 1; case 2: }", kA, 0},
        {"x = 1; a = 10; switch (x) { default: a += 1; case 1: a += 100; }", kA, 111},
        {"x = 3; a = 10; switch (x) { case 1: a = 1; break; default: a = 7; break; case 2: a = 2 }", kA, 7},
        {"x = 2; switch (x) { case 1: a = 1; case 2: a = 2; case 3: a = 3; break; case 4: a = 4 }", kA, 3},
        {"x = \"b\"; switch (x) { case \"a\": a = 1; break; case \"b\": a = 2; break; default: a = 3 }", kA, 2},
        {"x = 0; a = 0; while (a < 20000) { a += 1; switch (a mod 2) { case 0: continue; } x += 1 }", kX, 10000},
        {"x = 0; repeat (20000) { switch (x) { case -1: break; default: x += 1; continue } }", kX, 20000},
        {"x = 1; break; x = 2", kX, 2},
        {"x = 1; continue; x = 3", kX, 3},
        {"x = 1; exit; x = 2", kX, 1},
        {"x = 1; repeat (5) { switch (x) { case 1: with (self) { exit } } } x = 2", kX, 1},
        {"a = 0; repeat (3) { with (other) { break; } a += 1 }", kA, 3},
        {"x = 0; with (self) x = 4", kX, 4},
        {"x = 0; with (noone) x = 9", kX, 0},
        {"x = 0; with (other) { b = 8; other.x = 6 }", kX, 6},
        {"a = 1; b = 2; c = a < b; x = c == true", kX, 1},
        {"a = 3; x = (a & 3) * \"ab\" + \"c\"", kX, 0, "abababc"},
        {"a = 3; x = a * \"ab\"", kX, 0, "ababab"},
        {"a = 1; x = (a & 1) + 3000000000", kX, 3000000001.0},
        {"a = 1; x = a - 3000000000", kX, -2999999999.0},
        {"a = 2; x = 3; x *= 3000000000", kX, 9000000000.0},
        {"x = 6; x |= 3", kX, 7},
        {"x = 6; x &= 3", kX, 2},
        {"x = 6; x ^= 3", kX, 5},
        {"x = 6; x ^= 3000000000", kX, static_cast<double>(6 ^ INT32_MIN)},
        // The plain and the compound forms make one 32-bit operand of a constant beyond it.
        {"x = 6; x = x ^ 3000000000", kX, static_cast<double>(6 ^ INT32_MIN)},
        {"x = 0; x = x | 3000000000", kX, static_cast<double>(INT32_MIN)},
        {"x = 0; x |= 3000000000", kX, static_cast<double>(INT32_MIN)},
        {"x = 1; x += true", kX, 2},
        {"x = \"a\"; x += \"b\"", kX, 0, "ab"},
        {"a = 1; x = ((a > 0) < 2.5)", kX, 1},
        {"a = 1; x = ((a < 2) == (a < 3))", kX, 1},
        {"a = 1; x = (3000000000 > a)", kX, 1},
        {"a = 1; x = (a == 3000000000)", kX, 0},
        {"a = 7; x = (a & 7) / 2", kX, 3},
        {"a = 7; x = a / 2", kX, 3.5},
        {"a = -7; x = a div 2", kX, -3},
        {"a = 7.9; x = a div 1", kX, 7},
        {"a = -7; x = a mod 3", kX, -1},
        {"a = 7.5; x = a mod 2", kX, 1.5},
        {"a = 0.1; b = 0.2; x = (a + b == 0.3)", kX, 1},
        {"a = 1; x = (a == 1.00001)", kX, 0},
        {"a = 1; x = (a < 1.000001)", kX, 0},
        {"a = \"abc\"; b = \"abd\"; x = a < b", kX, 1},
        {"a = \"abc\"; b = \"abc\"; x = a == b", kX, 1},
        {"a = 0; x = !a", kX, 1},
        {"a = 5; x = ~a", kX, -6},
        {"a = 5; x = -a", kX, -5},
        {"a = 5; x = !(a > 3)", kX, 0},
        {"a = 5; x = ~(a > 3)", kX, 0},
        {"a = 5; x = a << 2 | 1", kX, 21},
        {"a = -20; x = a >> 2", kX, -5},
        {"a = 2147483647; x = (a & a) + 1", kX, -2147483648.0},
        {"a = 5; x = a xor 0", kX, 1},
        {"a = 5; x = a && 0 || 1", kX, 1},
        {"a[3] = 4; b[1, 2] = 5; x = a[3] + b[1, 2]", kX, 9},
        {"self.x = 2; x += self.x", kX, 4},
        {"global.a = 2; x = global.a", kX, 2},
        {"var t; t = 5; x = t", kX, 5},
        {"globalvar gv; gv = 3; gv += 1; x = gv; a = self.gv", kX, 4},  // a declared global, not self's
        {"globalvar gv; gv = 3; a = self.gv", kA, 0},
        {"fresh_var += 2; x = fresh_var", kX, 2},  // a variable never written reads as 0
        {"x = 5; x -= 40000; if (x <= -39995) a = 1", kA, 1},
        {"x = 0.5; if (x == 0.500001) a = 1 else a = 2", kA, 1},
        {"x = 3; if (x != 3) a = 1 else a = 2", kA, 2},
    };
    // The 20000-turn rows guard the stack: a continue inside a switch has to drop the switch value
    // first, or one value would be left behind on each such turn. In the while row half of the
    // 20000 turns continue, so x ends at 10000. Operand types show through in division: (a & 7) /
    // 2 divides two ints and gives 3, while a / 2 with a real 7 gives 3.5. In the bitwise rows
    // 3000000000 becomes INT32_MIN, so 6 ^ 3000000000 gives -2147483642.
    for (const Row& r : rows) {
        // Just a and x are cleared between rows. Values such as b and c carry over, so a new row
        // has to set what it reads.
        SetReal(self, kA, 0);
        SetReal(self, kX, 0);
        // A row that doesn't run ends the whole test, so later rows aren't tried against state it
        // left half changed.
        ASSERT_TRUE(RunSource(r.src)) << r.src << "\n" << (Errors().reports.empty() ? "" : Errors().reports[0]);
        // Reals are compared exactly here. The language's own tolerance is tested inside the
        // sources, as in a + b == 0.3.
        if (r.text) EXPECT_EQ(TextOf(self, r.var), r.text) << r.src;
        else EXPECT_EQ(RealOf(self, r.var), r.real) << r.src;
    }
    // This belongs to the row with (other) { b = 8; other.x = 6 }. Inside the block a plain b is
    // the visited instance's and other is the caller, so 8 has to land in other's b and 6 in
    // self's x.
    EXPECT_EQ(RealOf(other, kB), 8);
}

// x += y between two variables holding numbers, or texts (then in x's own block), is one
// step; everything else keeps the usual road.
TEST_F(VMGen, TextsBuiltInPlace) {
    struct Row {
        const char* src;
        double real;
        const char* text;
    } rows[] = {
        {"a = \"ab\"; x = \"c\"; repeat (3) x += a", 0, "cababab"},
        {"x = \"ab\"; x += x; x += x", 0, "abababab"},
        {"var s, t; s = \"x\"; t = \"y\"; repeat (4) s += t; x = s", 0, "xyyyy"},
        {"a = \"\"; x = \"\"; x += a", 0, ""},
        {"a = \"ab\"; y = 700 * a; x = \"\"; repeat (700) x += a; x = (x == y)", 1, nullptr},
        {"a = 2; x = 1; x += a", 3, nullptr},
        {"a = \"b\"; x = \"a\"; x += a; a = x; x += a", 0, "abab"},
        {"global.a = 1; a = 2; global.a += a; global.a += global.a; x = global.a", 6, nullptr},
        {"global.a = \"p\"; a = \"q\"; global.a += a; x = global.a", 0, "pq"},
        {"var s; s = 0.5; a = 0.25; repeat (3) s += a; x = s", 1.25, nullptr},
    };
    // x += x is the delicate row, since source and destination are one text: ab becomes abab and
    // then abababab, which fails if the source is read after it has been extended. The 700-turn
    // row makes the text grow to 1400 characters and compares it with the one that 700 * a builds
    // in a single operation. After a = x, a further x += a has to leave a's text as it was.
    for (const Row& r : rows) {
        SetReal(self, kA, 0);
        SetReal(self, kX, 0);
        ASSERT_TRUE(RunSource(r.src)) << r.src << "\n" << (Errors().reports.empty() ? "" : Errors().reports[0]);
        if (r.text) EXPECT_EQ(TextOf(self, kX), r.text) << r.src;
        else EXPECT_EQ(RealOf(self, kX), r.real) << r.src;
    }
    // A text and a number still fail as before.
    SetReal(self, kX, 0);
    // A number on the left and a text on the right must end in a run-time report.
    EXPECT_FALSE(RunSource("a = \"b\"; x = 1; x += a"));
}

// a[i] with a plain variable i, read and written in one step when it can be.
TEST_F(VMGen, ArraysIndexedByVariables) {
    struct Row {
        const char* src;
        double real;
        const char* text;
    } rows[] = {
        {"var i, s; for (i = 0; i < 50; i += 1) a[i] = i * 2; s = 0; for (i = 0; i < 50; i += 1) s += a[i]; x = s", 2450, nullptr},
        {"i = 2.7; a[i] = 5; x = a[2]", 5, nullptr},
        {"i = 0; a[i] = 7; x = a", 7, nullptr},
        {"i = 3; a[i] = \"t\"; a[i] = \"u\"; x = a[i]", 0, "u"},
        {"i = 1; a[i] = \"t\"; a[i] = 4; x = a[i] + 1", 5, nullptr},
        {"i = 4; self.a[i] = 6; x = a[4]", 6, nullptr},
        {"i = 4; global.a[i] = 9; x = global.a[i]", 9, nullptr},
        {"i = \"s\"; a[i] = 1; x = a[0]", 1, nullptr},
    };
    // The loop row sums i * 2 for i from 0 to 49, which is 2 * 1225 = 2450. An index of 2.7 is cut
    // to 2, a text index counts as 0, and a bare a reads element 0. The rows that store twice
    // replace a text with a text and a text with a number, so the old value must be released or
    // overwritten properly.
    for (const Row& r : rows) {
        SetReal(self, kA, 0);
        SetReal(self, kX, 0);
        ASSERT_TRUE(RunSource(r.src)) << r.src << "\n" << (Errors().reports.empty() ? "" : Errors().reports[0]);
        if (r.text) EXPECT_EQ(TextOf(self, kX), r.text) << r.src;
        else EXPECT_EQ(RealOf(self, kX), r.real) << r.src;
    }
    // A negative index still fails as before.
    SetReal(self, kA, 0);
    EXPECT_FALSE(RunSource("i = -1; a[i] = 1"));
}

// A built-in variable compared with a constant and branched on.
TEST_F(VMGen, BuiltinComparedWithConstant) {
    // One source holds both a small constant and 100000, which is too large for a 16-bit
    // immediate, so the two encodings are exercised in the same run.
    const char* src = "if (argument0 < 2) x = 1 else x = 2; if (argument0 >= 100000) a = 1 else a = 2";
    // 1.5 is below both constants, so the first test is true and the second false: x is 1 and a is
    // 2.
    Code_SetArgument(0, VALUE_REAL, 1.5, nullptr);
    ASSERT_TRUE(RunSource(src));
    EXPECT_EQ(RealOf(self, kX), 1);
    EXPECT_EQ(RealOf(self, kA), 2);
    // Exactly 100000 turns both outcomes round and checks that >= includes the equal case.
    Code_SetArgument(0, VALUE_REAL, 100000, nullptr);
    ASSERT_TRUE(RunSource(src));
    EXPECT_EQ(RealOf(self, kX), 2);
    EXPECT_EQ(RealOf(self, kA), 1);
    // 2.000001 differs from 2 by less than the comparison's tolerance, so == holds and x becomes
    // 3. An exact comparison would give 4.
    Code_SetArgument(0, VALUE_REAL, 2.000001, nullptr);
    ASSERT_TRUE(RunSource("if (argument0 == 2) x = 3 else x = 4"));
    EXPECT_EQ(RealOf(self, kX), 3);
    // A text goes the usual way: the comparison with a number fails as it always did.
    Code_SetArgument(0, VALUE_STRING, 0, "t");
    EXPECT_FALSE(RunSource(src));
    // Puts a real back, so that the text isn't left behind in the argument slot.
    Code_SetArgument(0, VALUE_REAL, 0, nullptr);
}

TEST_F(VMGen, RuntimeErrorsOfCompiledCode) {
    // A null message marks a row that has to run without any report.
    struct Row {
        const char* src;
        const char* message;
    } rows[] = {
        {"a = 7; b = 0; x = a mod b", "DoMod :: Execution Error"},
        {"a = 1; b = 0.00000000001; x = a / b", "DoDiv :: Divide by zero"},
        {"a = 1; b = 0; x = a div b", "DoRem :: Divide by zero"},
        {"x = 1; switch (x) { case \"a\": a = 1 }", "DoSet :: Invalid comparison type"},
        {"a = \"s\"; x = a - 1", "DoSub :: Execution Engine - Cannot operate on string type"},
        {"a = \"s\"; x = a * 2", "DoMul :: Execution Error"},
        {"a = \"s\"; x = -a", "DoNeg :: Execution Engine - Cannot operate on string type"},
        {"with (global) x = 1", "Cannot use global in with statement"},
        {"a = 1; x = a + \"s\"", "DoAdd :: Execution Error"},
        {"x = noone.y", nullptr},  // reading through noone gives real 0
        {"x = \"s\"; x += 1", "DoAdd :: Execution Error"},
        {"x = \"s\"; if (x < 3) a = 1", "DoSet :: Invalid comparison type"},
        // The same through locals, whose arithmetic stores run as one step when they can.
        {"var a, b, c; a = 7; b = 0; c = a * 2 + a mod b", "DoMod :: Execution Error"},
        {"var a, b, c; a = 1; b = 0.00000000001; c = 2 + a / b", "DoDiv :: Divide by zero"},
        {"var a, c; a = 1; c = a div 0 + 1", "DoRem :: Divide by zero"},
        {"var a, c; a = \"s\"; c = a * 2 + 1", "DoMul :: Execution Error"},
        {"var a, b, c; a = 1; b = \"s\"; c = a - b * 2", "DoMul :: Execution Error"},
    };
    // The divisor 0.00000000001 isn't zero, yet it is reported as a division by zero because it is
    // too close to it. The rows with locals repeat the failures in the middle of a larger
    // expression, where the message must still name the operation that failed.
    for (const Row& r : rows) {
        bool ok = RunSource(r.src);
        if (!r.message) {
            EXPECT_TRUE(ok) << r.src;
            continue;
        }
        EXPECT_FALSE(ok) << r.src;
        // One report exactly: the run has to stop at the first error. The assertion also protects
        // the index into reports below.
        ASSERT_EQ(Errors().reports.size(), 1u) << r.src;
        // The newline in the searched text pins the end of the message, so a longer message with
        // the same beginning doesn't pass.
        EXPECT_NE(Errors().reports[0].find(std::string("Occurred - ") + r.message + "\n"), std::string::npos)
            << r.src << "\n" << Errors().reports[0];
        // Run-time compiled code carries no debug pairs: no line.
        EXPECT_NE(Errors().reports[0].find(" at t (line -1) - <unknown source line>\n"), std::string::npos);
    }
}

// Each visited instance bumps a counter in the caller through other.a and stores the new count in
// its own x, so x records its place in the order of visits.
TEST_F(VMGen, WithOverInstances) {
    CInstance* A = world.Add(100030, 5);
    CInstance* B = world.Add(100031, 5);
    CInstance* C = world.Add(100032, 6);
    ASSERT_TRUE(RunSource("a = 0; with (all) { other.a += 1; x = other.a }"));
    // Three visits mean that the fixture's self isn't among the instances all goes through.
    // Otherwise a would be 4.
    EXPECT_EQ(RealOf(self, kA), 3);
    EXPECT_EQ(RealOf(C, kX), 1);  // three or more: from the end of the list
    EXPECT_EQ(RealOf(B, kX), 2);
    EXPECT_EQ(RealOf(A, kX), 3);
    ASSERT_TRUE(RunSource("a = 0; with (obj5) { other.a += 1; x = other.a * 10 }"));
    EXPECT_EQ(RealOf(A, kX), 10);  // two: in list order
    EXPECT_EQ(RealOf(B, kX), 20);
    // 100032 names one instance by id, 100999 matches no id, and obj9 is an object without
    // instances.
    ASSERT_TRUE(RunSource("with (100032) x = 77; with (100999) x = 1; with (obj9) x = 2"));
    EXPECT_EQ(RealOf(C, kX), 77);
    EXPECT_EQ(RealOf(self, kX), 0);  // the empty ones run nothing
    // The 77 that the previous program left in C triggers the break before the counter is touched.
    // self.a after the block also shows that break restores the caller as self.
    ASSERT_TRUE(RunSource("a = 0; with (all) { if (x == 77) break; other.a += 1 } b = self.a"));
    EXPECT_EQ(RealOf(self, kB), 0);  // C is visited first and breaks out; self is back
}

TEST_F(VMGen, CompoundAssignmentEvaluatesItsTargetOnce) {
    // The index call gives 0, so a[0] goes from 5 to 6. If the target were evaluated again for the
    // store, the 6 would land in a[1] and the count would be 2.
    ASSERT_TRUE(RunSource("a[0] = 5; a[1] = 50; a[counter()] += 1"));
    EXPECT_EQ(g_counter, 1);
    EXPECT_EQ(RealOf(self, kA, 0), 6);
    EXPECT_EQ(RealOf(self, kA, 1), 50);
    g_counter = 0;
    // The left index is evaluated first: 0 + 1 = 1, then 1 - 1 = 0, which is b[1, 0]. Its 2 times
    // 4 is 8.
    ASSERT_TRUE(RunSource("b[1, 0] = 2; b[counter() + 1, counter() - 1] *= 4"));
    EXPECT_EQ(g_counter, 2);
    // A two-dimensional element is stored at row * 32000 + column, so [1, 0] is 32000.
    EXPECT_EQ(RealOf(self, kB, 32000), 8);
}

TEST_F(VMGen, ScriptsAndReturn) {
    // A script made from source: return argument0 * 2.
    CCode body("return argument0 * 2 + argument_count", false);
    ASSERT_TRUE(body.Compile("scr_double"));
    // The code is copied into a vector of its own, so the script doesn't borrow the buffer of
    // body.
    AddScriptBytes("scr_double", std::vector<uint8_t>(body.Bytecode()->data, body.Bytecode()->data + body.Bytecode()->size));
    // The lambda captures nothing, so it can be passed as a plain function pointer. Names other
    // than scr_double are turned down, and index 0 stands for the one script added above.
    Code_Function_SetScriptFinder([](const char* name, int32_t* index) {
        if (std::strcmp(name, "scr_double")) return false;
        *index = 0;
        return true;
    });
    ASSERT_TRUE(RunSource("x = scr_double(20)"));
    // Removes the finder again, so that later compiles don't resolve scr_double to this test's
    // script.
    Code_Function_SetScriptFinder(nullptr);
    // 20 * 2 plus an argument_count of 1.
    EXPECT_EQ(RealOf(self, kX), 41);
    // An expression unit hands its value back.
    CCode e("a * 3", true);
    ASSERT_TRUE(e.Compile("e"));
    // The variable is set after the compile, so 12 can come only from reading a when the
    // expression runs.
    SetReal(self, kA, 4);
    ScriptValue r{};
    Code_Execute(self, other, &e, &r);
    EXPECT_EQ(r.val, 12);
}

TEST_F(VMGen, TypeStackIsBounded) {
    // A right-leaning chain of additions deeper than the type stack: refused with a compile
    // error, never written past its end.
    const int depth = VMGenerator::kTypeStackCapacity + 10;
    std::vector<CodeNode> nodes(static_cast<size_t>(depth) * 2 + 1);
    // Holds the child pairs the nodes point into. It is given its full size up front, because the
    // pointers have to stay valid until generation is over.
    std::vector<std::vector<CodeNode>> kids(static_cast<size_t>(depth));
    CodeNode leaf{};
    leaf.kind = NODE_CONSTANT;
    leaf.constant.val = 1;
    CodeNode current = leaf;
    // Each turn makes the tree so far the right operand of a new addition. The left operands are
    // generated first and wait for their right side, so their types pile up, ten more levels than
    // the type stack holds.
    for (int i = 0; i < depth; ++i) {
        // The pair is stored before data() is taken below, since assigning to the vector can
        // replace its memory.
        kids[static_cast<size_t>(i)] = {leaf, current};
        CodeNode bin{};
        bin.kind = NODE_BINARY;
        bin.value = TOK_PLUS;
        bin.childCount = 2;
        bin.children = kids[static_cast<size_t>(i)].data();
        current = bin;
    }
    VMGenerator gen(16, 16, nullptr);
    gen.GenerateExpression(&current);
    // The outputs start as non-null dummies, so the null check on code shows that Finish cleared
    // it and not that it was null from the start.
    VMBuffer* code = reinterpret_cast<VMBuffer*>(1);
    VMBuffer* debug = reinterpret_cast<VMBuffer*>(1);
    EXPECT_FALSE(gen.Finish(&code, &debug));
    EXPECT_EQ(code, nullptr);
    EXPECT_TRUE(Code_Error_Pending());
}

TEST_F(VMGen, RandomProgramsKeepTheStackInOrder) {
    // Random programs from the whole statement and operator set: a run may stop on a type
    // error of the language, never on a stack the generator got wrong.
    uint32_t state = 2024;
    // A small congruential generator with a fixed seed, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition, and the shift drops the lowest bits, which repeat quickly in
    // such a generator. The answer lies in 0 to n - 1, and n must not be 0.
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    const char* vars[] = {"a", "b", "x", "self.a", "other.b", "global.c", "t", "arr[1]", "arr[counter() mod 3]", "g2[1, 2]"};
    const char* binops[] = {"+", "-", "*", "/", " div ", " mod ", "&", "|", "^", "<<", ">>", "&&", "||", "^^",
                            "<", "<=", "==", "!=", ">=", ">"};
    const char* consts[] = {"0", "1", "2.5", "-3", "40000", "3000000000", "\"s\"", "\"\"", "true", "0.1"};
    // A std::function is needed because the lambda calls itself by name.
    std::function<std::string(int)> expr = [&](int depth) -> std::string {
        // Past depth 3 the choice narrows to a variable or a constant, which ends the recursion.
        switch (depth > 3 ? next(2) : next(6)) {
            case 0: return vars[next(10)];
            case 1: return consts[next(10)];
            case 2: return "(" + expr(depth + 1) + binops[next(20)] + expr(depth + 1) + ")";
            case 3: return std::string(next(2) ? "!" : next(2) ? "-" : "~") + "(" + expr(depth + 1) + ")";
            case 4: return "record(" + expr(depth + 1) + ", " + expr(depth + 1) + ")";
            default: return "(" + expr(depth + 1) + ")";
        }
    };
    const char* assigns[] = {" = ", " += ", " -= ", " *= ", " /= ", " |= ", " &= ", " ^= "};
    std::function<std::string(int)> stmt = [&](int depth) -> std::string {
        // Past depth 2 only an assignment or a call is left, so statements stop nesting.
        switch (depth > 2 ? next(2) : next(9)) {
            // The target is one of the first seven variables or, when the first draw is 6, arr[1].
            // The last two entries are read in expressions but not assigned to.
            case 0: return std::string(vars[next(7) == 6 ? 7 : next(7)]) + assigns[next(8)] + expr(0) + ";";
            case 1: return "record(" + expr(0) + ");";
            case 2: return "if (" + expr(0) + ") " + stmt(depth + 1) + " else " + stmt(depth + 1);
            // Counts from 0 to 3 keep the runs short. The generator writes no while, for or do
            // loops, so a program can't run forever.
            case 3: return "repeat (" + std::to_string(next(4)) + ") { " + stmt(depth + 1) + " " + stmt(depth + 1) + " }";
            case 4: return "with (" + std::string(next(2) ? "other" : next(2) ? "self" : next(2) ? "all" : "noone") + ") { " +
                           stmt(depth + 1) + " }";
            // The first case has no break and falls into the second, which compares with a text,
            // so a numeric switch value can also end in a type error.
            case 5: return "switch (" + expr(0) + ") { case 1: " + stmt(depth + 1) + " case \"s\": " + stmt(depth + 1) +
                           " break; default: " + stmt(depth + 1) + " }";
            // These can land outside a loop, or inside a with or switch, where leftover stack
            // values are easiest to get wrong.
            case 6: return next(2) ? "break;" : "continue;";
            case 7: return "{ var t; t = " + expr(0) + "; " + stmt(depth + 1) + " }";
            default: return next(4) ? "exit;" : "x = 1;";
        }
    };
    world.Add(100050, 5);
    world.Add(100051, 5);
    world.Add(100052, 6);
    // The run-time messages that a random program may cause by its own operands. Whatever else is
    // reported counts as a fault of the generator.
    const char* language[] = {"Execution Error", "Cannot operate on string type", "Divide by zero",
                              "Invalid comparison type", "Malformed variable", "Variable is malformed",
                              "String too long", "Variable Index out of range", "Variable index out of range"};
    int ran = 0;
    for (int i = 0; i < 600; ++i) {
        std::string src = "x = 0;\n";
        for (int k = 0; k < 4; ++k) src += stmt(0) + "\n";
        CCode c(src.c_str(), false);
        if (!c.Compile("random")) continue;  // folding refuses some constant operands
        Errors() = Captured{};
        Code_Execute(self, other, &c, nullptr);
        ++ran;
        for (const std::string& report : Errors().reports) {
            bool known = false;
            for (const char* m : language) known = known || report.find(m) != std::string::npos;
            // A report needs a known fragment and must also be free of the stack and invalid-code
            // messages, since one text could contain both.
            EXPECT_TRUE(known && report.find("Stack") == std::string::npos && report.find("Invalid code") == std::string::npos)
                << src << "\n" << report;
        }
    }
    // Refused programs are skipped, so this keeps the test from passing with hardly anything run.
    EXPECT_GT(ran, 300);
}
