// Every operator, comparison and conversion over the type pairs, with results and messages.
#include <cmath>

#include "VMSupport.h"

using namespace vmt;

namespace {

// An operand: its stack type and value; kVar wraps a real or a text in a variable value.
struct Val {
    // 'v' and 'w' have the same stack type and differ in what the variable value holds, so one tag
    // settles both the type and the content.
    char t;  // 'd' 'f' 'i' 'l' 'b' 's' 'v' (real value) 'w' (text value)
    double n = 0;
    const char* s = nullptr;
    // The exact 64-bit value, because a double can't hold every whole number beyond 2^53.
    int64_t l = 0;
};
Val D(double v) { return {'d', v}; }
Val I(int32_t v) { return {'i', static_cast<double>(v)}; }
// Push reads l for this tag; n carries the same number as a double.
Val L64(int64_t v) { return {'l', static_cast<double>(v), nullptr, v}; }
Val B(bool v) { return {'b', v ? 1.0 : 0.0}; }
Val S(const char* v) { return {'s', 0, v}; }
Val V(double v) { return {'v', v}; }
Val VS(const char* v) { return {'w', 0, v}; }
Val Fl(float v) { return {'f', static_cast<double>(v)}; }

// The default covers both kinds of variable value. It also catches the zero tag of an empty right
// operand, which one-operand cases don't push or ask about.
uint32_t TypeOf(const Val& v) {
    switch (v.t) {
        case 'd': return Bc::kDouble;
        case 'f': return Bc::kFloat;
        case 'i': return Bc::kInt;
        case 'l': return Bc::kLong;
        case 'b': return Bc::kBool;
        case 's': return Bc::kString;
        default: return Bc::kVar;
    }
}

// Leaves exactly one value on the stack, whatever the tag.
void Push(Asm& a, const Val& v) {
    switch (v.t) {
        case 'd': a.PushD(v.n); break;
        case 'f': a.PushF(static_cast<float>(v.n)); break;
        case 'i': a.PushI(static_cast<int32_t>(v.n)); break;
        case 'l': a.PushL(v.l); break;
        case 'b': a.PushB(v.n != 0); break;
        case 's': a.PushS(v.s); break;
        // A variable value is made by pushing the plain value and converting it, so the 'v' and
        // 'w' rows rest on those two conversions working.
        case 'v': a.PushD(v.n).Conv(Bc::kDouble, Bc::kVar); break;
        case 'w': a.PushS(v.s).Conv(Bc::kString, Bc::kVar); break;
    }
}

// What a run should give: the result's stack type, then a real or a text, or an error.
struct Want {
    char t;  // result type as for Val ('v' a real value, 'w' a text value), 'e' an error
    double n = 0;
    // Holds the expected text, or the message when t is 'e'.
    const char* s = nullptr;
};
Want RD(double v) { return {'d', v}; }
Want RI(int32_t v) { return {'i', static_cast<double>(v)}; }
Want RB(bool v) { return {'b', v ? 1.0 : 0.0}; }
Want RS(const char* v) { return {'s', 0, v}; }
Want RV(double v) { return {'v', v}; }
Want RVS(const char* v) { return {'w', 0, v}; }
// A long comes back from the run as a real, so the expected value is kept as a double too.
Want RL(int64_t v) { return {'l', static_cast<double>(v)}; }
Want RF(float v) { return {'f', static_cast<double>(v)}; }
Want Err(const char* m) { return {'e', 0, m}; }

// For a conversion, right isn't an operand: its tag alone names the target type.
struct Case {
    uint32_t op;
    Val left;
    Val right;  // unused for one-operand cases (t = 0)
    Want want;
};

// Check builds a tiny program for one row and runs it, and CheckAll walks a table through it. The
// result leaves through a return typed by the expected tag, so a row checks the stack type as well
// as the value.
class VMOps : public VMTest {
protected:
    // Runs [left] [right] op, then returns the result by its expected type.
    void Check(const Case& c, bool unary, int row) {
        Asm a;
        // Left goes first, which puts the right operand on top of the stack.
        Push(a, c.left);
        if (!unary && c.op != Bc::kConv) Push(a, c.right);
        // One-operand instructions take a single type. The two-operand form below names the right
        // operand's type first and the left one's second, and swapping them would make the
        // mixed-type rows test the wrong pair.
        if (unary) a.Op(c.op, TypeOf(c.left));
        else if (c.op == Bc::kConv) a.Conv(TypeOf(c.left), TypeOf(c.right));
        else a.Op(c.op, TypeOf(c.right), TypeOf(c.left));
        // For an expected error the return type doesn't matter, because the run should stop before
        // the return.
        uint32_t rt = c.want.t == 'e' ? Bc::kVar : TypeOf(Val{c.want.t});
        a.Ret(rt);
        // Starts at -12345, so that the 0 expected after an error has to have been written by the
        // run.
        ScriptValue r{VALUE_REAL, 0, nullptr, -12345};
        Errors() = Captured{};
        bool ok = Run(a, &r);
        // Adds the row and operator to the failures below, which would otherwise all point to the
        // same lines.
        SCOPED_TRACE(testing::Message() << "row " << row << " op " << Bc::OpName(c.op));
        if (c.want.t == 'e') {
            EXPECT_FALSE(ok);
            ASSERT_EQ(Errors().reports.size(), 1u);
            std::string report = Errors().reports[0];
            // The prefix and the newline frame the message, so it has to match from end to end.
            EXPECT_NE(report.find(std::string("VMError!! Occurred - ") + c.want.s + "\n"), std::string::npos) << report;
            // A failed run still gives a defined result, the real 0.
            EXPECT_EQ(r.kind, VALUE_REAL);
            EXPECT_EQ(r.val, 0);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(Errors().reports.empty()) << (Errors().reports.empty() ? "" : Errors().reports[0]);
            // A text pointer in the expectation means a text result, even for an empty text.
            // Numbers leave it null.
            if (c.want.s) {
                ASSERT_EQ(r.kind, VALUE_STRING);
                EXPECT_STREQ(ScriptValue_Text(&r), c.want.s);
            } else {
                ASSERT_EQ(r.kind, VALUE_REAL);
                // NaN isn't equal to itself and needs a check of its own. The comparison below
                // allows a few units in the last place and accepts equal infinities, as the 1e300
                // to float row needs.
                if (std::isnan(c.want.n)) EXPECT_TRUE(std::isnan(r.val));
                else EXPECT_DOUBLE_EQ(r.val, c.want.n);
            }
        }
        // Comes last because the text compared above still belongs to the result.
        ScriptValue_Free(&r);
    }
    void CheckAll(const std::vector<Case>& cases, bool unary = false) {
        int row = 0;
        // A failed assertion leaves just that call of Check, so the remaining rows still run. Rows
        // are numbered from 0.
        for (const Case& c : cases) Check(c, unary, row++);
    }
};

// Two of these are longer than a text may be.
const std::string kNineMiB(9u << 20, 'x');

// The rows use this text whole. The other subtraction error, for unsupported types, is spelled
// without a space after DoSub, and since messages must match exactly that spelling has to stay.
const char* kSubStr = "DoSub :: Execution Engine - Cannot operate on string type";

}  // namespace

