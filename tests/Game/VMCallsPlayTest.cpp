// Script calls in packed games on both executors: whatever road a call takes in the VM (its own
// call and return handlers, a frame without a locals list for code that has no locals), the
// game sees the same arguments, results, locals, instances, errors and stack limit.
#include <algorithm>
#include <string>

#include "Files/Code/VM.h"
#include "tests/Game/GameSupport.h"

using game::Ev;
using Lines = std::vector<std::string>;
using Scripts = std::vector<std::pair<std::string, std::string>>;

namespace {

class VMCalls : public ::testing::Test {
protected:
    game::TempDir dir;

    // Two instances of "b" (n = 10 and 20), then one "a" running code in its first step.
    // The game played on the VM with every call made itself (a breakpoint set where nothing
    // stops turns the shortcuts off) and as it runs normally: the lines and stops of each.
    struct Run {
        game::Played played;
        int stops;
    };
    std::pair<Run, Run> PlayPlainAndNormal(const std::string& file) {
        static int terminations = 0;
        static bool breakpoint = false;
        auto play = [&](bool set) {
            terminations = 0;
            breakpoint = set;
            game::Played p = game::Play(file, {}, nullptr, 200, [] {
                VM_Hooks().terminate = [](int) { ++terminations; };
                VM_ClearBreakpoints();
                if (breakpoint) VM_AddBreakpoint("Script.nowhere", 1);
            });
            VM_Hooks().terminate = nullptr;
            VM_ClearBreakpoints();
            return Run{p, terminations};
        };
        Run plain = play(true);
        return {plain, play(false)};
    }

