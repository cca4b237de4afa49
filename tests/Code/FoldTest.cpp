/*
 * Pins what the compile chain does to constants and variable scopes before any code runs. Sources
 * are compiled and compared as printed trees, as a single folded value, or as an error text. The
 * operator functions are also called directly with operands and operator codes that source text
 * cannot easily produce. Limits on locals and the numbering of variable names are checked at the
 * end.
 */
#include <cmath>
#include <limits>

#include "CompilerSupport.h"

using test::Compiler;

// Scope -7 marks a declared local and -6 an undeclared name. A declaration counts from its place
// in the text onwards: in "a = 1; var a" the assignment keeps -6, while a var inside one block
// still holds in the next block.
TEST_F(Compiler, PostPassTrees) {
    struct Case {
        const char* src;
        const char* tree;
    } cases[] = {
        {"var a; a = 1", "{ (var a) (=101 a@-7 1) }"},
        {"a = 1; var a", "{ (=101 a@-6 1) (var a) }"},
        {"b = 0 { var a } { a[2] = a }", "{ (=101 b@-6 0) { (var a) } { (=101 [a -7 2] a@-7) } }"},
        {"self.a = other.b + global.c", "{ (=101 a@-1 (210 b@-2 c@-5)) }"},
        {"obj_ball.x = (1 + 2).y", "{ (=101 x@3 y@3) }"},
        {"a.b = 1", "{ (=101 [b a@-6] 1) }"},
        {"a[0] = 1", "{ (=101 [a -6 0] 1) }"},
        {"x = 1 + 2 * 3", "{ (=101 x@-6 7) }"},
        {"x = y + 1 + 2", "{ (=101 x@-6 (210 (210 y@-6 1) 2)) }"},
        {"switch (a) { case 1 + 1: case b: }", "{ (26 a@-6 (31 2) (27 b@-6)) }"},
        {"f(-(2), !0, ~0)", "{ f(-2,1,-1) }"},
        {"2.5.a = 0", "{ (=101 a@2 0) }"},
    };
    // Folding needs constant operands: 1 + 2 * 3 becomes 7, but y + 1 + 2 groups as (y + 1) + 2
    // and stays whole because y is unknown.
    for (const Case& c : cases) EXPECT_EQ(Compiled(c.src), c.tree) << c.src;
}

// Bitwise operators round halves to the even integer: 2.5 | 0 is 2 and 3.5 | 0 is 4. Shift counts
// wrap at 32, so 1 << 33 shifts by 1 and gives 2. Logical operators take 0.5 and above as true.
// For div, 5000000000 does not fit in 32 bits and becomes -2147483648, which halves to
// -1073741824.
TEST_F(Compiler, FoldedConstants) {
    struct Case {
        const char* src;
        const char* value;
    } cases[] = {
        {"3 * 'ab'", "\"ababab\""}, {"2.5 * 'x'", "\"xx\""}, {"0 * 'x'", "\"\""}, {"-3 * 'x'", "\"\""},
        {"'a' + \"b\"", "\"ab\""},  {"7 div 2", "3"},       {"-7 div 2", "-3"},   {"-7 mod 3", "-1"},
        {"7.5 mod 2", "1.5"},       {"1 == 1.0000001", "0"}, {"1 = 1", "1"},     {"'abc' < 'abd'", "1"},
        {"'' == ''", "1"},          {"'b' > 'abc'", "1"},    {"1 << 33", "2"},    {"-8 >> 1", "-4"},
        {"-1 << 31", "-2147483648"}, {"-1 >> 40", "-1"},    {"5 & 3", "1"},      {"5 | 3", "7"},
        {"5 ^ 3", "6"},             {"2.5 | 0", "2"},        {"3.5 | 0", "4"},    {"0.4 && 1", "0"},
        {"0.5 && 1", "1"},          {"0 || 0.5", "1"},       {"1 ^^ 1", "0"},     {"1 xor 0", "1"},
        {"not 0.5", "0"},           {"!0.4", "1"},           {"-0", "-0"},        {"+3", "3"},
        {"~2.5", "-3"},             {"0.3", "0.30000000000000004"}, {"$ff + 1", "256"},
        {"-2147483648 div -1", "2147483648"}, {"5000000000 div 2", "-1073741824"},
        {"1 / 4", "0.25"},          {"1 - 2", "-1"},
    };
    for (const Case& c : cases) {
        CCode code(c.src, true);
        ASSERT_TRUE(code.Compile("e")) << c.src << ": " << Code_Error_PendingText();
        // Checked before Constant() is read, since a unit of another kind would not hold a folded
        // value.
        ASSERT_EQ(code.Kind(), CODE_CONSTANT) << c.src;
        const ScriptValue* v = code.Constant();
        // The full digits show that the literal 0.3 is read as 0.30000000000000004, not as the
        // nearest double.
        std::string got = v->kind == VALUE_STRING ? "\"" + std::string(ScriptValue_Text(v)) + "\"" : test::Num(v->val);
        EXPECT_EQ(got, c.value) << c.src;
    }
}