TEST_F(VMOps, Arithmetic) {
    // Two ints give an int and wrap: 2147483647 + 1 is -2147483648, and 65536 * 65536 is 0. A
    // double on either side gives a double, and a variable value gives a variable value. A text is
    // repeated only when the count is on the left, with 2.9 cut to 2 and counts below 1 giving an
    // empty text. kRem is the whole-number division and kMod the remainder. kRem divides before
    // cutting to 32 bits: -4294967296 by 2 gives -2147483648, where cutting the operand first
    // would give another result. The smallest int divided by -1 wraps instead of trapping.
    CheckAll({
        {Bc::kAdd, D(1.5), D(2), RD(3.5)},
        {Bc::kAdd, I(2), D(0.5), RD(2.5)},
        {Bc::kAdd, D(0.5), I(2), RD(2.5)},
        {Bc::kAdd, I(2147483647), I(1), RI(-2147483647 - 1)},
        {Bc::kAdd, S("ab"), S("cd"), RS("abcd")},
        {Bc::kAdd, VS("ab"), S("cd"), RVS("abcd")},
        {Bc::kAdd, V(1), I(2), RV(3)},
        {Bc::kAdd, V(1), V(2), RV(3)},
        {Bc::kAdd, VS("x"), VS("y"), RVS("xy")},
        {Bc::kAdd, D(1), S("a"), Err("DoAdd :: Execution Error")},
        {Bc::kAdd, V(1), VS("a"), Err("DoAdd :: Execution Error")},
        {Bc::kAdd, L64(1), I(1), Err("DoAdd :: Execution Error")},
        {Bc::kAdd, B(true), I(1), Err("DoAdd :: Execution Error")},
        {Bc::kAdd, Fl(1), D(1), Err("DoAdd :: Execution Error")},
        {Bc::kSub, D(5), I(2), RD(3)},
        {Bc::kSub, I(5), D(2), RD(3)},
        {Bc::kSub, I(-2147483647 - 1), I(1), RI(2147483647)},
        {Bc::kSub, V(5), V(7), RV(-2)},
        {Bc::kSub, S("a"), S("b"), Err(kSubStr)},
        {Bc::kSub, V(1), VS("b"), Err(kSubStr)},
        {Bc::kSub, L64(1), I(1), Err("DoSub:: Execution Error")},
        {Bc::kMul, I(6), I(7), RI(42)},
        {Bc::kMul, I(65536), I(65536), RI(0)},
        {Bc::kMul, D(1.5), I(2), RD(3)},
        {Bc::kMul, I(3), S("ab"), RS("ababab")},
        {Bc::kMul, D(2.9), S("ab"), RS("abab")},
        {Bc::kMul, I(0), S("ab"), RS("")},
        {Bc::kMul, I(-4), S("ab"), RS("")},
        {Bc::kMul, V(2), VS("xy"), RVS("xyxy")},
        {Bc::kMul, S("ab"), I(3), Err("DoMul :: Execution Error")},
        {Bc::kMul, S("ab"), S("ab"), Err("DoMul :: Execution Error")},
        // Past the texts' limit, as on the tree executor: never a wrapped or failed allocation.
        {Bc::kMul, D(1e12), S("ab"), Err("String too long.")},
        {Bc::kMul, D(2147483640), S("x"), Err("String too long.")},
        {Bc::kAdd, S(kNineMiB.c_str()), S(kNineMiB.c_str()), Err("String too long.")},
        {Bc::kAdd, VS(kNineMiB.c_str()), S(kNineMiB.c_str()), Err("String too long.")},
        {Bc::kDiv, I(7), I(2), RI(3)},
        {Bc::kDiv, I(-7), I(2), RI(-3)},
        {Bc::kDiv, D(7), I(2), RD(3.5)},
        {Bc::kDiv, I(-2147483647 - 1), I(-1), RI(-2147483647 - 1)},
        {Bc::kDiv, V(1), V(4), RV(0.25)},
        {Bc::kDiv, D(1), D(1e-11), Err("DoDiv :: Divide by zero")},
        {Bc::kDiv, I(1), I(0), Err("DoDiv :: Divide by zero")},
        {Bc::kDiv, S("a"), I(1), Err("DoDiv :: Execution Engine - Cannot operate on string type")},
        {Bc::kRem, I(7), I(2), RI(3)},
        {Bc::kRem, I(-7), I(2), RI(-3)},
        {Bc::kRem, D(7.9), I(1), RD(7)},
        {Bc::kRem, D(-7.9), I(1), RD(-7)},
        {Bc::kRem, D(1e10), D(1), RD(-2147483647 - 1)},  // beyond 32 bits
        {Bc::kRem, V(3000000000.0), I(1), RV(-2147483647 - 1)},
        {Bc::kRem, D(-4294967296.0), D(2), RD(-2147483647 - 1)},
        {Bc::kRem, I(-2147483647 - 1), I(-1), RI(-2147483647 - 1)},
        {Bc::kRem, V(9), V(2), RV(4)},
        {Bc::kRem, I(1), I(0), Err("DoRem :: Divide by zero")},
        {Bc::kRem, D(1), D(0), Err("DoRem :: Divide by zero")},
        {Bc::kMod, I(-7), I(3), RI(-1)},
        {Bc::kMod, D(7.5), I(2), RD(1.5)},
        {Bc::kMod, D(-7.5), D(2), RD(-1.5)},
        {Bc::kMod, I(-2147483647 - 1), I(-1), RI(0)},
        {Bc::kMod, V(7), V(0), Err("DoMod :: Execution Error")},
        {Bc::kMod, I(7), I(0), Err("DoMod :: Execution Error")},
        {Bc::kMod, VS("a"), V(2), Err("DoMod :: Execution Engine - Cannot operate on string type")},
    });
}