    std::string Game(const std::string& code, const Scripts& scripts) {
        game::Game g;
        for (const auto& [name, source] : scripts) g.Script(name, source);
        const int32_t b = g.Object("b", {Ev(0, 0, "n = 10 + x")});
        g.Room("r", {{0, 0, b, ""}, {10, 0, b, ""},
                     {0, 0, g.Object("a", {Ev(3, 0, "n = 1; " + code + "; game_end()")}), ""}});
        return g.Write(dir.path);
    }
};

TEST_F(VMCalls, CallsKeepArgumentsLocalsAndInstances) {
    const game::CodeCase cases[] = {
        // A script that writes its argument0 and then calls another: the callee sees its own
        // arguments, the caller its written value after the call, and registers past the count
        // read zero at every depth (three, one and no arguments in turn).
        {"show_debug_message(w3(1, 2, 3)); show_debug_message(argument0);",
         {{"w3", "argument0 = 100; var res; res = w1(argument2); show_debug_message(argument0);"
                 "show_debug_message(argument1); return res + argument0;"},
          {"w1", "show_debug_message(argument1); show_debug_message(w0()); return argument0 * 2 + argument1;"},
          {"w0", "return argument1 * 1000 + argument0;"}},
         Lines{"0", "0", "100", "2", "106", "0"}},
        // A call whose arguments and the caller's own registers do not fit side by side in the
        // frame (ten and eight) takes the general road and gives the caller its registers back.
        {"show_debug_message(ten(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));",
         {{"ten", "return eight(argument9, argument8, argument7, argument6, argument5, argument4, argument3, argument2)"
                  " + argument0 * 1000 + argument9 * 10000;"},
          {"eight", "return argument0 * 10 + argument7;"}},
         Lines{"101103"}},
        // Texts passed in, written over and given back: each text is owned once.
        {"var s; s = \"ab\"; show_debug_message(wrap(s + \"c\", 2)); show_debug_message(s);"
         "show_debug_message(wrap(wrap(\"x\", 1), 0));",
         {{"wrap", "var t; t = \"[\" + argument0 + \"]\"; argument0 = \"gone\";"
                   "if (argument1 > 0) return wrap(t, argument1 - 1); return t;"}},
         Lines{"[[[abc]]]", "ab", "[[[x]]]"}},
        // Scripts without locals and with them, called from each other: each caller's locals
        // are its own again after the call, also from a loop.
        {"var k, s; s = 0; for (k = 0; k < 3; k += 1) s += plain(k); show_debug_message(s); show_debug_message(k);",
         {{"plain", "return own(argument0) + 1;"},
          {"own", "var k, v; v = argument0 * 10; for (k = 0; k < 2; k += 1) v += bare(k); return v;"},
          {"bare", "return argument0;"}},
         Lines{"36", "3"}},
        // Calls made inside `with`: self and other are the visited instance and the caller, also
        // for a script that returns from inside a `with` of its own.
        {"with (b) show_debug_message(who(5)); show_debug_message(first()); show_debug_message(n);",
         {{"who", "return n + other.n * argument0;"},
          {"first", "with (b) { if (n == 20) return n + other.n; } return -1;"}},
         Lines{"15", "25", "21", "1"}},
        // Scripts called through the built-ins and from execute_string, and calling them.
        {"show_debug_message(script_execute(pair, 3, 4)); show_debug_message(execute_string(\"return pair(argument0, 1);\", 8));"
         "show_debug_message(pair(string_length(script_execute(pair, 1, 1)), 0));",
         {{"pair", "return string(argument0 * 10 + argument1) + \"/\";"}},
         Lines{"34/", "81/", "30/"}},
    };
    game::ExpectCasesPrint(cases, [&](const std::string& code, const auto& scripts) { return Game(code, scripts); });
}

// Scripts that only work with numbers (arguments, constants, + - *, comparisons, forward
// branches, calls of their own kind) are run on plain numbers when their arguments are real;
// the game sees what the calls themselves give, and anything else makes the call as before.
TEST_F(VMCalls, NumberScriptsGiveTheCallsResults) {
    const Scripts numbers = {
        // Looks pure but calls a script that prints (the last in the table): found out on its
        // first call, which then calls it as ever.
        {"early", "return late(argument0) + 1;"},
        {"fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);"},
        {"sq", "return argument0 * argument0;"},
        {"hyp", "return sq(argument0) + sq(argument1);"},
        {"add2", "return argument0 + argument1;"},
        {"past", "return argument0 + argument1 * 2 + argument2 * 3;"},
        {"half", "return argument0 * 0.5 - 1.25;"},
        {"flip", "return 10 - argument0;"},
        {"none", "if (argument0 > 1) return 5;"},
        // Each comparison against a constant and between arguments, within the margin.
        {"rank", "if (argument0 <= 2) return 1; if (argument0 == 3) return 2; if (argument0 != 4) {"
                 " if (argument0 >= argument1) return 3; return 4; } if (argument0 > argument1) return 5; return 6;"},
        {"minus", "return argument0 - argument1;"},
        {"loud", "show_debug_message(\"loud \" + string(argument0)); return argument0;"},
        {"quiet", "return loud(argument0) + 1;"},
        {"late", "show_debug_message(\"late\"); return argument0 * 2;"},
    };
    const game::CodeCase cases[] = {
        {"show_debug_message(early(4)); show_debug_message(fib(15)); show_debug_message(hyp(3, 4)); show_debug_message(add2(-1.5, 0.25));"
         "show_debug_message(half(7)); show_debug_message(flip(2.5)); show_debug_message(none(0));"
         "show_debug_message(none(3))",
         numbers, Lines{"late", "9", "610", "25", "-1.25", "2.25", "7.5", "0", "5"}},
        // Registers past the call's arguments read 0; the caller's own are left as they were.
        {"show_debug_message(past(1)); show_debug_message(past(1, 2)); show_debug_message(add2());"
         "show_debug_message(script_execute(past, 1, 1, 1))",
         numbers, Lines{"1", "5", "0", "6"}},
        {"show_debug_message(rank(2)); show_debug_message(rank(3)); show_debug_message(rank(5, 5));"
         "show_debug_message(rank(5, 6)); show_debug_message(rank(4, 3)); show_debug_message(rank(4, 4))",
         numbers, Lines{"1", "2", "3", "4", "5", "6"}},
        // Texts take the call itself: the same script adds texts.
        {"show_debug_message(add2(\"a\", \"b\")); show_debug_message(hyp(1, 2))", numbers, Lines{"ab", "5"}},
        // A script that calls one with a message is called as ever, its line in its place.
        {"show_debug_message(quiet(4)); show_debug_message(\"after\")", numbers, Lines{"loud 4", "5", "after"}},
        // Locals as the arguments, in their order, inside other calls' arguments, fewer than
        // the script reads, and one holding a text (the call itself then adds the texts). Their
        // results stored into a local holding a number, into one of the arguments, and into one
        // holding a text.
        {"var p, q, t, u; p = 10; q = 3; t = \"x\"; show_debug_message(minus(p, q)); show_debug_message(minus(q, p));"
         "u = minus(p, q); show_debug_message(u); show_debug_message(minus(p, minus(p, q))); show_debug_message(past(q));"
         "show_debug_message(hyp(q, p)); show_debug_message(add2(t, t)); u = minus(u, q); show_debug_message(u);"
         "q = minus(p, q); show_debug_message(q); t = minus(q, q); show_debug_message(t)",
         numbers, Lines{"7", "-7", "7", "3", "3", "109", "xx", "4", "7", "0"}},
        // Results stored into locals, one of them holding a text before.
        {"var v, t; t = \"x\"; v = add2(2, 3); t = sq(3); show_debug_message(v); show_debug_message(t);"
         "for (v = 0; v < 3; v = add2(v, 1)) show_debug_message(fib(v + 5))",
         numbers, Lines{"5", "9", "5", "8", "13"}},
    };
    game::ExpectCasesPrint(cases, [&](const std::string& code, const auto& scripts) { return Game(code, scripts); });
}

// Recursion of such a script runs out of stack at the depth the calls themselves reach, with
// the same message: the same game with a breakpoint set (where nothing stops), which makes
// every call itself, prints the same depths and stops once at the same one.
TEST_F(VMCalls, NumberRecursionStopsWhereTheCallsDo) {
    const std::string file = Game("var k; for (k = 270; k < 300; k += 1) { show_debug_message(k); show_debug_message(deep(k)); }",
                                  {{"deep", "if (argument0 <= 0) return 0; return deep(argument0 - 1) + 1;"}});
    const auto [plain, numbers] = PlayPlainAndNormal(file);
    EXPECT_EQ(plain.stops, 1);
    EXPECT_EQ(numbers.stops, 1);
    EXPECT_NE(numbers.played.trace.find("Stack overflow..."), std::string::npos) << numbers.played.trace;
    EXPECT_EQ(numbers.played.out, plain.played.out);
    // Some depths were reached before the one that stopped.
    ASSERT_GE(numbers.played.out.size(), 3u) << numbers.played.trace;
    EXPECT_EQ(numbers.played.out[0], "270");
    EXPECT_EQ(numbers.played.out[1], "270");
}

// Comparisons within the VM's margin answer as the VM's own comparison does.
TEST_F(VMCalls, NumberComparisonsKeepTheMargin) {
    const std::string file = Game(
        "show_debug_message(rank(2.000001)); show_debug_message(rank(3.000001)); show_debug_message(rank(5, 5.000001));"
        "show_debug_message(rank(4.000001, 4)); show_debug_message(rank(4.00002, 4))",
        {{"rank", "if (argument0 <= 2) return 1; if (argument0 == 3) return 2; if (argument0 != 4) {"
                  " if (argument0 >= argument1) return 3; return 4; } if (argument0 > argument1) return 5; return 6;"}});
    const auto [plain, numbers] = PlayPlainAndNormal(file);
    EXPECT_EQ(plain.played.out, (Lines{"1", "2", "3", "6", "3"})) << plain.played.trace;
    EXPECT_EQ(numbers.played.out, plain.played.out);
    EXPECT_EQ(numbers.stops, 0);

    // A breakpoint in the script stops in it at every instruction of each call (code without
    // line pairs), 5 for the first call's test and return.
    static std::vector<std::string> hits;
    hits.clear();
    game::Played stopped = game::Play(file, {}, nullptr, 200, [] {
        VM_ClearBreakpoints();
        VM_AddBreakpoint("Script.rank", 0);
        VM_Hooks().breakHook = [](const char* name, int32_t) { hits.emplace_back(name); };
    });
    VM_Hooks().breakHook = nullptr;
    VM_ClearBreakpoints();
    EXPECT_EQ(stopped.out, plain.played.out);
    EXPECT_GE(hits.size(), 5u * 5u);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), "Script.rank"), static_cast<long>(hits.size()));
}

