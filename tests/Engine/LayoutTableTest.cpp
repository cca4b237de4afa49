// The same programs in three layouts of their bytecode, played by the player: as our compiler
// writes them (packed as source, so that the tree executor runs them too), and assembled by hand
// as other compilers write them (tools/writer/Layouts.h): number constants as push.d with the
// operators typed on d, and whole constants as push.e / push.i. Every layout must print the
// same, message for message, on the VM with its shortcuts, with them off (a breakpoint) and
// under -trace, whose trace lines must be the same too; where the fast and the general roads
// part (texts, errors, setters, the stack limit) a mistake shows as a difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/Engine/ExecDiff.h"
#include "tests/Engine/PlayerSuite.h"
#include "writer/Assembler.h"
#include "writer/GameChunksWriter.h"
#include "writer/GameWriter.h"
#include "writer/Layouts.h"
#include "writer/ObjectRoomWriter.h"
#include "writer/ScriptCode.h"

namespace {

using Lines = std::vector<std::string>;


// One script in both forms.
struct ScriptForms {
    std::string name, source, layout;
};

struct Case {
    const char* name;
    std::string source;  // the step code of obj_ctl, as our compiler takes it
    std::string layout;  // the same program as a layout template
    std::vector<ScriptForms> scripts;
    Lines expected;      // lines the VM prints, in this order (every layout, every mode)
    Lines tree;          // the same for the tree executor; empty: it prints what the VM prints
    std::string once;    // a line that must appear exactly once
    ScriptForms userEvent;  // obj_a's user event 0, when it has one (its name unused)
    bool treeAll = false;   // tree holds every line the tree executor prints, not some of them
};

// `for (i = 0; i < N; i += 1) BODY` as our compiler lays it out.
std::string Loop(const std::string& label, const std::string& i, const std::string& n, const std::string& body) {
    return "push.K 0\npop.v.K local." + i + "\n" + label + "_top:\npush.v local." + i + "\npush.K " + n + "\nslt.K.v\nbf " +
           label + "_end\n" + body + "push.v local." + i + "\npush.K 1\nadd.K.v\npop.v.v local." + i + "\nb " + label +
           "_top\n" + label + "_end:\n";
}
// show_debug_message of the variable value on top.
const std::string kShow = "call show_debug_message 1\npopz.v\n";
// `for (col = 0; col < 3; col += 1) BODY` with col a variable of self.
std::string ColumnLoop(const std::string& label, const std::string& body) {
    return "push.K 0\npop.v.K self.col\n" + label + "_top:\npush.v self.col\npush.K 3\nslt.K.v\nbf " + label + "_end\n" +
           body + "push.v self.col\npush.K 1\nadd.K.v\npop.v.v self.col\nb " + label + "_top\n" + label + "_end:\n";
}
// The index of element [i, col] (local i), worked out in doubles in one layout, in ints in the other.
const std::string kRowColumn =
    "D:push.v local.i\nD:push.d 32000\nD:mul.d.v\nD:push.v self.col\nD:add.v.v\nD:conv.v.i\n"
    "W:push.v local.i\nW:conv.v.i\nW:push.i 32000\nW:mul.i.i\nW:push.v self.col\nW:conv.v.i\nW:add.i.i\n";

// The comparisons of a number with a constant near equality, on each road a number takes to
// them: x exactly k, well within the margin of k (1e-5) on either side, half the margin and
// one and a half margins away (a margin of half or twice the size fails these), well outside
// it, and a whole step either way, under each comparison; in a condition and stored; with k
// small (push.e) and large (push.i). The road is a local, a variable of self, a global, or
// (`road` empty) the argument of a script called with each value.
struct Compare {
    const char* op;    // the source's operator
    const char* name;  // the instruction
    bool (*truth)(double d, double e);
};
constexpr double kMargin = 1e-5;
const Compare kCompares[] = {
    {"<=", "sle", [](double d, double e) { return d <= e; }}, {">=", "sge", [](double d, double e) { return d >= -e; }},
    {"==", "seq", [](double d, double e) { return d >= -e && d <= e && (e == 0 || (d > -e && d < e)); }},
    {"<", "slt", [](double d, double e) { return d < -e; }},  {">", "sgt", [](double d, double e) { return d > e; }},
    {"!=", "sne", [](double d, double e) { return d < -e || d > e || (e == 0 && d != 0); }},
};
const double kNearOffsets[] = {0, -1, 1, 0.000001, -0.000001, 0.0001, -0.0001};
// Half a margin and one and a half margins either side of k.
const double kMarginOffsets[] = {0.000005, -0.000005, 0.000015, -0.000015};
const int32_t kConstants[] = {3, 40000};

// Enough digits for 40000 + 0.000005 to keep its fraction.
std::string Number(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}
// The value a program holds when its text writes v.
double Held(double v) { return std::strtod(Number(v).c_str(), nullptr); }
// push.K where the value is whole, push.d otherwise (a whole layout has no fractions).
std::string PushNumber(double v) {
    return v == static_cast<int64_t>(v) ? "push.K " + Number(v) + "\n" : "push.d " + Number(v) + "\nconv.d.v\n";
}
std::string StoreNumber(double v, const std::string& var) {
    return v == static_cast<int64_t>(v) ? "push.K " + Number(v) + "\npop.v.K " + var + "\n"
                                         : "push.d " + Number(v) + "\npop.v.d " + var + "\n";
}

// The tests of one value v against k: source, layout, and the lines they print.
void CompareBlock(const std::string& srcVar, const std::string& asmVar, int32_t k, double v, int* label,
                  std::string* src, std::string* lay, Lines* expected, Lines* tree) {
    for (const Compare& c : kCompares) {
        const std::string test = srcVar + " " + c.op + " " + std::to_string(k);
        *src += "if (" + test + ") show_debug_message(1); else show_debug_message(0); b = " + test +
                "; show_debug_message(b);\n";
        const std::string no = "no" + std::to_string(*label), on = "on" + std::to_string(*label);
        ++*label;
        *lay += "push.v " + asmVar + "\npush.K " + std::to_string(k) + "\n" + c.name + ".K.v\nbf " + no +
                "\npush.K 1\nconv.K.v\n" + kShow + "b " + on + "\n" + no + ":\npush.K 0\nconv.K.v\n" + kShow + on +
                ":\npush.v " + asmVar + "\npush.K " + std::to_string(k) + "\n" + c.name +
                ".K.v\nconv.b.v\npop.v.v local.b\npush.v local.b\n" + kShow;
        const std::string t = c.truth(Held(v) - k, kMargin) ? "1" : "0";
        expected->insert(expected->end(), {t, t});
        // The tree executor compares with no margin, at every value as the source writes it.
        const std::string exact = c.truth(Held(v) - k, 0) ? "1" : "0";
        tree->insert(tree->end(), {exact, exact});
    }
}

Case EqualityCase(const char* name, const std::string& srcVar, const std::string& asmVar) {
    Case c;
    c.name = name;
    c.treeAll = true;
    int label = 0;
    c.source = asmVar.rfind("local.", 0) == 0 ? "var b, " + srcVar + ";\n" : "var b;\n";
    std::vector<double> offsets(std::begin(kNearOffsets), std::end(kNearOffsets));
    offsets.insert(offsets.end(), std::begin(kMarginOffsets), std::end(kMarginOffsets));
    for (int32_t k : kConstants)
        for (double off : offsets) {
            const double v = k + off;
            if (srcVar.empty()) {
                // The argument: a script for each k, called with each value.
                c.source += "cmp" + std::to_string(k) + "(" + Number(v) + ");\n";
                c.layout += PushNumber(v) + (v == static_cast<int64_t>(v) ? "conv.K.v\n" : "") + "call cmp" +
                            std::to_string(k) + " 1\npopz.v\n";
                std::string unused;
                int l = 0;
                CompareBlock("argument0", "self.argument0", k, v, &l, &unused, &unused, &c.expected, &c.tree);
                continue;
            }
            c.source += srcVar + " = " + Number(v) + ";\n";
            c.layout += StoreNumber(v, asmVar);
            CompareBlock(srcVar, asmVar, k, v, &label, &c.source, &c.layout, &c.expected, &c.tree);
        }
    if (srcVar.empty()) {
        for (int32_t k : kConstants) {
            ScriptForms f;
            f.name = "cmp" + std::to_string(k);
            int l = 0;
            Lines unused;
            f.source = "var b;\n";
            CompareBlock("argument0", "self.argument0", k, k, &l, &f.source, &f.layout, &unused, &unused);
            f.source += "return 0;";
            f.layout += "push.K 0\nconv.K.v\nret.v\n";
            c.scripts.push_back(f);
        }
    }
    return c;
}

// Counted loops whose test meets its limit exactly, or misses it by half a margin or one and a
// half (the loop's variable started that far off a whole number): each runs as often as its
// test allows. (`!=` from a start off the whole numbers would never end: it starts on them.)
Case LoopEqualityCase() {
    Case c;
    c.name = "EqualityLoops";
    c.source = "var i, n;\n";
    c.treeAll = true;
    int label = 0;
    std::vector<double> offsets = {0};
    offsets.insert(offsets.end(), std::begin(kMarginOffsets), std::end(kMarginOffsets));
    for (int32_t k : kConstants)
        for (const Compare& cmp : kCompares)
            for (double off : offsets) {
                const std::string op = cmp.op;
                if (op == "!=" && off != 0) continue;
                // From below, up by one, for the tests that hold there; from above, down, for the rest.
                const bool up = op == "<=" || op == "<" || op == "!=" || op == "==";
                const double start = Held((op == "==" ? k : up ? k - 2 : k + 2) + off);
                // The runs with the player's margin, and the tree executor's with none.
                auto runs = [&](double margin) {
                    int count = 0;
                    for (double i = start; cmp.truth(i - k, margin) && count < 10; i = up ? i + 1 : i - 1) ++count;
                    return std::to_string(count);
                };
                const std::string step = up ? "i += 1" : "i -= 1";
                c.source += "n = 0; for (i = " + Number(start) + "; i " + op + " " + std::to_string(k) + "; " + step +
                            ") n += 1; show_debug_message(n);\n";
                const std::string top = "t" + std::to_string(label), end = "e" + std::to_string(label);
                ++label;
                c.layout += "push.K 0\npop.v.K local.n\n" + StoreNumber(start, "local.i") + top +
                            ":\npush.v local.i\npush.K " + std::to_string(k) + "\n" + cmp.name + ".K.v\nbf " + end +
                            "\npush.v local.n\npush.K 1\nadd.K.v\npop.v.v local.n\npush.v local.i\npush.K 1\n" +
                            (up ? "add" : "sub") + ".K.v\npop.v.v local.i\nb " + top + "\n" + end +
                            ":\npush.v local.n\n" + kShow;
                c.expected.push_back(runs(kMargin));
                c.tree.push_back(runs(0));
            }
    return c;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = [] {
    std::vector<Case> cases = {
        {"Numbers",
         "var i, s; s = 0; for (i = 0; i < 10; i += 1) s += i * i; show_debug_message(s);"
         " s = 7; show_debug_message(s div 2); show_debug_message(s mod 3); show_debug_message(s mod 4);"
         " show_debug_message(s / 2);"
         " show_debug_message(s < 7.5); show_debug_message(-s); show_debug_message(s * 1.5 - 0.25);",
         "push.K 0\npop.v.K local.s\n" +
             Loop("l", "i", "10", "push.v local.s\npush.v local.i\npush.v local.i\nmul.v.v\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\n" + kShow + "push.K 7\npop.v.K local.s\n" + "push.v local.s\npush.K 2\nrem.K.v\n" + kShow +
             "push.v local.s\npush.K 3\nmod.K.v\n" + kShow + "push.v local.s\npush.K 4\nmod.K.v\n" + kShow +
             "push.v local.s\npush.K 2\ndiv.K.v\n" + kShow +
             "push.v local.s\npush.d 7.5\nslt.d.v\nconv.b.v\n" + kShow + "push.v local.s\nneg.v\n" + kShow +
             "push.v local.s\npush.d 1.5\nmul.d.v\npush.d 0.25\nsub.d.v\n" + kShow,
         {},
         {"285", "3", "1", "3", "3.5", "1", "-7", "10.25"}},
        {"InstancesAndGlobals",
         "var i; px = 0; global.g = 0; for (i = 0; i < 5; i += 1) { px += 1; global.g += px; }"
         " show_debug_message(global.g); show_debug_message(px);"
         " with (obj_a) cnt = 2; with (obj_a) cnt += 1; global.t = 0; with (obj_a) global.t += cnt; show_debug_message(global.t);",
         "push.K 0\npop.v.K self.px\npush.K 0\npop.v.K global.g\n" +
             Loop("l", "i", "5",
                  "push.v self.px\npush.K 1\nadd.K.v\npop.v.v self.px\npush.v global.g\npush.v self.px\nadd.v.v\npop.v.v global.g\n") +
             "push.v global.g\n" + kShow + "push.v self.px\n" + kShow +
             "pushint 1\npushenv w1_end\nw1:\npush.K 2\npop.v.K self.cnt\nw1_end:\npopenv w1\n"
             "pushint 1\npushenv w2_end\nw2:\npush.v self.cnt\npush.K 1\nadd.K.v\npop.v.v self.cnt\nw2_end:\npopenv w2\n"
             "push.K 0\npop.v.K global.t\n"
             "pushint 1\npushenv w3_end\nw3:\npush.v global.t\npush.v self.cnt\nadd.v.v\npop.v.v global.t\nw3_end:\npopenv w3\n"
             "push.v global.t\n" + kShow,
         {},
         {"15", "5", "9"}},
        {"Scripts",
         "show_debug_message(add2(3, 4)); show_debug_message(fib(10));"
         " show_debug_message(g(1, 2, 3)); show_debug_message(g(1, 2, 3)); show_debug_message(g(4, 5, 6));"
         " show_debug_message(q(2, 5));",
         "push.K 4\nconv.K.v\npush.K 3\nconv.K.v\ncall add2 2\n" + kShow + "push.K 10\nconv.K.v\ncall fib 1\n" + kShow +
             "push.K 3\nconv.K.v\npush.K 2\nconv.K.v\npush.K 1\nconv.K.v\ncall g 3\n" + kShow +
             "push.K 3\nconv.K.v\npush.K 2\nconv.K.v\npush.K 1\nconv.K.v\ncall g 3\n" + kShow +
             "push.K 6\nconv.K.v\npush.K 5\nconv.K.v\npush.K 4\nconv.K.v\ncall g 3\n" + kShow +
             "push.K 5\nconv.K.v\npush.K 2\nconv.K.v\ncall q 2\n" + kShow,
         {{"add2", "return argument0 + argument1;", "push.v self.argument0\npush.v self.argument1\nadd.v.v\nret.v\n"},
          {"fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);",
           "push.v self.argument0\npush.K 2\nslt.K.v\nbf rec\npush.v self.argument0\nret.v\nrec:\n"
           "push.v self.argument0\npush.K 1\nsub.K.v\ncall fib 1\npush.v self.argument0\npush.K 2\nsub.K.v\ncall fib 1\n"
           "add.v.v\nret.v\n"},
          {"f", "return argument0 * 100 + argument1 * 10 + argument2;",
           "push.v self.argument0\npush.K 100\nmul.K.v\npush.v self.argument1\npush.K 10\nmul.K.v\nadd.v.v\n"
           "push.v self.argument2\nadd.v.v\nret.v\n"},
          {"g", "return f(argument0, argument1, argument2);",
           "push.v self.argument2\npush.v self.argument1\npush.v self.argument0\ncall f 3\nret.v\n"},
          {"q", "if (argument0 < 1) return argument1; return q(argument0 - 1, argument1);",
           "push.v self.argument0\npush.K 1\nslt.K.v\nbf more\npush.v self.argument1\nret.v\nmore:\n"
           "push.v self.argument1\npush.v self.argument0\npush.K 1\nsub.K.v\ncall q 2\nret.v\n"}},
         {"7", "55", "123", "123", "456", "5"}},
        {"Arrays",
         "var i, s; for (i = 0; i < 5; i += 1) arr[i] = i * 2; s = 0; for (i = 0; i < 5; i += 1) s += arr[i];"
         " show_debug_message(s); grid[2, 3] = 7; show_debug_message(grid[2, 3] + 1); show_debug_message(grid[2, 3] * arr[4]);",
         Loop("w", "i", "5", "push.v local.i\npush.K 2\nmul.K.v\npushint -1\npush.v local.i\nconv.v.i\npop.v.v stack.arr[]\n") +
             "push.K 0\npop.v.K local.s\n" +
             Loop("r", "i", "5", "push.v local.s\npushint -1\npush.v local.i\nconv.v.i\npush.v stack.arr[]\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\n" + kShow + "push.K 7\npushint -1\npushint 64003\npop.v.K stack.grid[]\n" +
             "pushint -1\npushint 64003\npush.v stack.grid[]\npush.K 1\nadd.K.v\n" + kShow +
             "pushint -1\npushint 64003\npush.v stack.grid[]\npushint -1\npushint 4\npush.v stack.arr[]\nmul.v.v\n" + kShow,
         {},
         {"20", "8", "56"}},
        {"Texts",
         "var i, s, t; t = \"ab\"; s = \"\"; for (i = 0; i < 3; i += 1) s += t; show_debug_message(s);"
         " show_debug_message(string_length(s)); show_debug_message(s == \"ababab\"); show_debug_message(string_upper(s));"
         " show_debug_message(string_pos(\"ba\", s)); i = 3; show_debug_message(i * \"xy\"); show_debug_message(s + \"!\");"
         " show_debug_message(\"a\" < t); show_debug_message(string_replace_all(s, \"b\", \"[\" + string(i) + \"]\"));",
         "push.s \"ab\"\npop.v.s local.t\npush.s \"\"\npop.v.s local.s\n" +
             Loop("l", "i", "3", "push.v local.s\npush.v local.t\nadd.v.v\npop.v.v local.s\n") + "push.v local.s\n" + kShow +
             "push.v local.s\ncall string_length 1\n" + kShow + "push.v local.s\npush.s \"ababab\"\nseq.s.v\nconv.b.v\n" + kShow +
             "push.v local.s\ncall string_upper 1\n" + kShow + "push.v local.s\npush.s \"ba\"\nconv.s.v\ncall string_pos 2\n" +
             kShow + "push.K 3\npop.v.K local.i\npush.v local.i\npush.s \"xy\"\nmul.s.v\n" + kShow +
             "push.v local.s\npush.s \"!\"\nadd.s.v\n" + kShow + "push.s \"a\"\npush.v local.t\nslt.v.s\nconv.b.v\n" + kShow +
             "push.s \"[\"\npush.v local.i\ncall string 1\nadd.v.s\npush.s \"]\"\nadd.s.v\npush.s \"b\"\nconv.s.v\npush.v local.s\n"
             "call string_replace_all 3\n" + kShow,
         {},
         {"ababab", "6", "1", "ABABAB", "2", "xyxyxy", "ababab!", "1", "a[3]a[3]a[3]"}},
        // `s += i` as the whole body of i's loop, which turns inside the statement: run on
        // a whole number, then a fraction, then a text, which the add refuses.
        {"LoopSumThatMeetsAText",
         "var k, i, s; for (k = 0; k < 3; k += 1) { if (k == 0) s = 1; else if (k == 1) s = 0.5; else s = \"a\";"
         " for (i = 0; i < 3; i += 1) s += i; show_debug_message(s); }",
         // (The locals made first in the order `var` gives them, which the error's dump lists.)
         "push.K 0\npop.v.K local.k\npush.K 0\npop.v.K local.i\npush.K 0\npop.v.K local.s\n" +
             Loop("o", "k", "3",
                  "push.v local.k\npush.K 0\nseq.K.v\nbf e1\npush.K 1\npop.v.K local.s\nb fi\n"
                  "e1:\npush.v local.k\npush.K 1\nseq.K.v\nbf e2\npush.d 0.5\npop.v.d local.s\nb fi\n"
                  "e2:\npush.s \"a\"\npop.v.s local.s\nfi:\n" +
                      Loop("l", "i", "3", "push.v local.s\npush.v local.i\nadd.v.v\npop.v.v local.s\n") + "push.v local.s\n" +
                      kShow),
         {},
         {"4", "3.5", "VMError!! Occurred - DoAdd :: Execution Error"}},
        // A loop whose whole body stores into the loop's own local, then one that only reads
        // it: each turns inside its statement, and the counter goes on from what was stored.
        {"LoopBodyStoresItsCounter",
         "var i, s; s = 0; for (i = 0; i < 10; i += 1) i = i * 2 + 1; show_debug_message(i);"
         " for (i = 0; i < 5; i += 1) s += i; show_debug_message(s); show_debug_message(i);",
         "push.K 0\npop.v.K local.s\n" +
             Loop("a", "i", "10", "push.v local.i\npush.K 2\nmul.K.v\npush.K 1\nadd.K.v\npop.v.v local.i\n") +
             "push.v local.i\n" + kShow +
             Loop("b", "i", "5", "push.v local.s\npush.v local.i\nadd.v.v\npop.v.v local.s\n") + "push.v local.s\n" +
             kShow + "push.v local.i\n" + kShow,
         {},
         {"14", "10", "5"}},
        // Texts lent to built-ins (constants, variables, array elements, instance variables,
        // map values) beside texts that change: a constant is never written through, and what
        // was measured of a text is measured again once it changes in place.
        {"LentTexts",
         "var i, s, t, u, p, m; for (i = 0; i < 2; i += 1) { s = \"abc\"; s += \"d\"; show_debug_message(s); }"
         " show_debug_message(app(\"abc\")); show_debug_message(app(\"abc\")); show_debug_message(string_length(\"abc\"));"
         " t = \"xa\"; show_debug_message(string_pos(\"a\", t)); t += \"\xC3\xA9" "a\"; show_debug_message(string_pos(\"\xC3\xA9" "a\", t));"
         " show_debug_message(string_length(t)); show_debug_message(string_char_at(t, 3)); show_debug_message(string_copy(t, 2, 2));"
         " show_debug_message(string_pos(\"\", t)); show_debug_message(string_pos(\"a\", \"\"));"
         " show_debug_message(string_pos(\"xa\xC3\xA9" "ax\", t)); show_debug_message(string_length(\"\"));"
         " u = string_upper(t); show_debug_message(string_pos(\"A\", u));"
         " arr[1] = string_copy(\"hello\", 2, 3); show_debug_message(string_pos(\"l\", arr[1]));"
         " w = \"wxyz\"; show_debug_message(string_pos(\"yz\", w));"
         " m = ds_map_create(); ds_map_add(m, \"k\", \"value\"); p = ds_map_find_value(m, \"k\");"
         " show_debug_message(string_pos(\"lu\", p)); ds_map_destroy(m);"
         " show_debug_message(string_count(\"a\", t)); show_debug_message(string_replace_all(t, \"a\", \"\"));"
         " show_debug_message(s < \"abd\"); show_debug_message(s > \"abc\"); show_debug_message(string_copy(s, 9, 1) == \"\");",
         Loop("l", "i", "2",
              "push.s \"abc\"\npop.v.s local.s\npush.v local.s\npush.s \"d\"\nadd.s.v\npop.v.v local.s\npush.v local.s\n" + kShow) +
             "push.s \"abc\"\nconv.s.v\ncall app 1\n" + kShow + "push.s \"abc\"\nconv.s.v\ncall app 1\n" + kShow +
             "push.s \"abc\"\nconv.s.v\ncall string_length 1\n" + kShow + "push.s \"xa\"\npop.v.s local.t\n" +
             "push.v local.t\npush.s \"a\"\nconv.s.v\ncall string_pos 2\n" + kShow +
             "push.v local.t\npush.s \"\xC3\xA9" "a\"\nadd.s.v\npop.v.v local.t\n" +
             "push.v local.t\npush.s \"\xC3\xA9" "a\"\nconv.s.v\ncall string_pos 2\n" + kShow +
             "push.v local.t\ncall string_length 1\n" + kShow +
             "push.K 3\nconv.K.v\npush.v local.t\ncall string_char_at 2\n" + kShow +
             "push.K 2\nconv.K.v\npush.K 2\nconv.K.v\npush.v local.t\ncall string_copy 3\n" + kShow +
             "push.v local.t\npush.s \"\"\nconv.s.v\ncall string_pos 2\n" + kShow +
             "push.s \"\"\nconv.s.v\npush.s \"a\"\nconv.s.v\ncall string_pos 2\n" + kShow +
             "push.v local.t\npush.s \"xa\xC3\xA9" "ax\"\nconv.s.v\ncall string_pos 2\n" + kShow +
             "push.s \"\"\nconv.s.v\ncall string_length 1\n" + kShow +
             "push.v local.t\ncall string_upper 1\npop.v.v local.u\n" +
             "push.v local.u\npush.s \"A\"\nconv.s.v\ncall string_pos 2\n" + kShow +
             "push.K 3\nconv.K.v\npush.K 2\nconv.K.v\npush.s \"hello\"\nconv.s.v\ncall string_copy 3\n"
             "pushint -1\npushint 1\npop.v.v stack.arr[]\n" +
             "pushint -1\npushint 1\npush.v stack.arr[]\npush.s \"l\"\nconv.s.v\ncall string_pos 2\n" + kShow +
             "push.s \"wxyz\"\npop.v.s self.w\npush.v self.w\npush.s \"yz\"\nconv.s.v\ncall string_pos 2\n" + kShow +
             "call ds_map_create 0\npop.v.v local.m\n"
             "push.s \"value\"\nconv.s.v\npush.s \"k\"\nconv.s.v\npush.v local.m\ncall ds_map_add 3\npopz.v\n"
             "push.s \"k\"\nconv.s.v\npush.v local.m\ncall ds_map_find_value 2\npop.v.v local.p\n"
             "push.v local.p\npush.s \"lu\"\nconv.s.v\ncall string_pos 2\n" + kShow +
             "push.v local.m\ncall ds_map_destroy 1\npopz.v\n" +
             "push.v local.t\npush.s \"a\"\nconv.s.v\ncall string_count 2\n" + kShow +
             "push.s \"\"\nconv.s.v\npush.s \"a\"\nconv.s.v\npush.v local.t\ncall string_replace_all 3\n" + kShow +
             "push.v local.s\npush.s \"abd\"\nslt.s.v\nconv.b.v\n" + kShow +
             "push.v local.s\npush.s \"abc\"\nsgt.s.v\nconv.b.v\n" + kShow +
             "push.K 1\nconv.K.v\npush.K 9\nconv.K.v\npush.v local.s\ncall string_copy 3\npush.s \"\"\nseq.s.v\nconv.b.v\n" + kShow,
         {{"app", "argument0 += \"!\"; return argument0;",
           "push.v self.argument0\npush.s \"!\"\nadd.s.v\npop.v.v self.argument0\npush.v self.argument0\nret.v\n"}},
         {"abcd", "abcd", "abc!", "abc!", "3", "2", "3", "4", "\xC3\xA9", "a\xC3\xA9", "1", "0", "0", "0", "2", "2", "3", "3",
          "2", "x\xC3\xA9", "1", "1", "1"}},
        // A read of a variable that was never set.
        {"UndefinedVariable", "show_debug_message(\"before\"); show_debug_message(nothere + 1); show_debug_message(\"after\");",
         "push.s \"before\"\nconv.s.v\n" + kShow + "push.v self.nothere\npush.K 1\nadd.K.v\n" + kShow +
             "push.s \"after\"\nconv.s.v\n" + kShow,
         {},
         {"before", "1", "after"}},
        // A built-in variable that game code may only read.
        {"ReadOnlyBuiltin", "show_debug_message(\"before\"); instance_count = 5; show_debug_message(\"after\");",
         "push.s \"before\"\nconv.s.v\n" + kShow + "push.K 5\npop.v.K self.instance_count\npush.s \"after\"\nconv.s.v\n" + kShow,
         {},
         {"before", "VMError!! Occurred - Pop :: Execution Error - Variable set problem instance_count"}},
        // An index below 0.
        {"ArrayIndex", "arr[2] = 1; show_debug_message(arr[2]); show_debug_message(arr[-1]); show_debug_message(\"after\");",
         "push.K 1\npushint -1\npushint 2\npop.v.K stack.arr[]\npushint -1\npushint 2\npush.v stack.arr[]\n" + kShow +
             "pushint -1\npushint -1\npush.v stack.arr[]\n" + kShow + "push.s \"after\"\nconv.s.v\n" + kShow,
         {},
         {"1", "VMError!! Occurred - Push :: Execution Error - Variable Index out of range arr"}},
        // A setter that refuses its value runs once, and its refusal stops the code.
        {"SetterRefuses", "show_debug_message(\"before\"); room_speed -= 5000; show_debug_message(\"after\");",
         "push.s \"before\"\nconv.s.v\n" + kShow + "push.v self.room_speed\npush.K 5000\nsub.K.v\npop.v.v self.room_speed\n"
             "push.s \"after\"\nconv.s.v\n" + kShow,
         {},
         {"before", "Trying to set the room speed to a value <= 0.",
          "VMError!! Occurred - Pop :: Execution Error - Variable set problem room_speed"},
         {},
         "Trying to set the room speed to a value <= 0."},
        // Recursion without end meets the stack's limit at the same depth in every layout.
        {"DeepRecursion", "global.depth = 0; show_debug_message(down(1));",
         "push.K 0\npop.v.K global.depth\npush.K 1\nconv.K.v\ncall down 1\n" + kShow,
         {{"down", "global.depth += 1; return down(argument0 + 1);",
           "push.v global.depth\npush.K 1\nadd.K.v\npop.v.v global.depth\npush.v self.argument0\npush.K 1\nadd.K.v\n"
           "call down 1\nret.v\n"}},
         {},
         {},
         "VMError!! Occurred - Stack overflow..."},
        // The same with a local in every frame and arguments of every form: a local, a text, an
        // expression and an instance variable (the source on lines of its own, so that the report
        // naming each frame's line stays within its length in every layout).
        {"DeepRecursionMixedArguments", "global.depth = 0; show_debug_message(mixed(0, \"t\", 0, 0));",
         "push.K 0\npop.v.K global.depth\npush.K 0\nconv.K.v\npush.K 0\nconv.K.v\npush.s \"t\"\nconv.s.v\n"
         "push.K 0\nconv.K.v\ncall mixed 4\n" + kShow,
         {{"mixed", "var k;\nk = argument0 + 1;\nglobal.depth = k;\nreturn mixed(k, \"t\", argument2 + 1, x);",
           "push.v self.argument0\npush.K 1\nadd.K.v\npop.v.v local.k\npush.v local.k\npop.v.v global.depth\n"
           "push.v self.x\npush.v self.argument2\npush.K 1\nadd.K.v\npush.s \"t\"\nconv.s.v\npush.v local.k\n"
           "call mixed 4\nret.v\n"}},
         {},
         {},
         "VMError!! Occurred - Stack overflow..."},
        // Calls nested in calls' arguments: each call gets its own arguments in order, and the
        // outer call's earlier arguments survive the inner calls made after them.
        {"NestedCallArguments", "show_debug_message(f3(f3(1, 2, 3), sub(9, f3(4, 5, 6)), 7));",
         "push.K 7\nconv.K.v\npush.K 6\nconv.K.v\npush.K 5\nconv.K.v\npush.K 4\nconv.K.v\ncall f3 3\n"
         "push.K 9\nconv.K.v\ncall sub 2\npush.K 3\nconv.K.v\npush.K 2\nconv.K.v\npush.K 1\nconv.K.v\n"
         "call f3 3\ncall f3 3\n" + kShow,
         {{"f3", "return argument0 * 100 + argument1 * 10 + argument2;",
           "push.v self.argument0\npush.K 100\nmul.K.v\npush.v self.argument1\npush.K 10\nmul.K.v\nadd.v.v\n"
           "push.v self.argument2\nadd.v.v\nret.v\n"},
          {"sub", "return argument0 - argument1;", "push.v self.argument0\npush.v self.argument1\nsub.v.v\nret.v\n"}},
         {"7837"}},
        // A script's locals and arguments are its own: the call it makes leaves them as they
        // were (a text in a register past the caller's own arguments is cleared again).
        {"FramesKeepTheirOwn", "show_debug_message(iso(3)); show_debug_message(iso(4));",
         "push.K 3\nconv.K.v\ncall iso 1\n" + kShow + "push.K 4\nconv.K.v\ncall iso 1\n" + kShow,
         {{"iso", "var t, v; t = argument0 * 2; v = inner(t, \"xy\"); return t * 10000 + v * 10 + argument0 + argument1;",
           "push.v self.argument0\npush.K 2\nmul.K.v\npop.v.v local.t\npush.s \"xy\"\nconv.s.v\npush.v local.t\n"
           "call inner 2\npop.v.v local.v\npush.v local.t\npush.K 10000\nmul.K.v\npush.v local.v\npush.K 10\nmul.K.v\n"
           "add.v.v\npush.v self.argument0\nadd.v.v\npush.v self.argument1\nadd.v.v\nret.v\n"},
          {"inner", "var t; t = argument0 + 100; return t + string_length(argument1);",
           "push.v self.argument0\npush.K 100\nadd.K.v\npop.v.v local.t\npush.v local.t\npush.v self.argument1\n"
           "call string_length 1\nadd.v.v\nret.v\n"}},
         {"61083", "81104"}},
        // Scripts called for each instance of a `with`, one returning from inside a `with` of
        // its own (from the one instance it looks for, whichever order the walk takes): self is the
        // visited instance, and the caller's walk goes on.
        {"ScriptsAndWith",
         "var s; s = 0; with (obj_a) s += who(1); show_debug_message(s); show_debug_message(firstx(5));"
         " with (obj_a) if (x == 8) show_debug_message(firstx(x) + x); show_debug_message(x);",
         "push.K 0\npop.v.K local.s\npushint 1\npushenv wn\nwb:\npush.v local.s\npush.K 1\nconv.K.v\ncall who 1\n"
         "add.v.v\npop.v.v local.s\nwn:\npopenv wb\npush.v local.s\n" + kShow +
             "push.K 5\nconv.K.v\ncall firstx 1\n" + kShow +
             "pushint 1\npushenv hn\nhb:\npush.v self.x\npush.K 8\nseq.K.v\nbf hn\npush.v self.x\ncall firstx 1\n"
             "push.v self.x\nadd.v.v\n" + kShow + "hn:\npopenv hb\npush.v self.x\n" + kShow,
         {{"who", "return x * 2 + argument0;", "push.v self.x\npush.K 2\nmul.K.v\npush.v self.argument0\nadd.v.v\nret.v\n"},
          {"firstx", "with (obj_a) if (x > 20) return x + argument0; return -1;",
           "pushint 1\npushenv fn\nfb:\npush.v self.x\npush.K 20\nsgt.K.v\nbf fn\npush.v self.x\npush.v self.argument0\n"
           "add.v.v\nret.v\nfn:\npopenv fb\n"
           "push.K 1\nconv.K.v\nneg.v\nret.v\n"}},
         // After a return from inside the callee's `with`, the caller's own instance again.
         {"99", "29", "40", "0"}},
        // Scripts that change self and other with `with`s of their own and leave them in every
        // way: a return from inside two nested ones, from inside one whose body calls a script
        // that returns inside its own, an exit inside one, and built-ins that run an event of
        // the visited instance (which calls such a script in turn). Each is called from the
        // caller's own instance and from inside a `with` of the caller's, whose self and other
        // must be there again after it.
        {"CalleeWithsGiveBackInstances",
         "show_debug_message(nest(16)); show_debug_message(id);"
         " with (obj_a) if (x == 24) { show_debug_message(nest(8)); show_debug_message(id); show_debug_message(other.id); }"
         " show_debug_message(outerw()); show_debug_message(id);"
         " quit(16); show_debug_message(global.seen); show_debug_message(id);"
         " with (obj_a) if (x == 8) { quit(24); show_debug_message(global.seen); show_debug_message(id); show_debug_message(other.id); }"
         " global.ev = 0; show_debug_message(perf()); show_debug_message(global.ev); show_debug_message(global.nx); show_debug_message(id);"
         " with (obj_a) if (x == 24) { show_debug_message(perf()); show_debug_message(id); show_debug_message(other.id); }",
         "push.K 16\nconv.K.v\ncall nest 1\n" + kShow + "push.v self.id\n" + kShow +
             "pushint 1\npushenv c1e\nc1b:\npush.v self.x\npush.K 24\nseq.K.v\nbf c1e\npush.K 8\nconv.K.v\ncall nest 1\n" + kShow +
             "push.v self.id\n" + kShow + "push.v other.id\n" + kShow + "c1e:\npopenv c1b\n" +
             "call outerw 0\n" + kShow + "push.v self.id\n" + kShow +
             "push.K 16\nconv.K.v\ncall quit 1\npopz.v\npush.v global.seen\n" + kShow + "push.v self.id\n" + kShow +
             "pushint 1\npushenv c2e\nc2b:\npush.v self.x\npush.K 8\nseq.K.v\nbf c2e\npush.K 24\nconv.K.v\ncall quit 1\npopz.v\n"
             "push.v global.seen\n" + kShow + "push.v self.id\n" + kShow + "push.v other.id\n" + kShow + "c2e:\npopenv c2b\n" +
             "push.K 0\npop.v.K global.ev\ncall perf 0\n" + kShow + "push.v global.ev\n" + kShow + "push.v global.nx\n" + kShow +
             "push.v self.id\n" + kShow +
             "pushint 1\npushenv c3e\nc3b:\npush.v self.x\npush.K 24\nseq.K.v\nbf c3e\ncall perf 0\n" + kShow +
             "push.v self.id\n" + kShow + "push.v other.id\n" + kShow + "c3e:\npopenv c3b\n",
         {{"nest", "with (obj_a) if (x == argument0) with (obj_ctl) return other.x * 10 + x; return -1;",
           "pushint 1\npushenv n1e\nn1b:\npush.v self.x\npush.v self.argument0\nseq.v.v\nbf n1e\n"
           "pushint 0\npushenv n2e\nn2b:\npush.v other.x\npush.K 10\nmul.K.v\npush.v self.x\nadd.v.v\nret.v\n"
           "n2e:\npopenv n2b\nn1e:\npopenv n1b\npush.K 1\nconv.K.v\nneg.v\nret.v\n"},
          {"outerw", "var s; s = 0; with (obj_a) s += innerw() + x; return s + id;",
           "push.K 0\npop.v.K local.s\npushint 1\npushenv o1e\no1b:\npush.v local.s\ncall innerw 0\npush.v self.x\nadd.v.v\n"
           "add.v.v\npop.v.v local.s\no1e:\npopenv o1b\npush.v local.s\npush.v self.id\nadd.v.v\nret.v\n"},
          {"innerw", "with (obj_ctl) return other.x * 100; return 0;",
           "pushint 0\npushenv i1e\ni1b:\npush.v other.x\npush.K 100\nmul.K.v\nret.v\ni1e:\npopenv i1b\n"
           "push.K 0\nconv.K.v\nret.v\n"},
          {"quit", "with (obj_a) if (x == argument0) { global.seen = id; exit; } global.seen = -1;",
           "pushint 1\npushenv q1e\nq1b:\npush.v self.x\npush.v self.argument0\nseq.v.v\nbf q1e\n"
           "push.v self.id\npop.v.v global.seen\nexit\nq1e:\npopenv q1b\npush.K 1\nconv.K.v\nneg.v\npop.v.v global.seen\n"},
          {"perf",
           "with (obj_a) if (x == 16) { event_user(0); event_perform(7, 10);"
           " return (id - 100000) * 10 + (other.id - 100000); } return -1;",
           "pushint 1\npushenv p1e\np1b:\npush.v self.x\npush.K 16\nseq.K.v\nbf p1e\n"
           "push.K 0\nconv.K.v\ncall event_user 1\npopz.v\npush.K 10\nconv.K.v\npush.K 7\nconv.K.v\ncall event_perform 2\npopz.v\n"
           "push.v self.id\npush.K 100000\nsub.K.v\npush.K 10\nmul.K.v\npush.v other.id\npush.K 100000\nsub.K.v\nadd.v.v\nret.v\n"
           "p1e:\npopenv p1b\npush.K 1\nconv.K.v\nneg.v\nret.v\n"}},
         {"160", "100001", "80", "100004", "100001", "104849", "100001", "100003", "100001", "100004", "100002", "100001",
          "31", "33", "160", "100001", "34", "100004", "100001"},
         {},
         {},
         {"", "global.ev = global.ev * 10 + (id - 100000); global.nx = nest(x);",
          "push.v global.ev\npush.K 10\nmul.K.v\npush.v self.id\npush.K 100000\nsub.K.v\nadd.v.v\npop.v.v global.ev\n"
          "push.v self.x\ncall nest 1\npop.v.v global.nx\n"}},
        // A run-time error inside a callee's `with`: the report shows the visited instance as
        // self, and nothing after it runs (the tree executor reports it and goes on to the end
        // of the step, where the game ends).
        {"ErrorInCalleeWith",
         "with (obj_a) tag = id; show_debug_message(\"before\"); game_end();"
         " show_debug_message(bad(16, \"t\")); show_debug_message(\"after\");",
         "pushint 1\npushenv t1e\nt1b:\npush.v self.id\npop.v.v self.tag\nt1e:\npopenv t1b\npush.s \"before\"\nconv.s.v\n" + kShow +
             "call game_end 0\npopz.v\n" +
             "push.s \"t\"\nconv.s.v\npush.K 16\nconv.K.v\ncall bad 2\n" + kShow + "push.s \"after\"\nconv.s.v\n" + kShow,
         {{"bad", "with (obj_a) if (x == argument0) return x >= argument1; return 0;",
           "pushint 1\npushenv b1e\nb1b:\npush.v self.x\npush.v self.argument0\nseq.v.v\nbf b1e\n"
           "push.v self.x\npush.v self.argument1\nsge.v.v\nconv.b.v\nret.v\nb1e:\npopenv b1b\npush.K 0\nconv.K.v\nret.v\n"}},
         {"before", "VMError!! Occurred - DoSet :: Invalid comparison type", "Self Variables : ", "tag = 100003"},
         {"before"}},
        // Script calls whose arguments are all locals: one, two and three of them, the callee
        // with a local of the caller's name, and locals holding a text in each place, which
        // the pushes then take one by one.
        {"LocalArgumentCalls",
         "var a, b, c, t; a = 3; b = 4; c = 5; show_debug_message(add3(a, b, c)); show_debug_message(two(a, b));"
         " show_debug_message(one(a)); show_debug_message(a); t = \"x\"; show_debug_message(two(t, a));"
         " show_debug_message(two(a, t)); show_debug_message(add3(a, b, t)); show_debug_message(one(b) + one(c));",
         "push.K 3\npop.v.K local.a\npush.K 4\npop.v.K local.b\npush.K 5\npop.v.K local.c\n"
         "push.v local.c\npush.v local.b\npush.v local.a\ncall add3 3\n" + kShow +
             "push.v local.b\npush.v local.a\ncall two 2\n" + kShow + "push.v local.a\ncall one 1\n" + kShow +
             "push.v local.a\n" + kShow + "push.s \"x\"\npop.v.s local.t\n" +
             "push.v local.a\npush.v local.t\ncall two 2\n" + kShow + "push.v local.t\npush.v local.a\ncall two 2\n" + kShow +
             "push.v local.t\npush.v local.b\npush.v local.a\ncall add3 3\n" + kShow +
             "push.v local.b\ncall one 1\npush.v local.c\ncall one 1\nadd.v.v\n" + kShow,
         {{"add3", "return string(argument0) + string(argument1) + string(argument2);",
           "push.v self.argument0\ncall string 1\npush.v self.argument1\ncall string 1\nadd.v.v\n"
           "push.v self.argument2\ncall string 1\nadd.v.v\nret.v\n"},
          {"two", "var a; a = string(argument0); return a + string(argument1);",
           "push.v self.argument0\ncall string 1\npop.v.v local.a\npush.v local.a\npush.v self.argument1\ncall string 1\n"
           "add.v.v\nret.v\n"},
          {"one", "return argument0 + 1;", "push.v self.argument0\npush.K 1\nadd.K.v\nret.v\n"}},
         {"345", "34", "4", "3", "x3", "3x", "34x", "11"}},
        // Results stored into locals as the call returns them: reals into a local holding a
        // real and into one holding a text (freed), from a script with locals of its own and
        // from one without, and a text into a local holding a real.
        {"ResultsIntoLocals",
         "var s, t, i; s = 1; t = \"x\"; for (i = 0; i < 3; i += 1) s = sum(s, i); show_debug_message(s);"
         " t = plus(s, 10); show_debug_message(t); s = word(s); show_debug_message(s); s = sum(2, 3); show_debug_message(s);",
         "push.K 1\npop.v.K local.s\npush.s \"x\"\npop.v.s local.t\n" +
             Loop("l", "i", "3", "push.v local.i\npush.v local.s\ncall sum 2\npop.v.v local.s\n") + "push.v local.s\n" +
             kShow + "push.K 10\nconv.K.v\npush.v local.s\ncall plus 2\npop.v.v local.t\npush.v local.t\n" + kShow +
             "push.v local.s\ncall word 1\npop.v.v local.s\npush.v local.s\n" + kShow +
             "push.K 3\nconv.K.v\npush.K 2\nconv.K.v\ncall sum 2\npop.v.v local.s\npush.v local.s\n" + kShow,
         {{"sum", "var k; k = argument0; return k + argument1;",
           "push.v self.argument0\npop.v.v local.k\npush.v local.k\npush.v self.argument1\nadd.v.v\nret.v\n"},
          {"plus", "return argument0 + argument1;", "push.v self.argument0\npush.v self.argument1\nadd.v.v\nret.v\n"},
          {"word", "return \"w\" + string(argument0);",
           "push.s \"w\"\nconv.s.v\npush.v self.argument0\ncall string 1\nadd.v.v\nret.v\n"}},
         {"4", "14", "w4", "5"}},
        // A built-in's result added to the value pushed before its arguments and stored: in a
        // loop, in a script whose recursive calls take their own locals in between, with texts
        // in the value, the result and the variable stored into, a global stored into, a wrong
        // list and index, and a local never given a value.
        {"BuiltinResultAdded",
         "var l, i, s, t, u, k, w; l = ds_list_create(); for (i = 0; i < 4; i += 1) ds_list_add(l, i * 10 + 1);"
         " ds_list_add(l, \"b\"); s = 0; for (i = 0; i < 4; i += 1) s += ds_list_find_value(l, i); show_debug_message(s);"
         " show_debug_message(rsum(l, 3)); t = \"a\"; i = 4; t += ds_list_find_value(l, i); show_debug_message(t);"
         " u = \"x\"; i = 1; u = s + ds_list_find_value(l, i); show_debug_message(u);"
         " k = 7; i = 0; s += ds_list_find_value(k, i); show_debug_message(s);"
         " i = 99; s += ds_list_find_value(l, i); show_debug_message(s);"
         " global.g = 1; i = 2; global.g += ds_list_find_value(l, i); show_debug_message(global.g);"
         " show_debug_message(\"before\"); game_end(); w += ds_list_find_value(l, i); show_debug_message(\"after\");",
         "call ds_list_create 0\npop.v.v local.l\n" +
             Loop("a", "i", "4", "push.v local.i\npush.K 10\nmul.K.v\npush.K 1\nadd.K.v\npush.v local.l\ncall ds_list_add 2\npopz.v\n") +
             "push.s \"b\"\nconv.s.v\npush.v local.l\ncall ds_list_add 2\npopz.v\npush.K 0\npop.v.K local.s\n" +
             Loop("b", "i", "4",
                  "push.v local.s\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\n" + kShow + "push.K 3\nconv.K.v\npush.v local.l\ncall rsum 2\n" + kShow +
             "push.s \"a\"\nconv.s.v\npop.v.v local.t\npush.K 4\npop.v.K local.i\n"
             "push.v local.t\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\npop.v.v local.t\n"
             "push.v local.t\n" + kShow +
             "push.s \"x\"\nconv.s.v\npop.v.v local.u\npush.K 1\npop.v.K local.i\n"
             "push.v local.s\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\npop.v.v local.u\n"
             "push.v local.u\n" + kShow +
             "push.K 7\npop.v.K local.k\npush.K 0\npop.v.K local.i\n"
             "push.v local.s\npush.v local.i\npush.v local.k\ncall ds_list_find_value 2\nadd.v.v\npop.v.v local.s\n"
             "push.v local.s\n" + kShow + "push.K 99\npop.v.K local.i\n"
             "push.v local.s\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\npop.v.v local.s\n"
             "push.v local.s\n" + kShow + "push.K 1\npop.v.K global.g\npush.K 2\npop.v.K local.i\n"
             "push.v global.g\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\npop.v.v global.g\n"
             "push.v global.g\n" + kShow + "push.s \"before\"\nconv.s.v\n" + kShow + "call game_end 0\npopz.v\n"
             "push.v local.w\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\npop.v.v local.w\n"
             "push.s \"after\"\nconv.s.v\n" + kShow,
         {{"rsum",
           "var l, i, s; l = argument0; i = argument1; s = 0; if (i > 0) s = rsum(l, i - 1);"
           " s += ds_list_find_value(l, i); return s;",
           "push.v self.argument0\npop.v.v local.l\npush.v self.argument1\npop.v.v local.i\npush.K 0\npop.v.K local.s\n"
           "push.v local.i\npush.K 0\nsgt.K.v\nbf add\npush.v local.i\npush.K 1\nsub.K.v\npush.v local.l\ncall rsum 2\n"
           "pop.v.v local.s\nadd:\npush.v local.s\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\n"
           "pop.v.v local.s\npush.v local.s\nret.v\n"}},
         {"64", "64", "ab", "75", "64", "64", "22", "before"},
         {"64", "64", "ab", "75", "64", "64", "22", "before"}},
        // A local plus a built-in's result into a local, the local kept aside during the call:
        // into another local holding a number, into one never set, with one and three
        // arguments, and a result the add takes by itself.
        {"BuiltinResultAddedToLocal",
         "var l, i, s, u, v, g; l = ds_list_create(); ds_list_add(l, 5); ds_list_add(l, \"b\"); i = 0; s = 1; u = 2;"
         " u = s + ds_list_find_value(l, i); show_debug_message(u); i = -3; v = s + abs(i); show_debug_message(v);"
         " g = ds_grid_create(2, 2); ds_grid_set(g, 1, 1, 7); i = 1; s += ds_grid_get(g, i, i); show_debug_message(s);"
         " i = 9; s += ds_grid_get(g, i, i); show_debug_message(s);",
         "call ds_list_create 0\npop.v.v local.l\npush.K 5\nconv.K.v\npush.v local.l\ncall ds_list_add 2\npopz.v\n"
         "push.s \"b\"\nconv.s.v\npush.v local.l\ncall ds_list_add 2\npopz.v\n"
         "push.K 0\npop.v.K local.i\npush.K 1\npop.v.K local.s\npush.K 2\npop.v.K local.u\n"
         "push.v local.s\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\npop.v.v local.u\n"
         "push.v local.u\n" + kShow + "push.K -3\npop.v.K local.i\n"
         "push.v local.s\npush.v local.i\ncall abs 1\nadd.v.v\npop.v.v local.v\npush.v local.v\n" + kShow +
         "push.K 2\nconv.K.v\npush.K 2\nconv.K.v\ncall ds_grid_create 2\npop.v.v local.g\n"
         "push.K 7\nconv.K.v\npush.K 1\nconv.K.v\npush.K 1\nconv.K.v\npush.v local.g\ncall ds_grid_set 4\npopz.v\n"
         "push.K 1\npop.v.K local.i\n"
         "push.v local.s\npush.v local.i\npush.v local.i\npush.v local.g\ncall ds_grid_get 3\nadd.v.v\npop.v.v local.s\n"
         "push.v local.s\n" + kShow +
         "push.K 9\npop.v.K local.i\n"
         "push.v local.s\npush.v local.i\npush.v local.i\npush.v local.g\ncall ds_grid_get 3\nadd.v.v\npop.v.v local.s\n"
         "push.v local.s\n" + kShow,
         {},
         {"6", "4", "8", "8"}},
        // Lists made, read and destroyed in a loop, each taking the index the last one left:
        // a destroyed list reads as none, and the list made next under its index is found.
        {"ListIndexTakenAgain",
         "var l, i, s; s = 0; for (i = 0; i < 3; i += 1) { l = ds_list_create(); ds_list_add(l, i + 1);"
         " s += ds_list_find_value(l, 0); ds_list_destroy(l); } show_debug_message(s);"
         " s = ds_list_find_value(l, 0) + 1; show_debug_message(s);"
         " l = ds_list_create(); ds_list_add(l, 9); i = 0; s += ds_list_find_value(l, i); show_debug_message(s);",
         "push.K 0\npop.v.K local.s\n" +
             Loop("a", "i", "3",
                  "call ds_list_create 0\npop.v.v local.l\n"
                  "push.v local.i\npush.K 1\nadd.K.v\npush.v local.l\ncall ds_list_add 2\npopz.v\n"
                  "push.v local.s\npush.K 0\nconv.K.v\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\npop.v.v local.s\n"
                  "push.v local.l\ncall ds_list_destroy 1\npopz.v\n") +
             "push.v local.s\n" + kShow +
             "push.K 0\nconv.K.v\npush.v local.l\ncall ds_list_find_value 2\npush.K 1\nadd.K.v\npop.v.v local.s\n"
             "push.v local.s\n" + kShow +
             "call ds_list_create 0\npop.v.v local.l\npush.K 9\nconv.K.v\npush.v local.l\ncall ds_list_add 2\npopz.v\n"
             "push.K 0\npop.v.K local.i\n"
             "push.v local.s\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\npop.v.v local.s\n"
             "push.v local.s\n" + kShow,
         {},
         {"6", "1", "10"},
         {"6", "1", "10"}},
        // A local never given a value, passed to a script.
        {"UndefinedLocalArgument",
         "var u; show_debug_message(\"before\"); game_end(); show_debug_message(one(u)); show_debug_message(\"after\");",
         "push.s \"before\"\nconv.s.v\n" + kShow + "call game_end 0\npopz.v\npush.v local.u\ncall one 1\n" + kShow +
             "push.s \"after\"\nconv.s.v\n" + kShow,
         {{"one", "return argument0 + 1;", "push.v self.argument0\npush.K 1\nadd.K.v\nret.v\n"}},
         {"before"},
         {"before"}},
        // Recursion without end whose calls pass only locals meets the stack's limit at the
        // same depth on every road.
        {"DeepRecursionLocals", "global.depth = 0; show_debug_message(downl(1, 1));",
         "push.K 0\npop.v.K global.depth\npush.K 1\nconv.K.v\npush.K 1\nconv.K.v\ncall downl 2\n" + kShow,
         {{"downl", "var k, j;\nk = argument0 + 1;\nj = argument1;\nglobal.depth = k;\nreturn downl(k, j);",
           "push.v self.argument0\npush.K 1\nadd.K.v\npop.v.v local.k\npush.v self.argument1\npop.v.v local.j\n"
           "push.v local.k\npop.v.v global.depth\npush.v local.j\npush.v local.k\ncall downl 2\nret.v\n"}},
         {},
         {},
         "VMError!! Occurred - Stack overflow..."},
        // Arguments compared with and worked with constants, in registers past the first, and
        // holding texts, which the argument handlers leave to the instructions one by one (a
        // text compared with a number is an error, reported from inside the script).
        {"ArgumentForms",
         "show_debug_message(pick(7, 5)); show_debug_message(pick(7, 1)); show_debug_message(pick(\"ab\", 4));"
         " show_debug_message(glue(\"x\", \"y\")); show_debug_message(glue(2, 3)); show_debug_message(pick(3, \"t\"));",
         "push.K 5\nconv.K.v\npush.K 7\nconv.K.v\ncall pick 2\n" + kShow + "push.K 1\nconv.K.v\npush.K 7\nconv.K.v\ncall pick 2\n" +
             kShow + "push.K 4\nconv.K.v\npush.s \"ab\"\nconv.s.v\ncall pick 2\n" + kShow +
             "push.s \"y\"\nconv.s.v\npush.s \"x\"\nconv.s.v\ncall glue 2\n" + kShow +
             "push.K 3\nconv.K.v\npush.K 2\nconv.K.v\ncall glue 2\n" + kShow +
             "push.s \"t\"\nconv.s.v\npush.K 3\nconv.K.v\ncall pick 2\n" + kShow,
         {{"pick", "if (argument1 >= 3) return argument0; return argument1 * 10;",
           "push.v self.argument1\npush.K 3\nsge.K.v\nbf low\npush.v self.argument0\nret.v\nlow:\n"
           "push.v self.argument1\npush.K 10\nmul.K.v\nret.v\n"},
          {"glue", "return argument0 + argument1;", "push.v self.argument0\npush.v self.argument1\nadd.v.v\nret.v\n"}},
         {"7", "10", "ab", "xy", "5", "VMError!! Occurred - DoSet :: Invalid comparison type", "stack frame is",
          "called from - Object.obj_ctl.Step.0 (line -1) - <unknown source line>"}},
        // A call whose one argument is worked out from an argument, into scripts that keep
        // locals: the caller's registers (a text among them) come back after it, and the
        // callee finds the registers past its own cleared.
        {"ComputedArgumentCalls", "show_debug_message(outer(5, \"abc\")); show_debug_message(count(4));",
         "push.s \"abc\"\nconv.s.v\npush.K 5\nconv.K.v\ncall outer 2\n" + kShow + "push.K 4\nconv.K.v\ncall count 1\n" + kShow,
         {{"outer", "return inner(argument0 - 1) + string_length(argument1) * 100 + argument0 * 1000;",
           "push.v self.argument0\npush.K 1\nsub.K.v\ncall inner 1\npush.v self.argument1\ncall string_length 1\n"
           "push.K 100\nmul.K.v\nadd.v.v\npush.v self.argument0\npush.K 1000\nmul.K.v\nadd.v.v\nret.v\n"},
          {"inner", "var k; k = argument1; return argument0 + k;",
           "push.v self.argument1\npop.v.v local.k\npush.v self.argument0\npush.v local.k\nadd.v.v\nret.v\n"},
          {"count", "var t; t = \"xy\"; if (argument0 <= 0) return 0; return count(argument0 - 1) + string_length(t);",
           "push.s \"xy\"\nconv.s.v\npop.v.v local.t\npush.v self.argument0\npush.K 0\nsle.K.v\nbf more\npush.K 0\nconv.K.v\n"
           "ret.v\nmore:\npush.v self.argument0\npush.K 1\nsub.K.v\ncall count 1\npush.v local.t\ncall string_length 1\n"
           "add.v.v\nret.v\n"}},
         {"5304", "8"}},
        // Elements of two indices, the second an instance variable, written and read in loops.
        {"GridWithInstanceColumn",
         "var i, s; for (i = 0; i < 3; i += 1) for (col = 0; col < 3; col += 1) grid[i, col] = i * 10 + col;"
         " s = 0; for (i = 0; i < 3; i += 1) for (col = 0; col < 3; col += 1) s += grid[i, col];"
         " show_debug_message(s); col = 1; show_debug_message(grid[2, col]);",
         Loop("wi", "i", "3",
              ColumnLoop("wc", "push.v local.i\npush.K 10\nmul.K.v\npush.v self.col\nadd.v.v\npushint -1\n" + kRowColumn +
                                   "pop.v.v stack.grid[]\n")) +
             "push.K 0\npop.v.K local.s\n" +
             Loop("ri", "i", "3",
                  ColumnLoop("rc", "push.v local.s\npushint -1\n" + kRowColumn + "push.v stack.grid[]\nadd.v.v\npop.v.v local.s\n")) +
             "push.v local.s\n" + kShow +
             "push.K 1\npop.v.K self.col\npushint -1\npushint 2\npush.i 32000\nmul.i.i\npush.v self.col\nconv.v.i\nadd.i.i\n"
             "push.v stack.grid[]\n" + kShow,
         {},
         {"99", "21"}},
        // Scripts worked out on plain numbers that read arguments past those passed, each call
        // right after one that passed them, in a loop (its later turns take the handlers that
        // keep the locals' nodes): the registers past a call's own read 0, from locals and from
        // values on the stack alike, for one operation and for more.
        {"PureCallsReadUnpassedArguments",
         "var pa, pb, pc, i; pa = 5; pb = 7; pc = 9; for (i = 0; i < 3; i += 1) {"
         " show_debug_message(both(pa, pb) + both(pa)); show_debug_message(tri(pa, pb, pc) + tri(pa, pb));"
         " show_debug_message(both(pa + 0, pb) + both(pa + 0)); show_debug_message(tri(pa + 0, pb, pc) + tri(pa + 0, pb)); }",
         "push.K 5\npop.v.K local.pa\npush.K 7\npop.v.K local.pb\npush.K 9\npop.v.K local.pc\n" +
             Loop("l", "i", "3",
                  "push.v local.pb\npush.v local.pa\ncall both 2\npush.v local.pa\ncall both 1\nadd.v.v\n" + kShow +
                      "push.v local.pc\npush.v local.pb\npush.v local.pa\ncall tri 3\npush.v local.pb\npush.v local.pa\n"
                      "call tri 2\nadd.v.v\n" + kShow +
                      "push.v local.pb\npush.v local.pa\npush.K 0\nadd.K.v\ncall both 2\npush.v local.pa\npush.K 0\n"
                      "add.K.v\ncall both 1\nadd.v.v\n" + kShow +
                      "push.v local.pc\npush.v local.pb\npush.v local.pa\npush.K 0\nadd.K.v\ncall tri 3\npush.v local.pb\n"
                      "push.v local.pa\npush.K 0\nadd.K.v\ncall tri 2\nadd.v.v\n" + kShow),
         {{"both", "return argument0 + argument1;", "push.v self.argument0\npush.v self.argument1\nadd.v.v\nret.v\n"},
          {"tri", "return argument0 * 100 + argument1 * 10 + argument2;",
           "push.v self.argument0\npush.K 100\nmul.K.v\npush.v self.argument1\npush.K 10\nmul.K.v\nadd.v.v\n"
           "push.v self.argument2\nadd.v.v\nret.v\n"}},
         {"17", "1149", "17", "1149", "17", "1149", "17", "1149", "17", "1149", "17", "1149"}},
        // Elements of built-in arrays outside their range, from a local and as constants, read,
        // written and stepped: each variable's own element 0 (instance_id answers noone).
        {"BuiltinElementsOutOfRange",
         "var k; k = -1; alarm[k] = 5; show_debug_message(alarm[0]); alarm[0] = 7; show_debug_message(alarm[k]);"
         " alarm[-1] = 4; show_debug_message(alarm[0]); alarm[12] = 3; show_debug_message(alarm[0]);"
         " show_debug_message(alarm[40000]); alarm[k] += 2; show_debug_message(alarm[0]);"
         " alarm[3] = 9; show_debug_message(alarm[3]); argument[k] = 11; show_debug_message(argument0);"
         " background_x[-1] = 12; show_debug_message(background_x[0]); view_xview[9] = 13;"
         " show_debug_message(view_xview[k]); show_debug_message(instance_id[k]);",
         "push.K -1\npop.v.K local.k\n"
         "push.K 5\npushint -1\npush.v local.k\nconv.v.i\npop.v.K stack.alarm[]\n"
         "pushint -1\npushint 0\npush.v stack.alarm[]\n" + kShow +
             "push.K 7\npushint -1\npushint 0\npop.v.K stack.alarm[]\n"
             "pushint -1\npush.v local.k\nconv.v.i\npush.v stack.alarm[]\n" + kShow +
             "push.K 4\npushint -1\npushint -1\npop.v.K stack.alarm[]\npushint -1\npushint 0\npush.v stack.alarm[]\n" +
             kShow + "push.K 3\npushint -1\npushint 12\npop.v.K stack.alarm[]\npushint -1\npushint 0\npush.v stack.alarm[]\n" +
             kShow + "pushint -1\npushint 40000\npush.v stack.alarm[]\n" + kShow +
             "pushint -1\npush.v local.k\nconv.v.i\npush.v stack.alarm[]\npush.K 2\nadd.K.v\n"
             "pushint -1\npush.v local.k\nconv.v.i\npop.v.v stack.alarm[]\npushint -1\npushint 0\npush.v stack.alarm[]\n" +
             kShow + "push.K 9\npushint -1\npushint 3\npop.v.K stack.alarm[]\npushint -1\npushint 3\npush.v stack.alarm[]\n" +
             kShow + "push.K 11\npushint -1\npush.v local.k\nconv.v.i\npop.v.K stack.argument[]\npush.v self.argument0\n" +
             kShow + "push.K 12\npushint -1\npushint -1\npop.v.K stack.background_x[]\n"
             "pushint -1\npushint 0\npush.v stack.background_x[]\n" + kShow +
             "push.K 13\npushint -1\npushint 9\npop.v.K stack.view_xview[]\n"
             "pushint -1\npush.v local.k\nconv.v.i\npush.v stack.view_xview[]\n" + kShow +
             "pushint -1\npush.v local.k\nconv.v.i\npush.v stack.instance_id[]\n" + kShow,
         {},
         {"5", "7", "4", "3", "3", "5", "9", "11", "12", "13", "-4"}},
    };
    cases.push_back(EqualityCase("EqualityLocal", "lx", "local.lx"));
    cases.push_back(EqualityCase("EqualityInstance", "px", "self.px"));
    cases.push_back(EqualityCase("EqualityGlobal", "global.gx", "global.gx"));
    cases.push_back(EqualityCase("EqualityArgument", "", ""));
    cases.push_back(LoopEqualityCase());
    // A divisor just above the one that counts as zero, and `div` quotients past 32 bits (shown
    // as their distance from -2147483648), on two locals, a local and a constant, a stored
    // statement and a script's arguments.
    const std::string wide = "push.d 2147483648\nadd.d.v\n" + kShow;
    cases.push_back(
        {"SmallDivisorsWideQuotients",
         "var a, b, q; a = 1; b = 0.0000000002; show_debug_message(a / b); q = a / b; show_debug_message(q);"
         " show_debug_message(a / 0.0000000002); a = 10000000000; b = 1; show_debug_message(a div b + 2147483648);"
         " q = a div b; show_debug_message(q + 2147483648); show_debug_message(a div 1 + 2147483648);"
         " show_debug_message(dv(1, 0.0000000002)); show_debug_message(dk(1)); show_debug_message(qk(10000000000) + 2147483648);",
         "push.K 1\npop.v.K local.a\npush.d 0.0000000002\npop.v.d local.b\n"
         "push.v local.a\npush.v local.b\ndiv.v.v\n" + kShow +
             "push.v local.a\npush.v local.b\ndiv.v.v\npop.v.v local.q\npush.v local.q\n" + kShow +
             "push.v local.a\npush.d 0.0000000002\ndiv.d.v\n" + kShow +
             "push.d 10000000000\npop.v.d local.a\npush.K 1\npop.v.K local.b\n"
             "push.v local.a\npush.v local.b\nrem.v.v\n" + wide +
             "push.v local.a\npush.v local.b\nrem.v.v\npop.v.v local.q\npush.v local.q\n" + wide +
             "push.v local.a\npush.K 1\nrem.K.v\n" + wide +
             "push.d 0.0000000002\nconv.d.v\npush.K 1\nconv.K.v\ncall dv 2\n" + kShow + "push.K 1\nconv.K.v\ncall dk 1\n" +
             kShow + "push.d 10000000000\nconv.d.v\ncall qk 1\n" + wide,
         {{"dv", "return argument0 / argument1;", "push.v self.argument0\npush.v self.argument1\ndiv.v.v\nret.v\n"},
          {"dk", "return argument0 / 0.0000000002;", "push.v self.argument0\npush.d 0.0000000002\ndiv.d.v\nret.v\n"},
          {"qk", "return argument0 div 1;", "push.v self.argument0\npush.K 1\nrem.K.v\nret.v\n"}},
         {"5e+009", "5e+009", "5e+009", "0", "0", "0", "5e+009", "5e+009", "0"}});
    return cases;
    }();
    return cases;
}

// The game: obj_ctl runs the case in its first step and ends the game; three of obj_a.
// Layout kSource packs the code as source text, the others as code entries.
enum class Form { kSource, kDouble, kWhole };

bool Pack(const Case& c, Form form, const std::string& path, std::string* error) {
    tavw::GameWriter w;
    w.General().gameName = "Layouts";
    auto entry = [&](const std::string& name, const std::string& text) -> int32_t {
        std::string expanded;
        if (!tavw::Layout_Expand(text, form == Form::kDouble ? tavw::Layout::kDouble : tavw::Layout::kWhole, &expanded, error))
            return -1;
        tavw::Asm a;
        if (!a.Assemble(expanded, error) || !a.Finish(error)) {
            *error = name + ": " + *error;
            return -1;
        }
        return w.AddCode(name, a);
    };
    const std::string begin = "show_debug_message(\"<<begin>>\");\n";
    const std::string end = "\nshow_debug_message(\"<<end>>\"); game_end();";
    const std::string asmBegin = "push.s \"<<begin>>\"\nconv.s.v\n" + kShow;
    const std::string asmEnd = "push.s \"<<end>>\"\nconv.s.v\n" + kShow + "call game_end 0\npopz.v\n";
    for (const ScriptForms& s : c.scripts) {
        tavw::ScriptDesc d;
        d.name = s.name;
        if (form == Form::kSource) d.source = s.source;
        else if ((d.codeEntry = entry("Script." + s.name, s.layout)) < 0) return false;
        w.Section<tavw::ScriptSection>().Add(d);
    }
    tavw::ObjectEventDesc step;
    step.type = 3;
    if (form == Form::kSource) step.source = begin + c.source + end;
    else if ((step.codeEntry = entry("Object.obj_ctl.Step.0", asmBegin + c.layout + asmEnd)) < 0) return false;
    tavw::ObjectDesc ctl, a;
    ctl.name = "obj_ctl";
    ctl.events = {step};
    a.name = "obj_a";
    if (!c.userEvent.layout.empty()) {
        tavw::ObjectEventDesc user;
        user.type = 7;
        user.number = 10;
        if (form == Form::kSource) user.source = c.userEvent.source;
        else if ((user.codeEntry = entry("Object.obj_a.User_Defined_0.0", c.userEvent.layout)) < 0) return false;
        a.events = {user};
    }
    w.Section<tavw::ObjectSection>().Add(ctl);
    w.Section<tavw::ObjectSection>().Add(a);
    tavw::RoomDesc r;
    r.name = "room0";
    r.speed = 1000;
    for (int32_t i = 0; i < 4; ++i) {
        tavw::RoomInstanceDesc in;
        in.x = 8 * i;
        in.object = i == 0 ? 0 : 1;
        in.id = 100001 + i;
        r.instances.push_back(in);
    }
    w.General().roomOrder.push_back(w.Section<tavw::RoomSection>().Add(r));
    return w.WriteFile(path, error);
}

using LayoutTable = PlayerSuite<::testing::TestWithParam<size_t>>;

// The lines appear in this order (others may come between).
void ExpectInOrder(const Lines& got, const Lines& want, const std::string& what) {
    size_t at = 0;
    for (const std::string& l : want) {
        auto it = std::find(got.begin() + static_cast<long>(at), got.end(), l);
        EXPECT_NE(it, got.end()) << what << ": no line \"" << l << "\" (in order)\n" << ::testing::PrintToString(got);
        if (it != got.end()) at = static_cast<size_t>(it - got.begin()) + 1;
    }
}

TEST_P(LayoutTable, EveryLayoutPrintsTheSame) {
    const Case& c = Cases()[GetParam()];
    const std::string player = TAV_BINARY_DIR "/Tavelorin";
    const char* kForms[] = {"our compiler's layout", "push.d layout", "push.e/push.i layout"};
    // A breakpoint anywhere sends the VM down its general road; one on the step code (which
    // has no lines) is met at each of its instructions.
    const std::vector<std::vector<std::string>> modes = {
        {}, {"-bp", "no_such_script@1"}, {"-trace"}, {"-bp", "Object.obj_ctl.Step.0@0"}};
    const char* kModes[] = {"", " with a breakpoint", " under -trace", " with a breakpoint met"};
    execdiff::Run first;
    std::vector<std::string> traces;
    for (int f = 0; f < 3; ++f) {
        const std::string game = dir.path + "/game" + std::to_string(f) + ".win";
        std::string error;
        ASSERT_TRUE(Pack(c, static_cast<Form>(f), game, &error)) << error;
        for (size_t m = 0; m < modes.size(); ++m) {
            const std::string what = std::string(kForms[f]) + kModes[m];
            SCOPED_TRACE(what);
            execdiff::Run run = execdiff::Play(player, game, modes[m], dir.path, 120);
            ASSERT_FALSE(run.timedOut) << run.console;
            if (f == 0 && m == 0) {
                first = run;
                ExpectInOrder(run.lines, c.expected, what);
                if (!c.once.empty()) {
                    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), c.once), 1) << run.console;
                }
                continue;
            }
            EXPECT_EQ(run.rc, first.rc) << run.console;
            EXPECT_EQ(run.lines, first.lines) << run.console;
            if (m == 2 && f == 0) traces = run.traces;
            if (m == 2 && f > 0) {
                EXPECT_EQ(run.traces, traces) << run.console;
            }
        }
    }
    // The tree executor runs the source (its own error messages are its own: where the VM
    // stops with one, the lines the case gives the tree are looked for).
    if (c.tree.empty() && first.rc != 0) return;
    execdiff::Run tree = execdiff::Play(player, dir.path + "/game0.win", {"-oldexec"}, dir.path, 120);
    ASSERT_FALSE(tree.timedOut) << tree.console;
    if (c.tree.empty() || c.treeAll) {
        const Lines& want = c.tree.empty() ? first.lines : c.tree;
        size_t d = 0;
        while (d < tree.lines.size() && d < want.size() && tree.lines[d] == want[d]) ++d;
        EXPECT_EQ(tree.lines, want) << "first difference at line " << d << "\n" << tree.console;
    }
    else ExpectInOrder(tree.lines, c.tree, "tree executor");
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutTable, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) { return std::string(Cases()[i.param].name); });

