/*
 * Turns small programs into trees and compares them with a text form, with error messages, or node
 * by node. Parsed shows the tree as the parser built it, while Compiled shows it with constants
 * folded, or the error after "ERR: ". A true as last argument reads the text as one expression
 * instead of a program. The tests on positions, size and copying walk the children of
 * CCode::Root() themselves.
 */
#include <cmath>

#include "CompilerSupport.h"

using test::Compiler;

TEST_F(Compiler, ParseTrees) {
    // How to read a tree: (=101 target value) is an assignment with the kind of its operator, (210
    // x y) a binary and (u211 x) a unary operator, and [b -6 2 3] the variable b with two indices.
    // The -6 stands where a written object would, as in [y [x -6]] for x.y.
    struct Case {
        const char* src;
        const char* tree;
    } cases[] = {
        {"", "<empty>"},
        {"a = 1", "{ (=101 [a -6] 1) }"},
        {"a = 1 { b = 2 }", "{ (=101 [a -6] 1) { (=101 [b -6] 2) } }"},
        {"{ a = 1 }", "{ (=101 [a -6] 1) }"},
        {"a := b < c < d", "{ (=101 [a -6] (204 (204 [b -6] [c -6]) [d -6])) }"},
        {"a = b || c && d", "{ (=101 [a -6] (201 (202 [b -6] [c -6]) [d -6])) }"},
        {"a = 1 + 2 * 3 - 4", "{ (=101 [a -6] (211 (210 1 (212 2 3)) 4)) }"},
        {"a = b | c << 1 + 2", "{ (=101 [a -6] (217 [b -6] (221 [c -6] (210 1 2)))) }"},
        // Every level once, loosest first and tightest first.
        {"a = b && c < d & e << f + g * h",
         "{ (=101 [a -6] (201 [b -6] (204 [c -6] (218 [d -6] (221 [e -6] (210 [f -6] (212 [g -6] [h -6]))))))) }"},
        {"a = b * c + d << e & f < g && h",
         "{ (=101 [a -6] (201 (204 (218 (221 (210 (212 [b -6] [c -6]) [d -6]) [e -6]) [f -6]) [g -6]) [h -6])) }"},
        {"a = b * c + d * e < f", "{ (=101 [a -6] (204 (210 (212 [b -6] [c -6]) (212 [d -6] [e -6])) [f -6])) }"},
        {"a = -2 * 3", "{ (=101 [a -6] (212 (u211 2) 3)) }"},
        {"a = -x.y", "{ (=101 [a -6] (u211 [y [x -6]])) }"},
        {"a = !b = c", "{ (=101 [a -6] (101 (u203 [b -6]) [c -6])) }"},
        {"a = 2 + -3", "{ (=101 [a -6] (210 2 (u211 3))) }"},
        {"a.b.c = 1", "{ (=101 [c [b [a -6]]] 1) }"},
        {"(a + b).c = 1", "{ (=101 [c (210 [a -6] [b -6])] 1) }"},
        {"a = f().c", "{ (=101 [a -6] [c f()]) }"},
        {"a[1] = b[2, 3] + c[]", "{ (=101 [a -6 1] (210 [b -6 2 3] [c -6])) }"},
        {"a[1,] = 0", "{ (=101 [a -6 1] 0) }"},
        {"f(1, 2,) two(1, 2)", "{ f(1,2) two(1,2) }"},
        {"if a = 1 then b = 2 else b = 3", "{ (13 (101 [a -6] 1) (=101 [b -6] 2) (=101 [b -6] 3)) }"},
        {"while a do a -= 1;;;", "{ (16 [a -6] (=103 [a -6] 1)) }"},
        {"do a += 1 until a > 3", "{ (17 (=102 [a -6] 1) (209 [a -6] 3)) }"},
        {"for (i = 0; i < 10; i += 1) f(i)", "{ (18 (=101 [i -6] 0) (204 [i -6] 10) (=102 [i -6] 1) f([i -6])) }"},
        {"repeat 3 exit", "{ (20 3 (21)) }"},
        {"with (obj_ball) { break continue }", "{ (24 3 { (22) (23) }) }"},
        {"return a", "{ (25 [a -6]) }"},
        {"switch (x) { case 1: a = 1 break default: }", "{ (26 [x -6] (27 1) (=101 [a -6] 1) (22) (28)) }"},
        {"var a, b c; globalvar g", "{ (var a b c) (globalvar g) }"},
        {";", "{ ; }"},
        {"a |= 1 b &= 2 c ^= 3 d *= 4 e /= 5", "{ (=114 [a -6] 1) (=115 [b -6] 2) (=116 [c -6] 3) (=104 [d -6] 4) (=105 [e -6] 5) }"},
        {"a = greeting + 'x'", "{ (=101 [a -6] (210 \"hi\" \"x\")) }"},
    };
    // Rules the rows hold: && and || share one level and group from the left, a trailing comma in
    // arguments or indices is dropped, and a program that is one block is not wrapped in a second
    // one. Semicolons after a statement vanish, though a lone one makes a node.
    for (const Case& c : cases) EXPECT_EQ(Parsed(c.src), c.tree) << c.src;

    struct Expr {
        const char* src;
        const char* tree;
    } exprs[] = {{"", "0"}, {"1 2", "1"}, {"a mod b div c % d", "(215 (214 (215 [a -6] [b -6]) [c -6]) [d -6])"},
                 {"a ^^ b xor c", "(216 (216 [a -6] [b -6]) [c -6])"}};
    // Reading stops after the first whole expression, so "1 2" gives 1, and an empty text gives 0
    // instead of an error.
    for (const Expr& e : exprs) EXPECT_EQ(Parsed(e.src, true), e.tree) << e.src;
}

