// The VM's shortcuts for the common instruction runs (texts grown in place, arguments read
// from their registers, numbers kept in variable nodes) in packed games on both executors:
// whatever road an instruction takes, the game sees the same values, errors, traces and
// breakpoint stops.
#include <algorithm>
#include <string>

#include "Files/Code/VM.h"
#include "tests/Game/GameSupport.h"

using game::Ev;
using Lines = std::vector<std::string>;

namespace {

class VMShortcuts : public ::testing::Test {
protected:
    game::TempDir dir;

    // One create event of one instance, then the end of the game.
    std::string OneEvent(const std::string& code, const std::vector<std::pair<std::string, std::string>>& scripts = {}) {
        game::Game g;
        for (const auto& [name, source] : scripts) g.Script(name, source);
        g.Room("r", {{0, 0, g.Object("o", {Ev(0, 0, code), Ev(3, 0, "game_end()")}), ""}});
        return g.Write(dir.path);
    }

    // Plays a game on the VM alone, with the fatal-error hook counting instead of ending it.
    game::Played PlayCountingStops(const std::string& file, int* stops) {
        static int count = 0;
        count = 0;
        game::Played p = game::Play(file, {}, nullptr, 200, [] { VM_Hooks().terminate = [](int) { ++count; }; });
        VM_Hooks().terminate = nullptr;
        *stops = count;
        return p;
    }
};

// Each case runs the same on the VM, through its shortcuts, and on the tree executor, and
// prints what the plain instructions print.
TEST_F(VMShortcuts, ShortcutsGiveThePlainResults) {
    const game::CodeCase cases[] = {
        // Texts appended to piece by piece keep exactly what the plain add would give, also when
        // the variable is given a shorter text in between (which reuses its block), appended to
        // itself, copied away first, or is a local.
        {"s = \"\"; for (i = 0; i < 300; i += 1) s += \"ab\"; show_debug_message(string_length(s));"
         "t = \"xy\"; for (i = 0; i < 5; i += 1) s += t; show_debug_message(string_length(s));"
         "s = \"abcdef\"; s += \"!\"; s = \"ab\"; s += \"c\"; show_debug_message(s);"
         "s = \"abcdefgh\"; s += t; s = string_copy(s, 1, 2); s += \"z\"; show_debug_message(s);"
         "u = s; s += s; show_debug_message(s); show_debug_message(u);"
         "var l; l = \"L\"; l += \"m\"; l += l; l += \"\"; show_debug_message(l);"
         "w = \"p\"; w += t; t = \"q\"; w += t; show_debug_message(w);"
         "n = 1; m = 2; n += m; show_debug_message(n);",
         {},
         Lines{"600", "610", "abc", "abz", "abzabz", "abz", "LmLm", "pxyq", "3"}},
        // Operators on two plain variables give what the plain instructions give: numbers of any
        // kind of operator, texts (which take the longer road), a comparison branched on.
        {"var a, b; a = 7; b = 2; show_debug_message(a - b); show_debug_message(a / b); show_debug_message(a mod b);"
         "show_debug_message(a div b); show_debug_message(a * b); show_debug_message(a < b); show_debug_message(a == a);"
         "if (b < a) show_debug_message(\"less\"); t = \"x\"; u = \"y\"; show_debug_message(t + u);"
         "a = -0.5; show_debug_message(a * b);",
         {},
         Lines{"5", "3.5", "1", "3", "14", "0", "1", "less", "xy", "-1"}},
        // Writes to a name without an instance go where the plain pop sends them: a declared global,
        // a built-in through its setter (also when stepped by a constant), an instance variable.
        {"globalvar gv; gv = 1; gv += 2; show_debug_message(global.gv); x = 5; x += 1.5; show_debug_message(x);"
         "with (self) { y = 3; q = y + 1; } show_debug_message(y); show_debug_message(q);"
         "x += 2; x -= 10; show_debug_message(x); direction = 0; speed = 1; speed += 2; show_debug_message(hspeed);"
         "with (self) y += 4; show_debug_message(y); image_index -= 70000; show_debug_message(image_index);",
         {},
         Lines{"3", "6.5", "3", "4", "-1.5", "3", "7", "-70000"}},
        // argument0..15 read in a script give the call's values, texts included, a register written
        // inside the script, zero past the arguments given, and the caller's own again after a
        // call.
        {"show_debug_message(args(1, 2, \"t\")); show_debug_message(args(5)); outer(1, \"two\", 3);",
         {{"args",
           "show_debug_message(argument0 + argument1); show_debug_message(argument2);"
           "argument0 = 10; show_debug_message(argument0); return argument1 * 2 + argument0;"},
          {"inner", "show_debug_message(argument0); show_debug_message(argument1);"},
          {"outer", "inner(7); show_debug_message(argument0); show_debug_message(argument1); show_debug_message(argument2)"}},
         Lines{"3", "t", "10", "14", "5", "0", "10", "10", "7", "0", "1", "two", "3"}},
        // An argument under a constant or another argument and an operator, worked out in one
        // step: every kind of operator, a comparison, a register holding text (the plain road).
        {"show_debug_message(ops(5)); show_debug_message(ops(-7.5)); show_debug_message(cat(\"t\"));"
         "show_debug_message(two(3, 4)); show_debug_message(two(-2.5, 0.5));",
         {{"ops", "return string(argument0 - 1) + \" \" + string(argument0 * 2) + \" \" + string(argument0 mod 3) + \" \""
                  " + string(argument0 div 2) + \" \" + string(argument0 > 4) + \" \" + string(argument0 / 4) + \" \" + string(argument0 + 1);"},
          {"cat", "return argument0 + \"!\";"},
          {"two", "return string(argument0 - argument1) + \" \" + string(argument0 / argument1) + \" \""
                  " + string(argument1 mod argument0) + \" \" + string(argument0 < argument1) + \" \" + string(argument1 * argument0);"}},
         Lines{"4 10 2 2 1 1.25 6", "-8.50 -15 -1.50 -3 0 -1.88 -6.50", "t!", "-1 0.75 1 1 12", "-3 -5 0.50 1 -1.25"}},
        // Array elements read and written through their shortcuts (a[i] and a[i, j] with plain
        // variables as indices) hold what the plain instructions would give: an index worked out in
        // place or not, texts and numbers over each other, missing elements.
        {"var i, j, s; for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) g[i, j] = i * 10 + j;"
         "s = 0; for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) s += g[i, j]; show_debug_message(s);"
         "i = 1; j = 2; g[i, j] = \"t\"; show_debug_message(g[i, j]); g[i, j] = 5; show_debug_message(g[i, j] + 1);"
         "i = 1; j = 1; g[i, j] = 7; j = 2; show_debug_message(g[i, j - 1]); show_debug_message(g[i, j]);"
         "i = 2; a[i] = 3; show_debug_message(a[2]); a[i] += 1; show_debug_message(a[i]);"
         "i = 5; a[i] = \"u\"; a[i] += \"v\"; show_debug_message(a[i]); show_debug_message(a[4]);",
         {},
         Lines{"138", "t", "6", "7", "5", "3", "4", "uv", "0"}},
        // Stores of arithmetic on locals and constants, which run as one step: every operator in
        // the order written, integer, real and negative operands, the stored local read too, a
        // stored local that held text, and operands that are not numbers (the plain road).
        {"var a, b, c, t; a = 7; b = 2; c = a * b + 3; show_debug_message(c); c = (a - b) / b; show_debug_message(c);"
         "c = a mod b + a div b * 10; show_debug_message(c); c = a * 0.5 - 1; show_debug_message(c);"
         "c += a * a - b; show_debug_message(c); c = -7; c = c mod 3 + c div 2; show_debug_message(c);"
         "c = 7.5; c = c mod 2 - 1 / 4; show_debug_message(c); t = \"x\"; t = a + b * 3; show_debug_message(t);"
         "b = \"s\"; c = a * 2; show_debug_message(c); b = 4; c = a / b + a div b; show_debug_message(c);",
         {},
         Lines{"17", "2.5", "31", "2.5", "49.5", "-4", "1.25", "13", "14", "2.75"}},
        // A result handed straight to the operator after it, on either side of it: every kind of
        // operator (divisors checked or constant), an earlier result read back further on, an
        // element's index and the value stored into an element, a variable read and written,
        // and a loop body.
        {"var a, b, c, i, v; a = 7; b = 2; c = 3; v = a - b * c; show_debug_message(v); v = a * b - c; show_debug_message(v);"
         "v = c + a * b; show_debug_message(v); v = a / (b + c); show_debug_message(v); v = (a + b) / c; show_debug_message(v);"
         "v = (a + b) / 4; show_debug_message(v); v = a div (b + c); show_debug_message(v); v = (a + c) div b; show_debug_message(v);"
         "v = (a + c) div 4; show_debug_message(v); v = (a * c) mod 4; show_debug_message(v); v = a mod (b + c); show_debug_message(v);"
         "v = (a * c) mod b; show_debug_message(v); v = 10 - (a - b) * (c - 1); show_debug_message(v);"
         "v = (a + b) * (c + 1); show_debug_message(v); v = a - (b - (c - 1)); show_debug_message(v);"
         "for (i = 0; i < 4; i += 1) q[i + 1] = i * c; v = q[i - 1] * 2; show_debug_message(v);"
         "for (i = 0; i < 4; i += 1) g2[i, c] = a * i; v = g2[i - 2, c] + 1; show_debug_message(v);"
         "hp = 4; v = hp * a; show_debug_message(v); tot = a * b; show_debug_message(tot);"
         "v = 0; for (i = 0; i < 5; i += 1) v += i * i - 1; show_debug_message(v);",
         {},
         Lines{"1", "11", "17", "1.4", "3", "2.25", "1", "5", "2", "1", "2", "1", "0", "36", "7", "12", "15", "28", "14",
               "25"}},
        // Loops whose step goes straight on to their test: up, down, by fractions, a limit met
        // exactly, a body that moves the variable, a variable the body turns into text, and
        // one-statement and empty bodies that turn inside their statement while they can.
        {"var i, n; n = 0; for (i = 0; i < 10; i += 1) n += i; show_debug_message(n); show_debug_message(i);"
         "for (i = 10; i > 0; i -= 3) n += 1; show_debug_message(i); for (i = 0; i <= 1; i += 0.25) n += 1;"
         "show_debug_message(n); i = 0; while (i != 12) { i += 3; } show_debug_message(i);"
         "for (i = 0; i < 100; i += 1) { if (i == 3) i = 90; n += 1; } show_debug_message(n);"
         "n = \"\"; for (i = 0; i < 3; i += 1) { n += \"a\"; if (i == 1) { i = \"t\"; break; } } show_debug_message(n + i);"
         "for (i = 0; i < 10; i += 1) i = i * 2; show_debug_message(i);"
         "a[0] = 1; a[1] = \"x\"; a[2] = 3; for (i = 0; i < 3; i += 1) n = a[i]; show_debug_message(n);"
         "for (i = 0; i < 2; i += 1) n = a[i]; show_debug_message(n);"
         "for (i = 0; i < 7; i += 2) {} show_debug_message(i); for (i = 0; i != 7; i += 3.5) {} show_debug_message(i);"
         "for (i = 5; i >= 0; i -= 1) {} show_debug_message(i);",
         {},
         Lines{"45", "10", "-2", "54", "12", "67", "aat", "15", "3", "x", "8", "7", "-1"}},
        // The same statements over array elements, read and written: indices worked out, a row
        // grown far, elements of globals by rows and columns, a text element replaced by a number,
        // elements skipped over by a write further on, which read as 0, an array filled by a loop
        // and replaced by a number between the fills.
        {"var i, j, s; for (i = 0; i < 5; i += 1) a[i] = i * 2 + 1; s = 0; for (i = 0; i < 5; i += 1) s += a[i] * a[i];"
         "show_debug_message(s); for (i = 0; i < 3; i += 1) a[i + 5] = a[i] + a[i + 1]; show_debug_message(a[7]);"
         "i = 2; a[i] = \"t\"; show_debug_message(a[i]); a[i] = i * 3; show_debug_message(a[i] + 1);"
         "i = 300; b[i] = 1.5; s = b[i] * 2; show_debug_message(s); show_debug_message(b[299]);"
         "for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) global.gg[i, j] = i * 10 + j; s = 0;"
         "for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) s += global.gg[i, j] * 2; show_debug_message(s);"
         "i = 1; j = 2; global.gg[i, j] = global.gg[j, i] - 100; show_debug_message(global.gg[1, 2]);"
         "for (i = 1; i < 20; i += 1) c[i] = i; c[25] = 7; c[90] = 5; show_debug_message(c[22] + c[60] + c[19] + c[25]);"
         "e[3, 2] = 4; e[3, 5] = 1; show_debug_message(e[3, 0] + e[3, 4] + e[3, 2]);"
         "for (k = 0; k < 3; k += 1) { for (i = 0; i < 4; i += 1) f[i] = i + k; s = f[3]; f = k; }"
         "show_debug_message(s); show_debug_message(f);",
         {},
         Lines{"165", "12", "t", "7", "3", "0", "198", "-79", "26", "4", "5", "2"}},
        // And over plain variables of the instance and globals: read, written, a loop body
        // writing one, a variable that held text, one that does not exist yet, a declared global.
        {"hp = 10; dmg = 3; hp = hp - dmg * 2; show_debug_message(hp); global.score = 5;"
         "global.score = global.score * 2 + hp; show_debug_message(global.score); var i; tot = 0;"
         "for (i = 0; i < 4; i += 1) tot += i * hp; show_debug_message(tot); name = \"t\"; name = hp + 1;"
         "show_debug_message(name); with (self) q2 = hp * 2; show_debug_message(q2);"
         "globalvar gs; gs = 2; gs = gs * hp - 1; show_debug_message(global.gs); hp = \"x\"; show_debug_message(hp);",
         {},
         Lines{"4", "14", "24", "5", "8", "7", "x"}},
    };
    game::ExpectCasesPrint(cases, [&](const std::string& code, const auto& scripts) { return OneEvent(code, scripts); });
}

// A local keeps its meaning inside `with` (the instance visited does not change the locals),
// while the same name without `var` in another event is the instance's own variable.
TEST_F(VMShortcuts, LocalsKeepTheirMeaningAcrossWith) {
    game::Game g;
    const int32_t other = g.Object("b", {Ev(0, 0, "n = 100; k = 0")});
    g.Room("r", {{0, 0, other, ""}, {0, 0, other, ""},
                 {0, 0,
                  g.Object("a", {Ev(0, 0, "n = 1"),
                                 Ev(3, 0,
                                    "var n; n = 5; with (b) { n += 1; k = n; } show_debug_message(n);"
                                    "with (b) show_debug_message(k); with (b) show_debug_message(n);"
                                    "with (b) show_debug_message(self.n); show_debug_message(self.n); game_end()")}),
                  ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"7", "6", "7", "7", "7", "100", "100", "1"})) << p.trace;
}

// The variables read in a loop are found again when the list that holds them grows past its
// buckets, and when an instance visited by `with` is destroyed on the way.
TEST_F(VMShortcuts, VariablesFoundAgainWhenListsChange) {
    std::string grow = "total = 0; for (i = 0; i < 3; i += 1) { total += i;";
    for (int v = 0; v < 150; ++v) grow += " v" + std::to_string(v) + " = i + " + std::to_string(v) + ";";
    grow += " total += v149; } show_debug_message(total); show_debug_message(v77);";
    game::Game g;
    const int32_t b = g.Object("b", {Ev(0, 0, "cnt = 0")});
    g.Room("r", {{0, 0, b, ""}, {0, 0, b, ""}, {0, 0, b, ""},
                 {0, 0,
                  g.Object("a", {Ev(0, 0,
                                    grow +
                                        "seen = 0; for (k = 0; k < 3; k += 1) with (b) { cnt += 1; other.seen += 1;"
                                        " if (cnt == 2) instance_destroy(); }"
                                        "show_debug_message(seen); show_debug_message(instance_number(b));"),
                                 Ev(3, 0, "with (b) show_debug_message(cnt); game_end()")}),
                  ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"453", "79", "6", "0"})) << p.trace;
}

// A `with` whose body is one built-in stepped by a constant visits every instance once, nested
// or not; with breakpoints it stops at every instruction of every visit.
TEST_F(VMShortcuts, WithWalkOfOneSteppedBuiltin) {
    game::Game g;
    const int32_t b = g.Object("b", {});
    const int32_t c = g.Object("c", {});
    const std::string walk =
        "with (b) x += 5; with (b) x -= 2; s = 0; with (b) other.s += x; show_debug_message(s);"
        "with (b) with (c) y += 1; t = 0; with (c) other.t += y; show_debug_message(t);"
        "with (noone) x += 1; with (c) direction += 90; show_debug_message(c.direction);";
    const int32_t a = g.Object("a", {Ev(0, 0, walk), Ev(3, 0, "game_end()")});
    g.Room("r", {{0, 0, b, ""}, {10, 0, b, ""}, {20, 0, b, ""}, {30, 0, b, ""}, {0, 0, c, ""}, {0, 0, c, ""},
                 {0, 0, a, ""}});
    const std::string file = g.Write(dir.path);
    game::Played p = game::PlayBoth(file);
    EXPECT_TRUE(p.ended);
    // 4 walks of c inside the walk of b, each stepping both c.
    EXPECT_EQ(p.out, (Lines{"72", "8", "90"})) << p.trace;

    static int stops = 0;
    stops = 0;
    game::Game h;
    const int32_t hb = h.Object("b", {});
    h.Room("r", {{0, 0, hb, ""}, {10, 0, hb, ""}, {20, 0, hb, ""},
                 {0, 0, h.Object("a", {Ev(0, 0, "with (b) x += 1;"), Ev(3, 0, "game_end()")}), ""}});
    game::Played stopped = game::Play(h.Write(dir.path), {}, nullptr, 200, [] {
        VM_ClearBreakpoints();
        VM_AddBreakpoint("Object.a.Create.0", 0);
        VM_Hooks().breakHook = [](const char*, int32_t) { ++stops; };
    });
    VM_Hooks().breakHook = nullptr;
    VM_ClearBreakpoints();
    EXPECT_TRUE(stopped.ended);
    // push of the target, pushenv, 3 visits of the body's 5 (push.v, push.e, add, pop,
    // popenv), and the popenv that ends the walk is the last of the third visit.
    EXPECT_EQ(stops, 2 + 3 * 5);
}

// A local's node kept at the instruction that uses it belongs to one run of its code: the
// next run (another instance's event, the next call, a call deeper or back from one) finds
// its own locals, even when their nodes are the recycled nodes of the last run's in another
// order. Steps and tests of a local against a constant keep their constant and targets.
TEST_F(VMShortcuts, LocalsBelongToTheirOwnRun) {
    game::Game g;
    g.Script("rec", "var t, i; t = argument0 * 10; if (argument0 > 0) { t += rec(argument0 - 1); }"
                    "for (i = 0; i < 2; i += 1) t += 1; return t;");
    g.Script("bump", "var u; u = argument0; u += 5; if (u < 7) return u; return -u;");
    const int32_t o = g.Object(
        "o", {Ev(0, 0,
                 "var a, b; if (x == 0) { a = 1; b = 2; } else { b = 7; a = 3; } a += 10; b -= 1;"
                 "show_debug_message(string(a) + \" \" + string(b));")});
    g.Room("r", {{0, 0, o, ""},
                 {16, 0, o, ""},
                 {0, 0,
                  g.Object("m", {Ev(0, 0,
                                    "show_debug_message(rec(3)); var s, i, k, n; s = 0;"
                                    "for (i = 0; i < 4; i += 1) s += bump(i); show_debug_message(s);"
                                    "n = 0; for (k = 10; k > 0; k -= 3) n += 1; show_debug_message(n); show_debug_message(k);"
                                    "k = 2; k -= -3; show_debug_message(k); k += 40000; show_debug_message(k);"
                                    "k = 0.5; if (k == 0) show_debug_message(\"eq\"); if (k != 0) show_debug_message(\"ne\");"
                                    "if (k >= 0) show_debug_message(\"ge\"); if !(k <= -1) show_debug_message(\"not le\");"
                                    "k = \"text\"; k += \"s\"; show_debug_message(k);"),
                                 Ev(3, 0, "game_end()")}),
                  ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"68", "-4", "4", "-2", "5", "40005", "ne", "ge", "not le", "texts", "13 6", "11 1"}))
        << p.trace;
}

// A run's stack slots keep the tags the last run left there (texts, values, call and `with`
// frames): the next runs over the same slots, shallower or deeper, through events, script
// calls and execute_string, read only what they pushed themselves.
TEST_F(VMShortcuts, RunsReadOnlyWhatTheyPushed) {
    game::Game g;
    g.Script("deep", "var t; t = argument1 + \"|\"; if (argument0 > 0) { with (all) t += string(deep(argument0 - 1, \"x\")); }"
                     "return string_length(t) + argument0;");
    const int32_t o = g.Object("o", {Ev(0, 0, "n = 0")});
    g.Room("r", {{0, 0, o, ""},
                 {0, 0,
                  g.Object("m", {Ev(0, 0,
                                    "show_debug_message(deep(4, \"start\")); s = \"ab\" + \"cd\";"
                                    "show_debug_message(execute_string(\"return string(argument0) + argument1;\", 5, \"q\"));"),
                                 Ev(3, 0, "show_debug_message(1 + 2 * 3); show_debug_message(s + \"e\");"
                                          "show_debug_message(deep(1, \"\")); show_debug_message(7 - 1); game_end()")}),
                  ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"12", "5q", "7", "abcde", "4", "6"})) << p.trace;
}

// A built-in stepped by a constant in one go still refuses a write it cannot take, with the
// plain write's message, and the run stops there.
TEST_F(VMShortcuts, SteppedBuiltinThatCannotBeSetStops) {
    const std::string file = OneEvent("show_debug_message(\"before\"); instance_count += 1; show_debug_message(\"after\")");
    int terminations = 0;
    game::Played p = PlayCountingStops(file, &terminations);
    EXPECT_EQ(terminations, 1);
    EXPECT_NE(p.trace.find("Variable set problem instance_count"), std::string::npos) << p.trace;
    ASSERT_FALSE(p.out.empty());
    EXPECT_EQ(p.out[0], "before");
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "after"), 0);
}