// argument_count is the count of the call that is running, at every depth and back in the
// event. (The VM only: the tree executor leaves it at zero for a script called directly.)
TEST_F(VMCalls, ArgumentCountFollowsTheCalls) {
    game::Played p = game::Play(Game("show_debug_message(cnt(1, 2, 3)); show_debug_message(argument_count);",
                                     {{"cnt", "var s; s = string(argument_count) + string(none()) + string(argument_count);"
                                              "return s + string(script_execute(none, 1, 2, 3, 4, 5));"},
                                      {"none", "return argument_count;"}}));
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.out, (Lines{"3035", "0"})) << p.trace;
}

// An error inside a called script names the script and its line, with the script's locals,
// and the frames it was called from, each with its caller's locals (none for a script that has
// none, between two that have); the run after it starts clean.
TEST_F(VMCalls, AnErrorInACalledScriptNamesIt) {
    const std::string file = Game("show_debug_message(outer(2)); show_debug_message(\"not reached\")",
                                  {{"outer", "var m;\nm = 5;\nreturn mid(argument0) + m;"},
                                   {"mid", "return inner(argument0) + 1;"},
                                   {"inner", "var loc;\nloc = argument0 * 3;\nreturn loc + \"text\";"}});
    static int terminations = 0;
    terminations = 0;
    game::Played p = game::Play(file, {}, nullptr, 200, [] { VM_Hooks().terminate = [](int) { ++terminations; }; });
    VM_Hooks().terminate = nullptr;
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "not reached"), 0);
    EXPECT_NE(p.trace.find("VMError!!"), std::string::npos) << p.trace;
    // The packed code has no line pairs: the lines are the VM's "none".
    EXPECT_NE(p.trace.find("DoAdd :: Execution Error\n at Script.inner (line -1)"), std::string::npos) << p.trace;
    EXPECT_NE(p.trace.find("Local Variables : \nloc = 6\n"), std::string::npos) << p.trace;
    const size_t mid = p.trace.find("\ncalled from - Script.mid (line -1)");
    const size_t outer = p.trace.find("\ncalled from - Script.outer (line -1)");
    const size_t event = p.trace.find("\ncalled from - Object.a.Step.0 (line -1)");
    ASSERT_NE(mid, std::string::npos) << p.trace;
    ASSERT_NE(outer, std::string::npos) << p.trace;
    ASSERT_NE(event, std::string::npos) << p.trace;
    // mid's line is followed by outer's at once; outer's by its locals.
    EXPECT_EQ(p.trace.find('\n', mid + 1), outer) << p.trace;
    const size_t m = p.trace.find("\nm = 5\n", outer);
    EXPECT_TRUE(m != std::string::npos && m < event) << p.trace;
    EXPECT_EQ(p.trace.find("loc = 6", mid), std::string::npos) << p.trace;
}

}  // namespace