TEST_F(Compiler, NodePositions) {
    CCode c("if  a { b = 1 }", false);
    ASSERT_TRUE(c.Compile("p"));
    // The condition is child 0 of the if and its body child 1. Positions are offsets from zero: a
    // stands at 4, the brace at 6, b at 8.
    const CodeNode* ifNode = &c.Root()->children[0];
    EXPECT_EQ(ifNode->position, 4);  // the token after the keyword
    EXPECT_EQ(ifNode->children[1].position, 8);  // the block: the token after the brace
    EXPECT_EQ(ifNode->children[1].children[0].position, 8);
}

// Exact messages with line and position.
TEST_F(Compiler, ParseErrors) {
    struct Case {
        const char* src;
        const char* message;
    } cases[] = {
        {"{ a = 1 } b = 2", "ERR: Error in code at line 1:\n   { a = 1 } b = 2\n\nat position 11: Program ends before end of the code."},
        {"{ a = 1 };", "ERR: Error in code at line 1:\n   { a = 1 };\n\nat position 10: Program ends before end of the code."},
        {"two(1, 2, 3)", "ERR: Error in code at line 1:\n   two(1, 2, 3)\n\nat position 12: Wrong number of arguments to function or script."},
        {"none(1)", "ERR: Error in code at line 1:\n   none(1)\n\nat position 7: Wrong number of arguments to function or script."},
        {"f(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", "ERR: Error in code at line 1:\n   f(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)\n\nat position 44: Wrong number of arguments to function or script."},
        {"a[1, 2, 3] = 0", "ERR: Error in code at line 1:\n   a[1, 2, 3] = 0\n\nat position 12: Only 1- and 2-dimensional arrays are supported."},
        {"a == 1", "ERR: Error in code at line 1:\n   a == 1\n\nat position 3: Assignment operator expected."},
        {"for (;;) a = 1", "ERR: Error in code at line 1:\n   for (;;) a = 1\n\nat position 8: Unexpected symbol in expression."},
        {"switch (x) case 1:", "ERR: Error in code at line 1:\n   switch (x) case 1:\n\nat position 12: Symbol {  expected."},
        {"a = 1\r\nb = \r\n", "ERR: Error in code at line 3:\n   \n\nat position 1: Unexpected symbol in expression."},
        {"a = 1\nif a", "ERR: Error in code at line 2:\n   if a\n\nat position 5: Unexpected end of code reached."},
        {"x = 1\n\ty = (1 + 2", "ERR: Error in code at line 2:\n   \ty = (1 + 2\n\nat position 12: Symbol ) expected."},
    };
    for (const Case& c : cases) EXPECT_EQ(Compiled(c.src), c.message) << c.src;

    struct Msg {
        const char* src;
        const char* tail;
    } tails[] = {
        {"var y = 5", "Unexpected symbol in expression."},
        {"{ a = 1", "Symbol  } expected."},
        {"switch (x) { case 1:", "Symbol  } expected."},
        {"case 1 a = 2", "Symbol : expected."},
        {"default a = 2", "Symbol : expected."},
        {"do a = 1", "Keyword until expected."},
        {"for a = 1", "Symbol ( expected."},
        {"for (a = 1; a < 2; a += 1 b = 1", "Symbol ) expected."},
        {"f(1 2)", "Symbol , or ) expected."},
        {"f(1, 2", "Symbol ) expected."},
        {"a[1 2] = 0", "Symbol , or ] expected."},
        {"a[1", "Symbol ] expected."},
        {"a.(b) = 2", "Variable name expected."},
        {"1 = 2", "Variable name expected."},
        {"var x, fps", "Cannot redeclare a builtin variable."},
        {"a = )", "Unexpected symbol in expression."},
        {"if", "Unexpected symbol in expression."},
        {"return", "Unexpected symbol in expression."},
    };
    for (const Msg& m : tails) {
        std::string got = Compiled(m.src);
        EXPECT_EQ(got.substr(0, 5), "ERR: ") << m.src;
        // The length is tested first: with a shorter message the unsigned difference would wrap
        // and compare would throw std::out_of_range.
        EXPECT_TRUE(got.size() >= std::strlen(m.tail) && got.compare(got.size() - std::strlen(m.tail), std::string::npos, m.tail) == 0)
            << m.src << " -> " << got;
    }
    // An expression's error has its own form, without a line number. The text is three characters
    // long, so its end is position 4.
    EXPECT_EQ(Compiled("1 +", true), "ERR: Error in expression: 1 +\n position 4: Unexpected symbol in expression.");
}

