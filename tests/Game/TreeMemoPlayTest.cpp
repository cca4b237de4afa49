// Packed games on both executors for the roads the tree executor takes in place: locals kept
// by the tree nodes per run of a script (recursion and nested calls of the same code), texts
// built with += on locals, self and globals, numbers combined in place, and array elements
// read and written in place; script calls, which the tree executor runs by a road of its own
// (arguments moved into the registers, the script's tree run directly).
#include <string>

#include "Files/Code/VM.h"
#include "tests/Game/GameSupport.h"

using game::Ev;
using Lines = std::vector<std::string>;
using Scripts = std::vector<std::pair<std::string, std::string>>;

namespace {

class TreeMemo : public ::testing::Test {
protected:
    game::TempDir dir;

    std::string Game(const std::string& code, const Scripts& scripts) {
        game::Game g;
        for (const auto& [name, source] : scripts) g.Script(name, source);
        // The code runs once, in the create event (an error ends only that event); the first
        // step ends the game.
        g.Room("r", {{0, 0, g.Object("obj_memo", {Ev(0, 0, code), Ev(3, 0, "game_end()")}), ""}});
        return g.Write(dir.path);
    }
};

TEST_F(TreeMemo, LocalsBelongToTheirRun) {
    const game::CodeCase cases[] = {
        // The same tree nodes run for every level of the recursion: each level reads its own
        // local after the deeper ones wrote theirs.
        {"show_debug_message(keep(3)); show_debug_message(keep(0));",
         {{"keep", "var a, b; a = argument0 * 10; b = \"t\" + string(argument0);"
                   "if (argument0 > 0) keep(argument0 - 1); return string(a) + b;"}},
         Lines{"30t3", "0t0"}},
        // A loop whose body calls a script with locals of the same names, and the loop again
        // in a second run of the same code.
        {"var k, s; s = 0; for (k = 0; k < 3; k += 1) s += inner(k); show_debug_message(s);"
         "s = 0; for (k = 0; k < 3; k += 1) s += inner(k + 1); show_debug_message(s); show_debug_message(k);",
         {{"inner", "var k, s; s = 0; for (k = 0; k <= argument0; k += 1) s += k; return s;"}},
         Lines{"4", "10", "3"}},
    };
    game::ExpectCasesPrint(cases, [&](const std::string& code, const auto& scripts) { return Game(code, scripts); });
}

TEST_F(TreeMemo, TextsAndNumbersCombinedInPlace) {
    const game::CodeCase cases[] = {
        // Texts grown on a local, on self and on a global, by another local, by a constant,
        // by itself, and by the empty text.
        {"var s, t, i; s = \"\"; t = \"ab\"; for (i = 0; i < 4; i += 1) s += t; s += \"\"; show_debug_message(s);"
         "u = \"x\"; for (i = 0; i < 3; i += 1) u += string(i); show_debug_message(u);"
         "global.g = \"g\"; global.g += global.g; global.g += \"!\"; show_debug_message(global.g);"
         "t += t; t += t; show_debug_message(t); show_debug_message(string_length(s));",
         {},
         Lines{"abababab", "x012", "gg!", "abababab", "8"}},
        // Built-in variables stored and combined through their own routines, of self and of
        // other, with a setter that keeps its value in range.
        {"x = 2; x += 3; x *= 2; with (obj_memo) { other.y = 1; y += 4 } direction = 10; direction += 355;"
         "show_debug_message(x); show_debug_message(y); show_debug_message(direction);",
         {},
         Lines{"10", "5", "5"}},
        // A text read while it grows, and copies that stay as they were taken.
        {"var s, c, i; s = \"a\"; for (i = 0; i < 3; i += 1) { c = s; s += \"b\"; show_debug_message(c + \"|\" + s) }",
         {},
         Lines{"a|ab", "ab|abb", "abb|abbb"}},
        // Numbers: every compound operator on locals and instance variables, and a local that
        // holds a text one step and a number the next.
        {"var a, b; a = 12; b = 5; a += b; a -= 2; a *= 3; a /= 5; show_debug_message(a);"
         "a = 12; a |= 3; a &= 6; a ^= 5; show_debug_message(a); n = 1; n += 0.5; n *= n; show_debug_message(n);"
         "b = \"x\"; b += \"y\"; show_debug_message(b); b = 2; b += 3; show_debug_message(b);",
         {},
         Lines{"9", "3", "2.25", "xy", "5"}},
    };
    game::ExpectCasesPrint(cases, [&](const std::string& code, const auto& scripts) { return Game(code, scripts); });
}

TEST_F(TreeMemo, ArrayElementsInPlace) {
    const game::CodeCase cases[] = {
        // Rows and columns of self, a local and a global, written and read back; a text
        // element written over by a number and back; and a local array's scalar (index 0).
        {"var i, j, s, l; for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) g[i, j] = i * 10 + j;"
         "s = 0; for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) s += g[i, j]; show_debug_message(s);"
         "for (i = 0; i < 5; i += 1) l[i] = i * i; show_debug_message(l[4] + l[1]);"
         "global.a[2] = 7; global.a[2] += 1; show_debug_message(global.a[2]);"
         "t[1] = \"x\"; t[1] = 5; show_debug_message(t[1] * 2); t[1] = \"y\"; show_debug_message(t[1]);"
         "l[0] = 9; show_debug_message(l); show_debug_message(g[2, 3] - g[0, 0]);",
         {},
         Lines{"138", "17", "8", "10", "y", "9", "23"}},
    };
    game::ExpectCasesPrint(cases, [&](const std::string& code, const auto& scripts) { return Game(code, scripts); });
}

// Counted loops, whose test and step the tree executor does on the local's node: each
// comparison, a step down and by a fraction, a test the general road answers, a body that moves
// the local, and a test and step on different locals.
TEST_F(TreeMemo, CountedLoops) {
    const game::CodeCase cases[] = {
        {"var i, j, s; s = \"\"; for (i = 5; i > 0; i -= 2) s += string(i); show_debug_message(s);"
         "s = \"\"; for (i = 0; i <= 2; i += 0.5) s += string(i * 2); show_debug_message(s);"
         "s = \"\"; for (i = 3; i >= 3; i -= 1) s += string(i); show_debug_message(s);"
         "s = \"\"; for (i = 0; i != 3; i += 1) s += string(i); show_debug_message(s);"
         "s = \"\"; for (i = 0; i < 4; i += 1) { s += string(i * 2); if (i == 1) i = 2.5 } show_debug_message(s);"
         "j = 0; s = 0; for (i = 0; j < 3; j += 1) s += 2; show_debug_message(s); show_debug_message(i + j);"
         "for (i = 0; i < 10; i += 1) {} show_debug_message(i);",
         {},
         Lines{"531", "01234", "3", "012", "027", "6", "3", "10"}},
        // Empty bodies, which count the local apart: each step rounded as the general road
        // rounds it, and the last test made as it makes it.
        {"var i; for (i = 10; i > 0.2; i -= 0.7) {} show_debug_message(floor(i * 1000));"
         "for (i = 0; i <= 3; i += 0.25) {} show_debug_message(i); for (i = 0; i != 5; i += 1) {} show_debug_message(i);"
         "for (i = 7; i < 3; i += 1) {} show_debug_message(i); for (i = 0; i < 7; i += 2) {} show_debug_message(i);",
         {},
         Lines{"199", "3.25", "5", "7", "8"}},
        // One statement in a block: break, continue, a return from a called script, a body that
        // turns the local into a text and back, and one that leaves it a text.
        {"var i, n; for (i = 0; i < 10; i += 1) { if (i == 4) break } show_debug_message(i);"
         "n = 0; for (i = 0; i < 5; i += 1) { if (i == 2) continue else n += i } show_debug_message(n);"
         "show_debug_message(over(30)); show_debug_message(over(1000));"
         "for (i = 0; i < 6; i += 1) { i = string(i); i = real(i) + 1 } show_debug_message(i);"
         "for (i = 0; i < 3; i += 1) { if (i == 1) { i = \"t\"; break } } show_debug_message(i);",
         {{"over", "var i; for (i = 0; i < 20; i += 1) { if (i * i > argument0) return i } return -1;"}},
         Lines{"4", "8", "6", "-1", "6", "t"}},
        // A lone number assignment into a local, stored on its node found once by the loop: each
        // operator, into the loop's own local, over a text, and a value read from an element.
        {"var i, a, l; a = 0; for (i = 0; i < 5; i += 1) a += i * 2; show_debug_message(a);"
         "for (i = 0; i < 4; i += 1) { a = i * i - 1 } show_debug_message(a); a = 1; for (i = 0; i < 5; i += 1) a *= 2;"
         "show_debug_message(a); a = 100; for (i = 1; i < 4; i += 1) { a /= i } show_debug_message(a);"
         "a = 9; for (i = 0; i < 3; i += 1) a -= i; show_debug_message(a); a = 0; for (i = 0; i < 6; i += 1) a |= i;"
         "show_debug_message(a); for (i = 0; i < 20; i += 1) i = i * 2 + 1; show_debug_message(i);"
         "a = \"x\"; for (i = 0; i < 3; i += 1) a = i; show_debug_message(a);"
         "for (i = 0; i < 3; i += 1) l[i] = i + 1; a = 0; for (i = 0; i < 3; i += 1) a += l[i]; show_debug_message(a);",
         {},
         Lines{"20", "8", "32", "16.6667", "6", "7", "30", "2", "6"}},
        // mod worked out in place: whole, negative and fractional operands.
        {"var i, a; a = 0; for (i = 0; i < 10; i += 1) a += (i * 3 + 1) mod 7; show_debug_message(a);"
         "a = 0; for (i = 0; i < 4; i += 1) a += (i - 4.5) mod 2; show_debug_message(a);",
         {},
         Lines{"26", "-4"}},
    };
    game::ExpectCasesPrint(cases, [&](const std::string& code, const auto& scripts) { return Game(code, scripts); });
}

// Expressions nested two deep and more, which the tree executor works out in one go over
// their leaves: locals, argument registers, instance variables, globals and elements; right
// operands that are expressions; a long chain of one operator level; and leaves that are no
// numbers, where the general road gives the value.
TEST_F(TreeMemo, NestedNumbers) {
    std::string chain = "var a; a = 2; s = a * 3";
    for (int i = 0; i < 70; ++i) chain += " + a";
    chain += " - a * 5 mod 4; show_debug_message(s);";
    const game::CodeCase cases[] = {
        {"var i, a, b; a = 0; for (i = 0; i < 6; i += 1) a += (i * 3 + 1) mod 4 - (i - (a mod 3)) * 2;"
         " show_debug_message(a); b = 2; show_debug_message(-(a * b) + ~b & (b | 5)); show_debug_message(!(a < b) * 3 + 1);"
         " show_debug_message((a div 4) * 2 + (a / 8) * 2); show_debug_message(far(4, 3));"
         " px = 3; global.g = 4; with (obj_memo) show_debug_message(px * global.g + other.px * 2 - 1);"
         " l[0] = 5; l[1] = 6; g[1, 2] = 7; i = 1; show_debug_message(l[i] * 2 + l[0] * g[i, 2] - 1);",
         {{"far", "return argument0 * argument1 + (argument0 - 1) * (argument1 + 1);"}},
         Lines{"-13", "7", "1", "-9.25", "24", "17", "46"}},
        {chain, {}, Lines{"144"}},
        {"var i, a, b, s; s = \"\"; for (i = 0; i < 4; i += 1) { if (i == 2) { a = \"p\"; b = \"q\" } else { a = i; b = i * 2 }"
         " s += string(a + b + a) } show_debug_message(s); a = -7.5; show_debug_message((a * 1) mod 2 + (a + 0.25) mod -2);",
         {},
         Lines{"04pqp12", "-2.75"}},
    };
    game::ExpectCasesPrint(cases, [&](const std::string& code, const auto& scripts) { return Game(code, scripts); });
}

TEST_F(TreeMemo, ScriptCalls) {
    const game::CodeCase cases[] = {
        // Recursion to the deepest nesting allowed, twice (the count is given back), and a
        // script that runs out of its caller's registers.
        {"show_debug_message(down(127)); show_debug_message(down(127)); show_debug_message(fib(15));",
         {{"down", "if (argument0 <= 0) return 0; return down(argument0 - 1) + 1;"},
          {"fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);"}},
         Lines{"127", "127", "610"}},
        // A script that reassigns its arguments, writes a register above them and calls
        // another with texts: the caller's registers come back whole.
        {"show_debug_message(outer(5, \"a\"));",
         {{"outer", "var res; res = twice(argument0, argument1 + \"b\"); return res + \"|\" + string(argument0) + argument1"
                    " + \"|\" + string(argument5);"},
          {"twice", "argument0 = argument0 * 2; argument1 += \"x\"; argument5 = 9;"
                    "return string(argument0) + argument1 + string(argument5);"}},
         Lines{"10abx9|5a|0"}},
        // Registers a callee fills or writes above its caller's are empty again for the next
        // call, whether they were written by a setter or by a call of its own.
        {"show_debug_message(outer(1)); show_debug_message(peek()); show_debug_message(script_execute(outer, 2));",
         {{"outer", "var a; a = inner(1, \"two\", 3) + \"|\" + string(argument1) + \",\" + string(argument2) + \",\";"
                    "a += peek() + \"|\" + inner2(4); return a + \"|\" + peek() + string(argument0);"},
          {"inner", "argument[3] = 7; argument4 = \"x\"; return peek();"},
          {"inner2", "return inner(argument0, argument0);"},
          {"peek", "return string(argument0) + string(argument3) + string(argument4);"}},
         Lines{"000|0,0,000|000|0001", "000", "000|0,0,000|000|0002"}},
        // Scripts of one return: numbers and texts, nested calls' argument order, a call's value
        // stored into or combined with a local, self's variable and a global, registers read
        // beyond the arguments given, and the caller's registers after a call of its own.
        {"var v, w, i, s; v = sub2(sub2(10, 1), sub2(5, 3)); show_debug_message(v);"
         "w = cat2(\"a\", cat2(\"b\", \"c\")); show_debug_message(w); w = cat2(w, w); show_debug_message(w);"
         "v = 2; v += sub2(7, 4); show_debug_message(v);"
         "show_debug_message(pick(1, 8)); show_debug_message(pick(2, 8));"
         "s = 0; for (i = 0; i < 5; i += 1) s = sub2(s, i); show_debug_message(s); show_debug_message(keep3(4, \"b\", 6));"
         "x = sub2(9, 4); show_debug_message(x); global.g = cat2(\"p\", \"q\"); global.g = cat2(global.g, global.g);"
         "show_debug_message(global.g); y = 1; y -= sub2(5, 1); show_debug_message(y);",
         {{"sub2", "return argument0 - argument1;"},
          {"cat2", "return argument0 + argument1;"},
          {"pick", "return argument[argument0];"},
          {"keep3", "var v; v = sub2(argument2, 1); return string(argument0) + argument1 + string(argument2) + string(v)"
                    " + string(pick(1));"}},
         Lines{"7", "abc", "abcabc", "5", "8", "0", "-10", "4b650", "5", "pqpq", "-3"}},
        // Arguments compared and combined with each other and with constants: numbers, then
        // texts through the same nodes.
        {"show_debug_message(mix(3, 4, 5)); show_debug_message(mix(\"a\", \"b\", 1.5)); show_debug_message(mix(2, 1, 0));",
         {{"mix", "return string(argument0 < argument1) + string(argument0 + argument1) + string(argument2 * 2);"}},
         Lines{"1710", "1ab3", "030"}},
        // Arguments that are all numbers are worked out as reals before any goes to the
        // registers, those of other kinds as values: registers read in swapped order and
        // through a binary, a call among the arguments, a text after numbers, and a script
        // whose only statement is an if that runs no branch.
        {"show_debug_message(flip(3, 4)); show_debug_message(pair(pair(1, 2), 3)); show_debug_message(both(1, \"a\", 2));"
         "show_debug_message(both(argument0 + 1, 7 - 2, \"z\")); show_debug_message(cond(2)); show_debug_message(cond(9));",
         {{"pair", "return argument0 * 10 + argument1;"},
          {"flip", "return pair(argument1, argument0 + 0);"},
          {"both", "return string(argument0) + string(argument1) + string(argument2);"},
          {"cond", "if (argument0 > 5) return 1;"}},
         Lines{"43", "123", "1a2", "15z", "0", "1"}},
        // exit and return inside loops inside calls end only the called script.
        {"global.n = 0; show_debug_message(find(7)); stop(); show_debug_message(global.n);"
         "var i, s; s = 0; for (i = 0; i < 4; i += 1) s += find(i); show_debug_message(s);",
         {{"find", "var i; for (i = 0; i < 100; i += 1) { while (true) { if (i == argument0) return i * 10; break } }"
                   " return -1;"},
          {"stop", "repeat (10) { global.n += 1; do { if (global.n == 3) exit; } until (true) }"}},
         Lines{"70", "3", "60"}},
        // argument_count: the callee's count while it runs (none given included), the caller's
        // again after a call returns, through nested calls and script_execute, 0 in the event;
        // an event run from inside a script reads that script's count on both executors.
        {"show_debug_message(argument_count); show_debug_message(cnt()); show_debug_message(cnt(1, \"a\"));"
         "show_debug_message(outer(1, 2, 3)); show_debug_message(script_execute(cnt, 4, 5, 6, 7));"
         "if (instance_number(obj_memo) == 1) spawn(8, 9); else show_debug_message(\"ev\" + string(argument_count));"
         "show_debug_message(argument_count);",
         {{"cnt", "return argument_count;"},
          {"outer", "var a; a = string(argument_count); a += string(cnt(argument0)); a += string(argument_count);"
                    "a += string(script_execute(cnt)); a += string(cnt(cnt(1, 2), 3, 4, 5)); return a + string(argument_count);"},
          {"spawn", "instance_create(0, 0, obj_memo); show_debug_message(\"sp\" + string(argument_count));"}},
         Lines{"0", "0", "2", "313043", "4", "2", "0", "2", "313043", "4", "ev2", "2", "sp2", "0"}},
        // with inside a called script: self and other change inside it and come back after.
        {"var t; t = sum_x(); show_debug_message(t); show_debug_message(x); show_debug_message(who());",
         {{"sum_x", "var s; s = 0; with (obj_memo) { s += x + 1; other.y = 3 } return s + y;"},
          {"who", "with (obj_memo) return object_get_name(object_index); return \"none\";"}},
         Lines{"4", "0", "obj_memo"}},
    };
    game::ExpectCasesPrint(cases, [&](const std::string& code, const auto& scripts) { return Game(code, scripts); });
}

// String built-ins that keep to their arguments read locals, argument registers and text
// constants where they lie; what they measure of a text stays right as the text grows.
TEST_F(TreeMemo, StringBuiltinsReadTheirArgumentsInPlace) {
    const game::CodeCase cases[] = {
        {"var s, n; s = \"abcabc\"; show_debug_message(string_pos(\"ca\", s)); show_debug_message(string_length(s));"
         "s += \"\u00e4\u00f6\"; show_debug_message(string_length(s)); show_debug_message(string_pos(\"\u00f6\", s));"
         "show_debug_message(string_upper(string_copy(s, 1, 6))); show_debug_message(lens(\"a\", s));"
         "show_debug_message(string_count(\"b\", s)); show_debug_message(string_replace_all(s, \"bc\", \"X\"));"
         "n = 42; show_debug_message(string(n) + string_repeat(\"-\", 2)); show_debug_message(string_length(\"\"));",
         {{"lens", "return string_length(argument1) * 10 + string_length(argument0);"}},
         Lines{"3", "6", "8", "8", "ABCABC", "81", "2", "aXaX\u00e4\u00f6", "42--", "0"}},
    };
    game::ExpectCasesPrint(cases, [&](const std::string& code, const auto& scripts) { return Game(code, scripts); });
}

// An error inside a called script ends the calls above it, each naming its script, and is
// reported with the line of the failing code.
TEST_F(TreeMemo, ErrorInsideACalledScript) {
    game::Game g;
    g.Script("bad", "var a;\na = 1;\na = a + \"x\";\nreturn a;");
    g.Script("mid", "global.before = 1; bad(); global.after = 1;");
    g.Options().showErrors = false;
    g.Room("r", {{0, 0, g.Object("obj_memo", {Ev(0, 0, "global.after = 0; mid(); show_debug_message(\"unreached\")"),
                                              Ev(3, 0, "show_debug_message(global.after); game_end()")}), ""}});
    const std::string file = g.Write(dir.path);
    game::Played tree = game::Play(file, {"-oldexec"});
    EXPECT_TRUE(tree.ended);
    EXPECT_EQ(tree.out, (Lines{"ERROR!!! :: ERROR in", "action number 1", "of Create Event", "for object obj_memo:", "", "",
                               "In script mid:", "In script bad:", "Error in code at line 3:", "   a = a + \"x\";", "",
                               "at position 5: Wrong type of arguments to +.", "0"}));
    // The VM stops the game at the same place, naming the same chain of calls
    // (the VM ends the player after its error: here the run goes on to its end).
    game::Played vm = game::Play(file, {}, nullptr, 200, [] { VM_Hooks().terminate = [](int) {}; });
    VM_Hooks().terminate = nullptr;
    EXPECT_NE(vm.trace.find("at Script.bad"), std::string::npos) << vm.trace;
    EXPECT_NE(vm.trace.find("called from - Script.mid"), std::string::npos) << vm.trace;
    EXPECT_NE(vm.trace.find("after = 0"), std::string::npos) << vm.trace;
}

}  // namespace