TEST_F(VMOps, BitwiseLogicalAndShifts) {
    // Reals are cut to whole numbers first, so 12.9 & 10.2 is 12 & 10 = 8, and they work in 64
    // bits: 4294967296 | 1 keeps the high bit. Two ints shift in 32 bits with the count taken
    // modulo 32, so a shift by 33 is a shift by 1. With a real involved a count of 64 isn't
    // wrapped: 1 shifted left gives 0. Shifting -8 right by 70 or by -1 gives -1. Bools combine
    // with bools but not with ints, and longs are refused even with each other.
    CheckAll({
        {Bc::kAnd, B(true), B(false), RB(false)},
        {Bc::kOr, B(true), B(false), RB(true)},
        {Bc::kXor, B(true), B(true), RB(false)},
        {Bc::kAnd, I(12), I(10), RI(8)},
        {Bc::kOr, I(12), I(10), RI(14)},
        {Bc::kXor, I(12), I(10), RI(6)},
        {Bc::kAnd, D(12.9), D(10.2), RD(8)},
        {Bc::kOr, D(4294967296.0), I(1), RD(4294967297.0)},
        {Bc::kXor, I(-1), D(1), RD(-2)},
        {Bc::kAnd, V(7), V(3), RV(3)},
        {Bc::kAnd, B(true), I(1), Err("DoAnd :: Execution Error")},
        {Bc::kOr, S("a"), I(1), Err("DoOr :: Execution Engine - Cannot operate on string type")},
        {Bc::kXor, L64(1), L64(1), Err("DoXor :: Execution Error")},
        {Bc::kShl, I(1), I(33), RI(2)},
        {Bc::kShl, I(1), I(31), RI(-2147483647 - 1)},
        {Bc::kShr, I(-8), I(1), RI(-4)},
        {Bc::kShl, I(3), D(2.9), RD(12)},
        {Bc::kShl, D(1), I(40), RD(1099511627776.0)},
        {Bc::kShl, D(1), D(64), RD(0)},
        {Bc::kShr, D(-8), I(70), RD(-1)},
        {Bc::kShr, D(-8), I(-1), RD(-1)},
        {Bc::kShl, V(1), V(4), RV(16)},
        {Bc::kShl, S("a"), I(1), Err("DoShl :: Execution Engine - Cannot operate on string type")},
        {Bc::kShr, B(true), I(1), Err("DoShr :: Execution Error")},
    });
}