TEST_F(Compiler, DeepAndHugeSourcesAreCompileErrors) {
    // Deep nesting of every kind stops with the error, never with a crashed stack.
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    int n = 100000;
    // Each source nests one construct 100000 deep. The last one, .c after .c, has no brackets but
    // still makes a tree that deep, one node inside the other.
    std::vector<std::string> deep = {
        "a = " + repeat("(", n) + "1" + repeat(")", n),
        repeat("{", n) + repeat("}", n),
        repeat("if a ", n) + "b = 1",
        "a = " + repeat("-", n) + "1",
        "a = " + repeat("f(", n) + repeat(")", n),
        "a = " + repeat("b[", n) + "1" + repeat("]", n),
        "a = b" + repeat(".c", n),
    };
    for (const std::string& src : deep) {
        std::string got = Compiled(src.c_str());
        EXPECT_NE(got.find("Code is nested too deeply."), std::string::npos) << src.substr(0, 40) << " -> " << got.substr(0, 80);
    }
    // Moderate nesting is fine.
    std::string ok = "a = " + repeat("(", 200) + "1" + repeat(")", 200);
    EXPECT_EQ(Compiled(ok.c_str()), "{ (=101 a@-6 1) }");
    // Long flat programs are fine too.
    std::string flat = repeat("a = a + 1\n", 20000);
    CCode c(flat.c_str(), false);
    EXPECT_TRUE(c.Compile("flat"));
    EXPECT_EQ(c.Root()->childCount, 20000);
    // So is a long chain of one precedence level: its length is no nesting. The start of the
    // chain stays a binary tree, the rest is flat.
    std::string chain = "a = 1" + repeat(" + b - 1", n / 2) + " * b";
    CCode c2(chain.c_str(), false);
    ASSERT_TRUE(c2.Compile("chain")) << Compiled(chain.c_str()).substr(0, 200);
    const CodeNode& sum = c2.Root()->children[0].children[1];
    EXPECT_EQ(sum.kind, NODE_CHAIN);
    // Each of the n / 2 repeats brings two operators, so there are n at this level. The first
    // kChainFlatAfter sit in the binary tree that is child 0, and each one left adds a child that
    // holds its operator as value and its right operand as its own child 0.
    EXPECT_EQ(sum.childCount, n - kChainFlatAfter + 1);
    EXPECT_EQ(sum.children[sum.childCount - 1].value, TOK_MINUS);
    EXPECT_EQ(sum.children[sum.childCount - 1].children[0].kind, NODE_BINARY);  // 1 * b
    // Runs of two levels in one operand each flatten their own chain: the looser run's chain
    // starts with a binary tree whose innermost left operand is the tighter run's chain.
    std::string runs = "a = b" + repeat(" + 1", kChainFlatAfter + 6) + repeat(" | 2", kChainFlatAfter + 7);
    CCode c3(runs.c_str(), false);
    ASSERT_TRUE(c3.Compile("runs"));
    const CodeNode* or_ = &c3.Root()->children[0].children[1];
    ASSERT_EQ(or_->kind, NODE_CHAIN);
    // The | run has kChainFlatAfter + 7 operators: child 0 holds the first kChainFlatAfter and the
    // other 7 are children, 8 in all.
    EXPECT_EQ(or_->childCount, 8);
    EXPECT_EQ(or_->children[1].value, TOK_BIT_OR);
    const CodeNode* left = &or_->children[0];
    // Goes down the left operands, one | per step, to the place where the + run stands. That run
    // has 6 operators past the limit, hence 1 + 6 children.
    for (int i = 0; i < kChainFlatAfter; ++i) {
        ASSERT_EQ(left->kind, NODE_BINARY);
        EXPECT_EQ(left->value, TOK_BIT_OR);
        left = &left->children[0];
    }
    ASSERT_EQ(left->kind, NODE_CHAIN);
    EXPECT_EQ(left->childCount, 7);
    EXPECT_EQ(left->children[6].value, TOK_PLUS);
    // Huge literals are just values.
    std::string lit = "a = '" + std::string(1 << 20, 'q') + "' + 'z'; b = " + std::string(100000, '9');
    CCode big(lit.c_str(), false);
    ASSERT_TRUE(big.Compile("big"));
    // The compiler joined the two text constants into one, 2^20 letters and the z. The 100000
    // nines pass the largest double, so the value is infinity and not an error.
    EXPECT_EQ(std::strlen(big.Root()->children[0].children[1].constant.str), (1u << 20) + 1);
    EXPECT_TRUE(std::isinf(big.Root()->children[1].children[1].constant.val));
}

TEST_F(Compiler, TreeCopyIsDeepAndGrowable) {
    CCode c("if a { b = 'text' + c } else f(1, 'two', d[1, 2])", false);
    ASSERT_TRUE(c.Compile("copy"));
    CodeNode copy{};
    CodeNode_Copy(&copy, c.Root());
    EXPECT_EQ(test::Tree(&copy), test::Tree(c.Root()));
    // The path leads to 'text': if, block, assignment, sum, left operand. Equal addresses would
    // mean that both trees share one string, and freeing one would spoil the other.
    EXPECT_NE(copy.children[0].children[1].children[0].children[1].children[0].constant.str,
              c.Root()->children[0].children[1].children[0].children[1].children[0].constant.str);
    // A copied node can take more children.
    for (int i = 0; i < 40; ++i) CodeNode_AddChild(&copy, i)->kind = NODE_EXIT;
    EXPECT_EQ(copy.childCount, 41);
    CodeNode_Free(&copy);
    CodeNode* heap = CodeNode_New();
    CodeNode_Copy(heap, c.Root());
    // The stack node above is freed without the second argument; this one came from CodeNode_New,
    // so true is passed to give back the node itself as well.
    CodeNode_Free(heap, true);
}