// The divisor of div is cut to an integer before the zero test, so 0.5 and -0.9 both count as 0.
// Repetition works only with the number on the left: 3 * 'ab' folds, 'ab' * 3 is an error.
TEST_F(Compiler, FoldingErrors) {
    struct Case {
        const char* src;
        const char* message;
    } cases[] = {
        {"x = 1 / 0", "Division by 0."},
        {"x = 5 mod 0", "Modulo by 0."},
        {"x = 5 div 0", "Division by 0."},
        {"x = 5 div 0.5", "Division by 0."},
        {"x = 5 div -0.9", "Division by 0."},
        {"x = 'ab' * 3", "Wrong type of arguments to *."},
        {"x = 'a' + 1", "Wrong type of arguments to +."},
        {"x = 'a' - 'b'", "Wrong type of arguments to -."},
        {"x = 'a' / 1", "Wrong type of arguments to /."},
        {"x = 'a' div 1", "Wrong type of arguments to div."},
        {"x = 'a' mod 1", "Wrong type of arguments to mod."},
        {"x = 'a' && 1", "Wrong type of arguments for &&."},
        {"x = 'a' || 1", "Wrong type of arguments for ||."},
        {"x = 'a' ^^ 1", "Wrong type of arguments for ^^."},
        {"x = 'a' | 1", "Wrong type of arguments for |."},
        {"x = 'a' & 1", "Wrong type of arguments for &."},
        {"x = 'a' ^ 1", "Wrong type of arguments for ^."},
        {"x = 'a' << 1", "Wrong type of arguments for <<."},
        {"x = 'a' >> 1", "Wrong type of arguments for >>."},
        {"x = 'a' < 1", "Cannot compare arguments."},
        {"x = -'a'", "Wrong type of arguments to unary operator."},
        {"'s'.x = 1", "Left hand side must be a real value."},
        {"x = 100000000 * 'ab'", "String too long."},
    };
    for (const Case& c : cases) {
        std::string got = Compiled(c.src);
        std::string want = std::string("at position ");
        EXPECT_NE(got.find(c.message), std::string::npos) << c.src << " -> " << got;
        EXPECT_EQ(got.substr(0, 5), "ERR: ") << c.src;
    }
    // A branch that can never run is folded too, so its error still stops the compile. Position 7
    // is the 2 that starts the division, counted within the second line.
    EXPECT_EQ(Compiled("if 0 { y = 1\n  x = 2 / 0 }"),
              "ERR: Error in code at line 2:\n     x = 2 / 0 }\n\nat position 7: Division by 0.");
    ScriptValue a{VALUE_REAL, 0, nullptr, 1}, b{VALUE_REAL, 0, nullptr, 1};
    // The first pending error is kept and later ones are dropped, so the division error from above
    // has to go before the next text can be checked.
    Code_Error_ClearPending();
    EXPECT_FALSE(Code_ApplyBinary(nullptr, 0, 999, &a, &b));
    EXPECT_NE(std::string(Code_Error_PendingText()).find("Internal error: unknown binary operator."), std::string::npos);
    Code_Error_ClearPending();
    EXPECT_FALSE(Code_ApplyUnary(nullptr, 0, 999, &a));
    EXPECT_NE(std::string(Code_Error_PendingText()).find("Internal error: unknown unary operator."), std::string::npos);
    // Out-of-range operands are defined, not traps.
    ScriptValue big{VALUE_REAL, 0, nullptr, 1e300}, m1{VALUE_REAL, 0, nullptr, -1}, nan{VALUE_REAL, 0, nullptr, std::nan("")};
    // 1e300 becomes -2147483648, and dividing by -1 gives 2147483648, which shows that the
    // quotient is not squeezed back into 32 bits.
    EXPECT_TRUE(Code_ApplyBinary(nullptr, 0, TOK_DIV, &big, &m1));
    EXPECT_EQ(big.val, 2147483648.0);
    EXPECT_TRUE(Code_ApplyBinary(nullptr, 0, TOK_MOD, &nan, &m1));
    // A count of -1 becomes 31. Since -5 is odd, its lowest bit lands in the sign bit and the
    // others are shifted out, leaving -2147483648.
    ScriptValue sh{VALUE_REAL, 0, nullptr, -5}, cnt{VALUE_REAL, 0, nullptr, -1};
    EXPECT_TRUE(Code_ApplyBinary(nullptr, 0, TOK_SHIFT_LEFT, &sh, &cnt));  // count taken modulo 32
    EXPECT_EQ(sh.val, -2147483648.0);
}

// Exactly 10000 locals, loc0 to loc9999, are accepted, and one more is refused.
TEST_F(Compiler, LocalsLimit) {
    std::string ok = "var", tooMany = "var";
    for (int i = 0; i < 10000; ++i) ok += " loc" + std::to_string(i);
    tooMany = ok + " one_more";
    // Four characters are enough to tell a printed tree from "ERR:" without comparing 10000 names.
    EXPECT_EQ(Compiled(ok.c_str()).substr(0, 4), "{ (v");
    std::string got = Compiled(tooMany.c_str());
    EXPECT_NE(got.find("Too many local variables."), std::string::npos) << got.substr(0, 60);
}

// User names get ids from 100000 upwards, and asking again returns the same id. A built-in name
// such as fps returns its built-in index instead.
TEST_F(Compiler, UserVariableNames) {
    int32_t id = Code_Variable_GetId("fold_name");
    EXPECT_GE(id, 100000);
    EXPECT_EQ(Code_Variable_GetId("fold_name"), id);
    EXPECT_EQ(Code_Variable_GetId("fps"), Variable_BuiltIn_Find("fps"));
    EXPECT_STREQ(Code_Variable_GetName(id), "fold_name");
    // An id that was never handed out gives a placeholder text, not null, so callers can print the
    // result directly.
    EXPECT_STREQ(Code_Variable_GetName(100000 + 9999999), "<unknown variable>");
}