// The stack's room is tested before every instruction, also where a handler does several at
// once: near the limit, the same recursion must end with the same overflow (or not end with
// one) whether the handlers run, a breakpoint sends the VM down its general road, or -trace
// is on. Each probe recurses to depth N over p whole slots left pending beneath the call, for
// every p across one frame's size and N around the depth where the stack runs out, so that
// some trial puts its deepest frame's widest push right at the limit; the trial it stops in
// must not depend on the mode, nor what each trial that ends returns. The probe's deepest
// point is in its last frame, where it runs the handler under test.
struct WindowProbe {
    const char* name;
    std::string source;
    std::string layout;  // empty: our compiler's layout only
    std::string result;  // what the probe returns at any depth, passed up from its last frame
};

const std::vector<WindowProbe>& WindowProbes() {
    static const std::vector<WindowProbe> probes = {
        // An argument compared with a constant, in a script that is not arithmetic only.
        {"CompareArgument", "global.d = argument0; if (argument0 <= 0) return 5; return probe(argument0 - 1);",
         "push.v self.argument0\npop.v.v global.d\npush.v self.argument0\npush.K 0\nsle.K.v\nbf more\npush.K 5\nconv.K.v\n"
         "ret.v\nmore:\npush.v self.argument0\npush.K 1\nsub.K.v\ncall probe 1\nret.v\n",
         "5"},
        // The same script arithmetic only, run by the evaluator of such scripts.
        {"ArithmeticOnly", "if (argument0 <= 0) return 5; return probe(argument0 - 1);",
         "push.v self.argument0\npush.K 0\nsle.K.v\nbf more\npush.K 5\nconv.K.v\nret.v\nmore:\n"
         "push.v self.argument0\npush.K 1\nsub.K.v\ncall probe 1\nret.v\n",
         "5"},
        // A local under a constant, and two locals under an operator.
        {"Locals", "var k, j; k = argument0; j = 1; if (k < j) return k * j; return probe(k - j);",
         "push.v self.argument0\npop.v.v local.k\npush.K 1\npop.v.K local.j\npush.v local.k\npush.v local.j\nslt.v.v\n"
         "bf more\npush.v local.k\npush.v local.j\nmul.v.v\nret.v\nmore:\npush.v local.k\npush.v local.j\nsub.v.v\n"
         "call probe 1\nret.v\n",
         "0"},
        // A statement worked out as one step, deep in values.
        {"Statement",
         "var k, a, b, c; k = argument0; a = 1; b = 2; c = 3;"
         " if (k <= 0) { a = a + b * (c + a * (b + c * (a + b))); return a; } return probe(k - 1);",
         "", "29"},
        // A text appended to a local's text, and an instance's variable stepped and compared.
        {"AppendAndInstance",
         "var s, t; s = \"a\"; t = \"b\"; px = argument0;"
         " if (px <= 0) { s += t; px += 1; return string_length(s); } return probe(argument0 - 1);",
         "", "2"},
    };
    return probes;
}