TEST_F(VMOps, NegateAndNot) {
    // kNot is logical for a bool and flips the bits of a number: 5 gives -6, 5.7 is cut to 5 and
    // gives -6 as well, and a variable value of 0 gives -1, not 1. Negating the smallest int gives
    // the same int back. The right operands are empty, and the closing true tells Check not to
    // push them.
    CheckAll({
        {Bc::kNeg, D(2.5), {}, RD(-2.5)},
        {Bc::kNeg, Fl(2.5f), {}, RF(-2.5f)},
        {Bc::kNeg, I(-2147483647 - 1), {}, RI(-2147483647 - 1)},
        {Bc::kNeg, L64(5), {}, RL(-5)},
        {Bc::kNeg, V(3), {}, RV(-3)},
        {Bc::kNeg, VS("a"), {}, Err("DoNeg :: Execution Engine - Cannot operate on string type")},
        {Bc::kNeg, B(true), {}, Err("DoNeg :: Execution Engine - Cannot operate on string type")},
        {Bc::kNeg, S("a"), {}, Err("DoNeg :: Execution Engine - Cannot operate on string type")},
        {Bc::kNot, B(true), {}, RB(false)},
        {Bc::kNot, B(false), {}, RB(true)},
        {Bc::kNot, I(5), {}, RI(-6)},
        {Bc::kNot, L64(0), {}, RL(-1)},
        {Bc::kNot, D(5.7), {}, RD(-6)},
        {Bc::kNot, Fl(5.7f), {}, RF(-6.0f)},
        {Bc::kNot, V(0), {}, RV(-1)},
        {Bc::kNot, VS("a"), {}, Err("DoNot :: Execution Engine - Cannot operate on string type")},
        {Bc::kNot, S("a"), {}, Err("DoNot :: Execution Engine - Cannot operate on string type")},
    }, true);
}