// Recursion deep enough to fill the VM's stack stops at the same depth with the same
// message, whatever shortcuts the calls and argument reads take, and whether the script has
// locals or not (a frame takes the same room either way).
TEST_F(VMShortcuts, DeepRecursionStopsAtTheStackLimit) {
    for (const char* counted : {"global.depth += 1; show_debug_message(global.depth);",
                                "var t; global.depth += 1; t = global.depth; show_debug_message(t);"}) {
        SCOPED_TRACE(counted);
        const std::string file = OneEvent(
            "global.depth = 0; show_debug_message(deep(100000)); show_debug_message(\"not reached\")",
            {{"deep", std::string(counted) + "if (argument0 <= 0) return 0; return deep(argument0 - 1) + 1;"}});
        int terminations = 0;
        game::Played p = PlayCountingStops(file, &terminations);
        EXPECT_EQ(terminations, 1);
        ASSERT_FALSE(p.out.empty());
        EXPECT_NE(p.trace.find("Stack overflow..."), std::string::npos) << p.trace;
        EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "not reached"), 0);
        std::string deepest;
        for (const std::string& line : p.out)
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) deepest = line;
        EXPECT_EQ(deepest, "280") << p.trace;
    }
}

// -trace names every script and built-in called from code that takes the shortcuts, and a
// breakpoint stops once per instruction, as the plain instructions would, also in loops and
// statements that otherwise run as one step.
TEST_F(VMShortcuts, TraceLinesAndBreakpoints) {
    const std::string file = OneEvent(
        "s = \"\"; var i;\nfor (i = 0; i < 3; i += 1) {\ns += \"ab\"; s += twice(i);\n}\nshow_debug_message(s)",
        {{"twice", "return string(argument0 * 2);"}});
    game::Played traced = game::Play(file, {"-trace"});
    EXPECT_NE(std::find(traced.out.begin(), traced.out.end(), "ab0ab2ab4"), traced.out.end()) << traced.trace;
    size_t calls = 0;
    for (size_t at = traced.trace.find("script call = "); at != std::string::npos;
         at = traced.trace.find("script call = ", at + 1))
        ++calls;
    EXPECT_EQ(calls, 3u) << traced.trace;
    EXPECT_NE(traced.trace.find("func call = string\n"), std::string::npos) << traced.trace;
    EXPECT_NE(traced.trace.find("func call = show_debug_message\n"), std::string::npos) << traced.trace;

    static std::vector<std::pair<std::string, int32_t>> hits;
    hits.clear();
    game::Played stopped = game::Play(file, {}, nullptr, 200, [] {
        VM_ClearBreakpoints();
        VM_AddBreakpoint("Object.o.Create.0", 0);  // code without line pairs: every instruction
        VM_Hooks().breakHook = [](const char* name, int32_t line) { hits.emplace_back(name, line); };
    });
    VM_Hooks().breakHook = nullptr;
    VM_ClearBreakpoints();
    EXPECT_NE(std::find(stopped.out.begin(), stopped.out.end(), "ab0ab2ab4"), stopped.out.end()) << stopped.trace;
    // Each instruction the event runs, the shortcut sequences taken apart: 3 turns of the loop.
    EXPECT_EQ(hits.size(), 65u);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), std::make_pair(std::string("Object.o.Create.0"), -1)), 65);

    // The same for a loop whose body is an arithmetic statement, which otherwise turns inside
    // the statement: 4 for the two stores before it, 4 tests of 4 instructions, 3 bodies of 6
    // and 3 steps of 5 (the branch back included), 3 for the message.
    const std::string loop = OneEvent("var i, s; s = 0;\nfor (i = 0; i < 3; i += 1) s += i * 2;\nshow_debug_message(s)");
    hits.clear();
    stopped = game::Play(loop, {}, nullptr, 200, [] {
        VM_ClearBreakpoints();
        VM_AddBreakpoint("Object.o.Create.0", 0);
        VM_Hooks().breakHook = [](const char* name, int32_t line) { hits.emplace_back(name, line); };
    });
    VM_Hooks().breakHook = nullptr;
    VM_ClearBreakpoints();
    EXPECT_NE(std::find(stopped.out.begin(), stopped.out.end(), "6"), stopped.out.end()) << stopped.trace;
    EXPECT_EQ(hits.size(), 56u);
}

}  // namespace