bool PackWindowGame(const WindowProbe& probe, Form form, const std::string& path, std::string* error) {
    tavw::GameWriter w;
    w.General().gameName = "StackWindow";
    auto assemble = [&](const std::string& text, tavw::Asm* a) {
        return a->Assemble(text, error) && a->Finish(error);
    };
    // The game has a code chunk (the trials need pushes no source makes): the probe's source
    // goes into it compiled as the player would compile it.
    tavw::ScriptDesc d;
    d.name = "probe";
    tavw::Asm a;
    if (form == Form::kSource) {
        tavw::ScriptCode_Prepare();
        if (!tavw::CompileScript(probe.source, {"probe"}, &a, error)) return false;
    } else {
        std::string expanded;
        if (!tavw::Layout_Expand(probe.layout, form == Form::kDouble ? tavw::Layout::kDouble : tavw::Layout::kWhole,
                                 &expanded, error) ||
            !assemble(expanded, &a))
            return false;
    }
    d.codeEntry = w.AddCode("Script.probe", a);
    w.Section<tavw::ScriptSection>().Add(d);
    // One frame takes a few hundred bytes: pads of one slot each across all of it, for depths
    // on both sides of where the stack runs out.
    std::string trials = "push.s \"<<begin>>\"\nconv.s.v\n" + kShow;
    for (int32_t n = 276; n <= 281; ++n)
        for (int32_t p = 0; p < 64; ++p) {
            for (int32_t i = 0; i < p; ++i) trials += "push.i 7\n";
            // The trial's name, then what the probe returned (on the stack under the name).
            trials += "push.i " + std::to_string(n) + "\nconv.i.v\ncall probe 1\n";
            trials += "push.s \"" + std::to_string(n) + "." + std::to_string(p) + "\"\nconv.s.v\n" + kShow + kShow;
            for (int32_t i = 0; i < p; ++i) trials += "popz.i\n";
        }
    tavw::Asm step;
    if (!assemble(trials + "call game_end 0\npopz.v\n", &step)) return false;
    tavw::ObjectEventDesc ev;
    ev.type = 3;
    ev.codeEntry = w.AddCode("Object.obj_ctl.Step.0", step);
    tavw::ObjectDesc ctl;
    ctl.name = "obj_ctl";
    ctl.events = {ev};
    w.Section<tavw::ObjectSection>().Add(ctl);
    tavw::RoomDesc r;
    r.name = "room0";
    tavw::RoomInstanceDesc in;
    in.object = 0;
    in.id = 100001;
    r.instances.push_back(in);
    w.General().roomOrder.push_back(w.Section<tavw::RoomSection>().Add(r));
    return w.WriteFile(path, error);
}