TEST_F(VMOps, Comparisons) {
    // In doubles this sum is slightly more than 0.3, so the first row passes only with a tolerant
    // comparison.
    const double third = 0.1 + 0.2;
    // The tolerance applies to ordering as well as equality: 1.000001 counts as equal to 1, so <
    // is false while <= and >= are true, but 1.00001 is already different. With NaN even "not
    // equal" is false. Ints are compared directly, because subtracting 1 from the smallest int
    // would wrap to a positive number and turn the answer round. The accepted pairs aren't
    // symmetric: a real against a long works, a long against a real is refused. Text bytes are
    // unsigned, so C3, 195, sorts above z, 122.
    CheckAll({
        {Bc::kSeq, D(third), D(0.3), RB(true)},
        {Bc::kSeq, V(1), D(1.00001), RB(false)},
        {Bc::kSlt, V(1), D(1.000001), RB(false)},
        {Bc::kSle, D(1.000001), I(1), RB(true)},
        {Bc::kSgt, D(1.00002), I(1), RB(true)},
        {Bc::kSge, I(1), D(1.000001), RB(true)},
        {Bc::kSne, D(NAN), D(1), RB(false)},
        {Bc::kSeq, D(NAN), D(NAN), RB(false)},
        {Bc::kSlt, I(-2147483647 - 1), I(1), RB(true)},  // no wrapping difference
        {Bc::kSgt, I(2147483647), I(-1), RB(true)},
        {Bc::kSeq, B(true), I(1), RB(true)},
        {Bc::kSeq, I(0), B(false), RB(true)},
        {Bc::kSlt, D(1), L64(5000000000LL), RB(true)},
        {Bc::kSlt, I(2147483647), I(-1), RB(false)},
        {Bc::kSeq, B(true), B(true), RB(true)},
        // Pairs outside the comparison's list are refused.
        {Bc::kSlt, L64(5000000000LL), I(1), Err("DoSet :: Invalid comparison type")},
        {Bc::kSlt, I(1), L64(5000000000LL), Err("DoSet :: Invalid comparison type")},
        {Bc::kSeq, L64(3), L64(3), Err("DoSet :: Invalid comparison type")},
        {Bc::kSge, L64(3), D(2.5), Err("DoSet :: Invalid comparison type")},
        {Bc::kSeq, B(true), D(1), Err("DoSet :: Invalid comparison type")},
        {Bc::kSeq, D(1), B(true), Err("DoSet :: Invalid comparison type")},
        {Bc::kSeq, Fl(0.5f), D(0.5), Err("DoSet :: Invalid comparison type")},
        {Bc::kSeq, V(1), B(true), Err("DoSet :: Invalid comparison type")},
        {Bc::kSeq, S("abc"), S("abc"), RB(true)},
        {Bc::kSlt, S("abc"), S("abd"), RB(true)},
        {Bc::kSgt, S("\xC3\xA9"), S("z"), RB(true)},  // unsigned bytes
        {Bc::kSne, VS("a"), S("b"), RB(true)},
        {Bc::kSle, VS("a"), VS("a"), RB(true)},
        {Bc::kSeq, S("a"), D(1), Err("DoSet :: Invalid comparison type")},
        {Bc::kSeq, V(1), VS("1"), Err("DoSet :: Invalid comparison type")},
    });
}

TEST_F(VMOps, NullTextsCompare) {
    // A null text is the empty text, equal to it and below any other text on either side.
    struct Row {
        uint32_t op;
        // Tells which side gets the null text; text goes on the other one.
        bool nullLeft;
        const char* text;
        bool want;
    } rows[] = {
        {Bc::kSeq, true, "", true}, {Bc::kSeq, false, "", true}, {Bc::kSgt, true, "a", false},
        {Bc::kSgt, false, "a", true}, {Bc::kSlt, true, "a", true}, {Bc::kSne, false, "a", true},
        {Bc::kSge, true, "", true}, {Bc::kSlt, false, "a", false},
    };
    for (const Row& r : rows) {
        Asm a;
        // The null text comes from a function call and so is a variable value, while the other
        // side is a plain string. The types are therefore swapped between the two branches, the
        // right operand's first.
        if (r.nullLeft) a.Call(Functions().nullText, 0).PushS(r.text).Op(r.op, Bc::kString, Bc::kVar);
        else a.PushS(r.text).Call(Functions().nullText, 0).Op(r.op, Bc::kVar, Bc::kString);
        a.Ret(Bc::kBool);
        ScriptValue v{};
        ASSERT_TRUE(Run(a, &v)) << (Errors().reports.empty() ? "" : Errors().reports[0]);
        // A bool comes back as the real 1 or 0. For example, null > "a" has to give 0, and "a" >
        // null has to give 1.
        EXPECT_EQ(v.val, r.want ? 1 : 0) << Bc::OpName(r.op) << " " << r.nullLeft << " " << r.text;
    }
    // Two null texts are equal.
    Asm a;
    // With both sides null there is no real text to compare against, which the table above can't
    // express.
    a.Call(Functions().nullText, 0).Call(Functions().nullText, 0).Op(Bc::kSeq, Bc::kVar, Bc::kVar).Ret(Bc::kBool);
    ScriptValue v{};
    ASSERT_TRUE(Run(a, &v));
    EXPECT_EQ(v.val, 1);
}

TEST_F(VMOps, Conversions) {
    // Reals are cut toward zero, and those outside the int range, or NaN, become -2147483648.
    // Digits in a text that are too large stop at 2147483647 instead. A long going to int keeps
    // its low 32 bits: 0x100000005 gives 5. A real is true from just above 0.5, while the text "1"
    // is false and "true" is true. A float loses its fraction on the way to double but keeps it on
    // the way to a variable value. Converting a type to itself is an error for the plain types
    // tested, but a variable value passes through unchanged.
    CheckAll({
        {Bc::kConv, D(5.7), {'i'}, RI(5)},
        {Bc::kConv, D(-5.7), {'i'}, RI(-5)},
        {Bc::kConv, D(1e20), {'i'}, RI(-2147483647 - 1)},
        {Bc::kConv, D(NAN), {'i'}, RI(-2147483647 - 1)},
        {Bc::kConv, D(1e15 + 0.5), {'l'}, RL(1000000000000000LL)},
        {Bc::kConv, D(0.5), {'b'}, RB(false)},
        {Bc::kConv, D(0.50001), {'b'}, RB(true)},
        {Bc::kConv, D(3.0), {'s'}, RS("3")},
        {Bc::kConv, D(1e20), {'s'}, RS("1e+020")},
        {Bc::kConv, D(1.5e-7), {'s'}, RS("1.5e-007")},
        {Bc::kConv, D(0.1), {'s'}, RS("0.1")},
        {Bc::kConv, D(1e300), {'f'}, RF(INFINITY)},
        {Bc::kConv, D(2.5), {'v'}, RV(2.5)},
        {Bc::kConv, Fl(2.75f), {'d'}, RD(2)},  // its whole part
        {Bc::kConv, Fl(-2.75f), {'d'}, RD(-2)},
        {Bc::kConv, Fl(2.75f), {'v'}, RV(2.75)},
        {Bc::kConv, Fl(2.75f), {'i'}, RI(2)},
        {Bc::kConv, Fl(0.75f), {'b'}, RB(true)},
        {Bc::kConv, Fl(0.25f), {'s'}, RS("0.25")},
        {Bc::kConv, I(-3), {'d'}, RD(-3)},
        {Bc::kConv, I(-3), {'l'}, RL(-3)},
        {Bc::kConv, I(2), {'b'}, RB(true)},
        {Bc::kConv, I(-3), {'s'}, RS("-3")},
        {Bc::kConv, I(7), {'v'}, RV(7)},
        {Bc::kConv, L64(0x100000005LL), {'i'}, RI(5)},
        {Bc::kConv, L64(3000000000LL), {'d'}, RD(3000000000.0)},
        {Bc::kConv, L64(3000000000LL), {'s'}, RS("3000000000")},
        {Bc::kConv, L64(3000000000LL), {'v'}, RV(3000000000.0)},
        {Bc::kConv, B(true), {'d'}, RD(1)},
        {Bc::kConv, B(true), {'i'}, RI(1)},
        {Bc::kConv, B(false), {'s'}, RS("false")},
        {Bc::kConv, B(true), {'s'}, RS("true")},
        {Bc::kConv, B(true), {'v'}, RV(1)},
        {Bc::kConv, S("12abc"), {'d'}, RD(12)},
        {Bc::kConv, S("-12.5"), {'i'}, RI(-12)},
        {Bc::kConv, S("99999999999"), {'i'}, RI(2147483647)},
        {Bc::kConv, S("-7"), {'l'}, RL(-7)},
        {Bc::kConv, S("true"), {'b'}, RB(true)},
        {Bc::kConv, S("1"), {'b'}, RB(false)},
        {Bc::kConv, S("text"), {'v'}, RVS("text")},
        {Bc::kConv, V(5.7), {'i'}, RI(5)},
        {Bc::kConv, V(5.7), {'d'}, RD(5.7)},
        {Bc::kConv, V(0.7), {'b'}, RB(true)},
        {Bc::kConv, VS("8"), {'i'}, RI(8)},
        {Bc::kConv, VS("true"), {'b'}, RB(true)},
        {Bc::kConv, D(1), {'d'}, Err("DoConv :: Execution Error")},
        {Bc::kConv, I(1), {'i'}, Err("DoConv :: Execution Error")},
        {Bc::kConv, S("a"), {'s'}, Err("DoConv :: Execution Error")},
        {Bc::kConv, B(true), {'b'}, Err("DoConv :: Execution Error")},
        {Bc::kConv, V(1.5), {'v'}, RV(1.5)},
        {Bc::kConv, VS("t"), {'v'}, RVS("t")},
        {Bc::kConv, VS("ab"), {'s'}, RS("ab")},
    });
}