using StackWindow = PlayerSuite<::testing::TestWithParam<size_t>>;

// A trial's name: its depth and its pads, "n.p".
bool IsTrialName(const std::string& l) {
    const size_t dot = l.find('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < l.size() &&
           l.find_first_not_of("0123456789.") == std::string::npos && l.find('.', dot + 1) == std::string::npos;
}

TEST_P(StackWindow, TheLimitIsMetAtTheSameInstructionInEveryMode) {
    const WindowProbe& probe = WindowProbes()[GetParam()];
    const std::string player = TAV_BINARY_DIR "/Tavelorin";
    const std::vector<std::vector<std::string>> modes = {{}, {"-bp", "no_such_script@1"}, {"-trace"}};
    const char* kModes[] = {"", " with a breakpoint", " under -trace"};
    const char* kForms[] = {"our compiler's layout", "push.d layout", "push.e/push.i layout"};
    for (int f = 0; f < (probe.layout.empty() ? 1 : 3); ++f) {
        const std::string game = dir.path + "/window" + std::to_string(f) + ".win";
        std::string error;
        ASSERT_TRUE(PackWindowGame(probe, static_cast<Form>(f), game, &error)) << error;
        execdiff::Run first;
        for (size_t m = 0; m < modes.size(); ++m) {
            SCOPED_TRACE(std::string(kForms[f]) + kModes[m]);
            execdiff::Run run = execdiff::Play(player, game, modes[m], dir.path, 300);
            ASSERT_FALSE(run.timedOut) << run.console.substr(0, 2000);
            if (m == 0) {
                // The trials reach past the limit, and begin short of it.
                first = run;
                ASSERT_FALSE(run.lines.empty());
                EXPECT_EQ(run.lines.front(), "276.0");
                EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "VMError!! Occurred - Stack overflow..."),
                          run.lines.end())
                    << run.console.substr(run.console.size() > 3000 ? run.console.size() - 3000 : 0);
                // Each trial that ends prints its name, then what the probe returned.
                for (size_t i = 0; i + 1 < run.lines.size(); ++i)
                    if (IsTrialName(run.lines[i])) EXPECT_EQ(run.lines[i + 1], probe.result) << "returned by trial " << run.lines[i];
                continue;
            }
            EXPECT_EQ(run.rc, first.rc);
            auto lastTrial = [](const execdiff::Run& r) {
                std::string last = "none";
                for (const std::string& l : r.lines) {
                    if (l.rfind("VMError", 0) == 0) break;
                    if (IsTrialName(l)) last = l;
                }
                return last;
            };
            EXPECT_EQ(run.lines, first.lines) << "the last trial passed: " << lastTrial(run) << " against " << lastTrial(first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Probes, StackWindow, ::testing::Range<size_t>(0, WindowProbes().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) { return std::string(WindowProbes()[i.param].name); });

// The templates expand into the layouts as they say: constants, their types, ints for
// instances and indices, lines of one layout, and the layout's own names.
TEST(Layouts, ExpandIntoTheirSpellings) {
    const std::string text = "push.K 40000\nadd.K.v\npop.v.K local.s\npushint -6\nD:push.d 0.5\nW:push.e 1\ncall f% 1\n";
    std::string d, w, error;
    ASSERT_TRUE(tavw::Layout_Expand(text, tavw::Layout::kDouble, &d, &error)) << error;
    ASSERT_TRUE(tavw::Layout_Expand(text, tavw::Layout::kWhole, &w, &error)) << error;
    EXPECT_EQ(d, "push.d 40000\nadd.d.v\npop.v.d local.s\npush.d -6\nconv.d.i\npush.d 0.5\ncall f_d 1\n");
    EXPECT_EQ(w, "push.i 40000\nadd.i.v\npop.v.i local.s\npush.e -6\npush.e 1\ncall f_w 1\n");
    EXPECT_FALSE(tavw::Layout_Expand("push.K 2.5\n", tavw::Layout::kWhole, &w, &error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
}

}  // namespace