TEST_F(VMOps, NumberTexts) {
    // Pins the text form independently of the C library in use: six significant digits, so
    // 123456789 becomes 1.23457e+008, exponents of at least three digits, a spelling of its own
    // for infinity, and a kept sign on negative zero.
    struct Row {
        double d;
        const char* text;
    } rows[] = {{1e20, "1e+020"}, {-2.5e-300, "-2.5e-300"}, {123456789, "1.23457e+008"},
                {INFINITY, "1.#INF"}, {-INFINITY, "-1.#INF"}, {0, "0"}, {-0.0, "-0"}};
    for (const Row& r : rows) {
        char buf[64];
        VM_FormatReal(buf, sizeof buf, r.d);
        // Compares characters, not pointers.
        EXPECT_STREQ(buf, r.text);
    }
}

TEST_F(VMOps, RemainderKeepsTheSignOfZeroAndLargeValues) {
    // Whole numbers take a shortcut; it must give what fmod gives.
    struct Row {
        // The pairs cover exact multiples, both signs, a negative zero, values far beyond the
        // 64-bit range and fractions, so both the shortcut and the general way are taken. The
        // literal 9007199254740993 isn't representable as a double and is rounded to
        // 9007199254740992.
        double a, b;
    } rows[] = {{-7, 7}, {7, -7}, {-0.0, 3}, {-8, 3}, {8, -3}, {1e300, 7}, {9007199254740993.0, 10}, {5.5, 2}, {-1e-300, 1}};
    for (const Row& row : rows) {
        // Runs each pair twice, with the left operand as a plain double and as a variable value,
        // since the two type pairs could be handled by different code.
        for (bool values : {false, true}) {
            Asm a;
            a.PushD(row.a);
            if (values) a.Conv(Bc::kDouble, Bc::kVar);
            a.PushD(row.b).Op(Bc::kMod, Bc::kDouble, values ? Bc::kVar : Bc::kDouble).Ret(values ? Bc::kVar : Bc::kDouble);
            ScriptValue r{};
            ASSERT_TRUE(Run(a, &r));
            // The remainder takes the sign of the left operand: -8 mod 3 is -2, and 8 mod -3 is 2.
            double want = std::fmod(row.a, row.b);
            EXPECT_EQ(r.val, want) << row.a << " mod " << row.b;
            // The equality above treats 0 and -0 as the same, so the sign is checked on its own:
            // -7 mod 7 has to give -0.
            EXPECT_EQ(std::signbit(r.val), std::signbit(want)) << row.a << " mod " << row.b;
        }
    }
}
