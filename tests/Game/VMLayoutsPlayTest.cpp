// Packed games whose code is assembled by hand in layouts our compiler never writes (numbers
// pushed as push.d, push.f or push.l, operators typed on variables, conversions of a type to
// itself), beside the same algorithm as source on both executors. Each assembled game is played
// as it runs, with a breakpoint set where nothing stops (every shortcut off) and with -trace: the
// game's lines must be the same every way.
#include <algorithm>
#include <string>

#include "Files/Code/VM.h"
#include "tests/Game/GameSupport.h"
#include "writer/Description.h"
#include "writer/Layouts.h"

using game::Ev;
using Lines = std::vector<std::string>;
using Scripts = std::vector<std::pair<std::string, std::string>>;

namespace {

class VMLayouts : public ::testing::Test {
protected:
    game::TempDir dir;
    int file = 0;

    // A game of one instance whose create event is the assembled code, followed by the end of
    // the game; the scripts are [script NAME] sections ("@entry" for assembled ones).
    std::string Assembled(const std::string& code, const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        std::string d = "[general]\nname = TavelorinGameTest\nroom_order = 0\n";
        for (const auto& [header, body] : extra) d += header + "\n" + body + "\n";
        d += "[code c]\n" + code + "\ncall game_end 0\npopz.v\n";
        d += "[object o]\nevent = 0 0 c\n[room r]\nspeed = 1000\ninstance = 0 0 0 100001\n";
        tavw::GameWriter w;
        tavw::DescriptionParser parser;
        std::string error;
        EXPECT_TRUE(parser.Parse(d, "game.txt", w, &error)) << error;
        const std::string path = dir.path + "/packed" + std::to_string(file++) + ".win";
        EXPECT_TRUE(w.WriteFile(path, &error)) << error;
        return path;
    }

    std::string Source(const std::string& code, const Scripts& scripts = {}) {
        game::Game g;
        for (const auto& [name, source] : scripts) g.Script(name, source);
        g.Room("r", {{0, 0, g.Object("o", {Ev(0, 0, code + "; game_end()")}), ""}});
        return g.Write(dir.path, "source" + std::to_string(file++) + ".win");
    }

    struct Run {
        game::Played played;
        int stops = 0;
        Lines shown;  // the dialogs' texts
    };
    // Dialogs answered with Ignore where they offer it, so that the game goes on after an error
    // that it may survive; their texts are kept.
    static Lines& Shown() {
        static Lines shown;
        return shown;
    }
    static void AnswerDialogs() {
        Shown().clear();
        Dialogs_SetResponder([](const DialogRequest& q) {
            Shown().push_back(q.text);
            return q.buttons.size() > 1 && q.buttons[1] == "Ignore" ? 1 : 0;
        });
    }
    // Played on the VM: mode 0 as it runs, 1 with a breakpoint that never stops, 2 with -trace
    // (its own lines taken out). The fatal-error hook counts instead of ending the process.
    static Run PlayVM(const std::string& path, int mode) {
        static int stops = 0;
        static bool breakpoint = false;
        stops = 0;
        breakpoint = mode == 1;
        Run r;
        r.played = game::Play(path, mode == 2 ? Lines{"-trace"} : Lines{}, nullptr, 200, [] {
            VM_Hooks().terminate = [](int) { ++stops; };
            VM_ClearBreakpoints();
            if (breakpoint) VM_AddBreakpoint("Object.o.Create.0", 100000);
            AnswerDialogs();
        });
        r.shown = Shown();
        VM_Hooks().terminate = nullptr;
        VM_ClearBreakpoints();
        VM_SetTrace(false);
        trace_flag = 0;
        r.stops = stops;
        if (mode == 2) {
            Lines& out = r.played.out;
            out.erase(std::remove_if(out.begin(), out.end(),
                                     [](const std::string& l) {
                                         return l.rfind("script = ", 0) == 0 || l.rfind("func call = ", 0) == 0 ||
                                                l.rfind("script call = ", 0) == 0;
                                     }),
                      out.end());
        }
        return r;
    }
    // The three VM plays of one game: the same lines and stops each way; the first is answered.
    static Run PlayEveryWay(const std::string& path) {
        Run normal = PlayVM(path, 0);
        for (int mode : {1, 2}) {
            Run other = PlayVM(path, mode);
            EXPECT_EQ(other.played.out, normal.played.out) << (mode == 1 ? "with a breakpoint\n" : "with -trace\n")
                                                           << other.played.trace;
            EXPECT_EQ(other.stops, normal.stops) << mode;
        }
        return normal;
    }
    // Source played on the tree executor alone, the fatal hook counting.
    static Run PlayTree(const std::string& path) {
        static int stops = 0;
        stops = 0;
        Run r;
        r.played = game::Play(path, {"-oldexec"}, nullptr, 200, [] {
            VM_Hooks().terminate = [](int) { ++stops; };
            AnswerDialogs();
        });
        r.shown = Shown();
        VM_Hooks().terminate = nullptr;
        r.stops = stops;
        return r;
    }
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Arithmetic-only scripts that call each other hand every call its arguments in order, the
// first call and every later one, recursive ones included.
TEST_F(VMLayouts, NumberScriptsCallingEachOtherKeepArgumentOrder) {
    const Scripts scripts = {
        {"f", "return argument0 * 100 + argument1 * 10 + argument2;"},
        {"g", "return f(argument0, argument1, argument2);"},
        {"q", "if (argument0 < 1) return argument1; return q(argument0 - 1, argument1);"},
        {"h", "return argument1 - argument0;"},
        {"k", "return h(argument0, argument1) + h(argument1, argument0) * 10;"},
    };
    const std::string path = Source(
        "show_debug_message(g(1, 2, 3)); show_debug_message(g(1, 2, 3)); show_debug_message(g(4, 5, 6));"
        "show_debug_message(q(2, 5)); show_debug_message(q(2, 5)); show_debug_message(q(30, 7));"
        "var a, b; a = 2; b = 9; show_debug_message(k(a, b)); show_debug_message(k(a, b))",
        scripts);
    const Lines want = {"123", "123", "456", "5", "5", "7", "-63", "-63"};
    Run vm = PlayEveryWay(path);
    EXPECT_EQ(vm.played.out, want) << vm.played.trace;
    EXPECT_EQ(PlayTree(path).played.out, want);
}

// `div` of reals truncates the quotient to 32 bits (out of range -2147483648) on every road:
// (the tree executor truncates the operands first, so only divisors of 1 agree beyond 32 bits)
// the general handler, operators on each type pair, a constant beside a variable, a statement
// stored whole.
TEST_F(VMLayouts, DivTruncatesToThirtyTwoBits) {
    const Lines want = {"-2.14748e+009", "-2.14748e+009", "7", "-3"};
    Run tree = PlayTree(Source("a = 3000000000; show_debug_message(a div 1); a = -3000000000; show_debug_message(a div 1);"
                               "a = 7.9; show_debug_message(a div 1); a = -7; show_debug_message(a div 2)"));
    EXPECT_EQ(tree.played.out, want) << tree.played.trace;
    Run compiled = PlayEveryWay(Source("a = 3000000000; show_debug_message(a div 1); a = -3000000000; show_debug_message(a div 1);"
                                       "a = 7.9; show_debug_message(a div 1); a = -7; show_debug_message(a div 2)"));
    EXPECT_EQ(compiled.played.out, want) << compiled.played.trace;
    const std::string show = "\ncall show_debug_message 1\npopz.v\n";
    const std::string layouts[] = {
        // d and v pairs, the constant pushed as a double
        "push.d 3000000000\npop.v.d self.a\npush.v self.a\npush.d 1\nrem.d.v" + show +
            "push.d -3000000000\npush.d 1\nrem.d.d\nconv.d.v" + show +
            "push.d 7.9\npush.e 1\nrem.i.d\nconv.d.v" + show +
            "push.e -7\npush.d 2\nrem.d.i\nconv.d.v" + show,
        // a variable beside push.e, and two variables
        "push.d 3000000000\npop.v.d self.a\npush.v self.a\npush.e 1\nrem.i.v" + show +
            "push.d -3000000000\npop.v.d self.a\npush.d 1\npop.v.d self.b\npush.v self.a\npush.v self.b\nrem.v.v" + show +
            "push.d 7.9\npop.v.d self.a\npush.v self.a\npush.i 1\nrem.i.v" + show +
            "push.e -7\npush.i 2\nrem.i.i\nconv.i.v" + show,
        // statements stored whole, into locals and instance variables
        "push.d 3000000000\npop.v.d local.a\npush.v local.a\npush.e 1\nrem.i.v\npop.v.v local.c\npush.v local.c" + show +
            "push.d -3000000000\npop.v.d self.a\npush.v self.a\npush.d 1\nrem.d.v\npop.v.v self.c\npush.v self.c" + show +
            "push.d 7.9\npop.v.d local.a\npush.v local.a\npush.e 1\nrem.i.v\npop.v.v local.c\npush.v local.c" + show +
            "push.d -7\npop.v.d local.a\npush.v local.a\npush.e 2\nrem.i.v\npop.v.v local.c\npush.v local.c" + show,
    };
    for (const std::string& code : layouts) {
        SCOPED_TRACE(code);
        Run vm = PlayEveryWay(Assembled(code));
        EXPECT_EQ(vm.played.out, want) << vm.played.trace;
    }
}

// A built-in variable whose setter refuses the value is written once: one message, one
// dialog, then the store's error, whatever road the store takes.
TEST_F(VMLayouts, RefusedSetterRunsOnce) {
    const char* kRefused = "Trying to set the room speed to a value <= 0.";
    const char* kStoreError = "Pop :: Execution Error - Variable set problem room_speed";
    const std::string sources[] = {"room_speed = 0", "room_speed -= 2000", "with (self) room_speed = 0",
                                   "other.room_speed = 0", "self.room_speed = -1"};
    for (const std::string& src : sources) {
        SCOPED_TRACE(src);
        const std::string path = Source("show_debug_message(\"before\"); " + src + "; show_debug_message(\"after\")");
        Run vm = PlayEveryWay(path);
        EXPECT_EQ(Count(vm.played.trace, kRefused), 1u) << vm.played.trace;
        EXPECT_EQ(Count(game::Joined(vm.shown), kRefused), 1u) << game::Joined(vm.shown);
        EXPECT_EQ(Count(vm.played.trace, kStoreError), 1u) << vm.played.trace;
        EXPECT_EQ(vm.stops, 1);
        EXPECT_EQ(std::count(vm.played.out.begin(), vm.played.out.end(), "after"), 0);
        Run tree = PlayTree(path);
        EXPECT_EQ(Count(tree.played.trace, kRefused), 1u) << tree.played.trace;
        EXPECT_EQ(Count(game::Joined(tree.shown), kRefused), 1u) << game::Joined(tree.shown);
    }
    const std::string layouts[] = {
        "push.d 0\npop.v.d self.room_speed",
        "push.e 0\npop.v.i unspecified.room_speed",
        "push.v self.room_speed\npush.e 5000\nsub.i.v\npop.v.v self.room_speed",
        "push.v unspecified.room_speed\npush.i 5000\nsub.i.v\npop.v.v unspecified.room_speed",
        "push.v self.room_speed\npush.d 5000\nsub.d.v\npop.v.v self.room_speed",
        "push.e -1\npushenv end\npush.d 0\nconv.d.v\npop.v.v self.room_speed\nend:\npopenv end",
    };
    for (const std::string& code : layouts) {
        SCOPED_TRACE(code);
        Run vm = PlayEveryWay(Assembled("push.s \"before\"\nconv.s.v\ncall show_debug_message 1\npopz.v\n" + code));
        EXPECT_EQ(Count(vm.played.trace, kRefused), 1u) << vm.played.trace;
        EXPECT_EQ(Count(game::Joined(vm.shown), kRefused), 1u) << game::Joined(vm.shown);
        EXPECT_EQ(Count(vm.played.trace, kStoreError), 1u) << vm.played.trace;
        EXPECT_EQ(vm.stops, 1);
        EXPECT_EQ(vm.played.out.front(), "before");
    }
}

// Conversions and comparisons as their table gives them: a float made double keeps its whole
// part only, a value converted to a value is itself, pairs a comparison does not list are
// refused, and whole numbers compare exactly (no wrapped difference).
TEST_F(VMLayouts, ConversionsAndComparisonPairs) {
    const std::string show = "\ncall show_debug_message 1\npopz.v\n";
    struct Case {
        std::string code;
        Lines want;
        int stops;
        const char* error;  // the VM error raised, when there is one
    } cases[] = {
        {"push.f 2.75\nconv.f.d\nconv.d.v" + show + "push.f -2.75\nconv.f.d\nconv.d.v" + show + "push.f 2.75\nconv.f.v" + show,
         {"2", "-2", "2.75"}, 0, nullptr},
        {"push.d 2.5\nconv.d.v\nconv.v.v" + show + "push.s \"t\"\nconv.s.v\nconv.v.v" + show +
             "push.d 2.5\npop.v.d self.a\npush.v self.a\nconv.v.v" + show,
         {"2.5", "t", "2.5"}, 0, nullptr},
        {"push.i 2147483647\npush.i -1\nslt.i.i\nconv.b.v" + show + "push.i -2147483648\npush.i 1\nsgt.i.i\nconv.b.v" + show +
             "push.e 1\npush.b 1\nseq.b.i\nconv.b.v" + show + "push.d 1\npush.l 5000000000\nslt.l.d\nconv.b.v" + show,
         {"0", "0", "1", "1"}, 0, nullptr},
        {"push.d 1\npush.b 1\nseq.b.d\nconv.b.v" + show, {}, 1, "DoSet :: Invalid comparison type"},
        {"push.l 1\npush.l 1\nseq.l.l\nconv.b.v" + show, {}, 1, "DoSet :: Invalid comparison type"},
        {"push.l 1\npush.e 1\nslt.i.l\nconv.b.v" + show, {}, 1, "DoSet :: Invalid comparison type"},
        {"push.f 1\npush.d 1\nseq.d.f\nconv.b.v" + show, {}, 1, "DoSet :: Invalid comparison type"},
        {"push.b 1\npush.d 1\nconv.d.v\nsge.v.b\nconv.b.v" + show, {}, 1, "DoSet :: Invalid comparison type"},
        // Values of every kind dropped (their texts freed), and a drop from an empty stack.
        {"push.s \"x\"\npopz.s\npush.e 3\npopz.i\npush.d 2.5\npopz.d\npush.b 1\npopz.b\npush.l 9\npopz.l\n"
         "push.s \"y\"\nconv.s.v\npopz.v\npush.d 7\nconv.d.v" + show,
         {"7"}, 0, nullptr},
        {"popz.v" + show, {}, 1, "VM_Popz :: Execution Error - Stack underflow"},
        {"push.d 1\nconv.d.d\nconv.d.v" + show, {}, 1, "DoConv :: Execution Error"},
        {"push.s \"t\"\nconv.s.v\nneg.v" + show, {}, 1, "DoNeg :: Execution Engine - Cannot operate on string type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Run vm = PlayEveryWay(Assembled(c.code));
        EXPECT_EQ(vm.stops, c.stops);
        if (!c.error) {
            EXPECT_EQ(vm.played.out, c.want) << vm.played.trace;
            continue;
        }
        // Nothing shown before the report of the one error.
        EXPECT_EQ(Count(vm.played.trace, std::string("VMError!! Occurred - ") + c.error + "\n"), 1u) << vm.played.trace;
        ASSERT_FALSE(vm.played.out.empty());
        EXPECT_EQ(vm.played.out.front(), "ERROR!!! :: FATAL ERROR in");
    }
    // The same exact comparison from source, on both executors.
    game::Played p = game::PlayBoth(Source("a = 2147483647; b = -1; show_debug_message(a < b); show_debug_message(b < a)"));
    EXPECT_EQ(p.out, (Lines{"0", "1"})) << p.trace;
    // An empty text orders as the empty text however the player holds it (a character past the
    // end of a text is one held as no text at all).
    p = game::PlayBoth(Source("var e, t; e = string_char_at(\"ab\", 5); t = \"\"; show_debug_message(e >= \"cab\");"
                              "show_debug_message(t >= \"cab\"); show_debug_message(e == t); show_debug_message(e < \"cab\");"
                              "show_debug_message(\"cab\" > e)"));
    EXPECT_EQ(p.out, (Lines{"0", "0", "1", "1", "1"})) << p.trace;
}

// The loop `for (VAR = 0; VAR < LIMIT; VAR += 1) BODY` as a layout template (push.K constants).
std::string Loop(const std::string& label, const std::string& var, const std::string& limit, const std::string& body) {
    return "push.K 0\npop.v.K local." + var + "\n" + label + "_top:\npush.v local." + var + "\npush.K " + limit +
           "\nslt.K.v\nbf " + label + "_end\n" + body + "push.v local." + var + "\npush.K 1\nadd.K.v\npop.v.v local." + var +
           "\nb " + label + "_top\n" + label + "_end:\n";
}
const std::string kShow = "call show_debug_message 1\npopz.v\n";

// One program in three layouts: as source (both executors), and assembled from a template with
// its number constants as push.d (operators typed on d) and as push.e / push.i. Every way
// prints the same lines.
struct LayoutCase {
    std::string source;
    Scripts sourceScripts;
    std::string layout;
    std::vector<std::pair<std::string, std::string>> layoutScripts;  // name, template
    Lines want;
};

TEST_F(VMLayouts, EveryLayoutReachesTheSameResults) {
    const LayoutCase cases[] = {
        // Locals stepped and tested against constants, loops up and down, a statement body.
        {"var i, s; s = 0; for (i = 0; i < 10; i += 1) s += i * i; show_debug_message(s);"
         "for (i = 10; i > 0; i -= 3) s -= 1; show_debug_message(s); show_debug_message(i)",
         {},
         "push.K 0\npop.v.K local.s\n" +
             Loop("a", "i", "10", "push.v local.s\npush.v local.i\npush.v local.i\nmul.v.v\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\n" + kShow +
             "push.K 10\npop.v.K local.i\nb_top:\npush.v local.i\npush.K 0\nsgt.K.v\nbf b_end\n"
             "push.v local.s\npush.K 1\nsub.K.v\npop.v.v local.s\npush.v local.i\npush.K 3\nsub.K.v\npop.v.v local.i\n"
             "b b_top\nb_end:\npush.v local.s\n" + kShow + "push.v local.i\n" + kShow,
         {},
         {"285", "281", "-2"}},
        // Instance variables, globals and a built-in stepped by constants and compared.
        {"px = 0; global.g = 0; var i; for (i = 0; i < 5; i += 1) { px += 1; global.g += px; } show_debug_message(global.g);"
         "x = 0; for (i = 0; i < 4; i += 1) x += 2; if (x < 9) show_debug_message(\"small\"); show_debug_message(x)",
         {},
         "push.K 0\npop.v.K self.px\npush.K 0\npop.v.K global.g\n" +
             Loop("a", "i", "5", "push.v self.px\npush.K 1\nadd.K.v\npop.v.v self.px\npush.v global.g\npush.v self.px\nadd.v.v\npop.v.v global.g\n") +
             "push.v global.g\n" + kShow + "push.K 0\npop.v.K self.x\n" +
             Loop("b", "i", "4", "push.v self.x\npush.K 2\nadd.K.v\npop.v.v self.x\n") +
             "push.v self.x\npush.K 9\nslt.K.v\nbf big\npush.s \"small\"\nconv.s.v\n" + kShow + "big:\npush.v self.x\n" + kShow,
         {},
         {"15", "small", "8"}},
        // A variable and a constant under each kind of operator, and a constant operand after
        // an operator's result.
        {"a = 7; show_debug_message(a * 3); show_debug_message(a div 2); show_debug_message(a mod 3);"
         "show_debug_message(a / 2); show_debug_message(a - 10); show_debug_message(a >= 7); b = 2; show_debug_message((a + b) * 2)",
         {},
         "push.K 7\npop.v.K self.a\npush.v self.a\npush.K 3\nmul.K.v\n" + kShow + "push.v self.a\npush.K 2\nrem.K.v\n" + kShow +
             "push.v self.a\npush.K 3\nmod.K.v\n" + kShow + "push.v self.a\npush.K 2\ndiv.K.v\n" + kShow +
             "push.v self.a\npush.K 10\nsub.K.v\n" + kShow + "push.v self.a\npush.K 7\nsge.K.v\nconv.b.v\n" + kShow +
             "push.K 2\npop.v.K self.b\npush.v self.a\npush.v self.b\nadd.v.v\npush.K 2\nmul.K.v\n" + kShow,
         {},
         {"21", "3", "1", "3.5", "-3", "1", "18"}},
        // Array elements written and read in loops, by one index and by two (the row worked
        // out in doubles in one layout, in ints in the other).
        {"var i, j, s; for (i = 0; i < 5; i += 1) arr[i] = i * 2; s = 0; for (i = 0; i < 5; i += 1) s += arr[i]; show_debug_message(s);"
         "for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) grid[i, j] = i + j; s = 0;"
         "for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) s += grid[i, j] * 10; show_debug_message(s); show_debug_message(grid[2, 1])",
         {},
         Loop("w", "i", "5", "push.v local.i\npush.K 2\nmul.K.v\npushint -1\npush.v local.i\nconv.v.i\npop.v.v stack.arr[]\n") +
             "push.K 0\npop.v.K local.s\n" +
             Loop("r", "i", "5", "push.v local.s\npushint -1\npush.v local.i\nconv.v.i\npush.v stack.arr[]\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\n" + kShow +
             Loop("wi", "i", "3",
                  Loop("wj", "j", "3",
                       "push.v local.i\npush.v local.j\nadd.v.v\npushint -1\n"
                       "D:push.v local.i\nD:push.d 32000\nD:mul.d.v\nD:push.v local.j\nD:add.v.v\nD:conv.v.i\n"
                       "W:push.v local.i\nW:conv.v.i\nW:push.e 32000\nW:mul.i.i\nW:push.v local.j\nW:conv.v.i\nW:add.i.i\n"
                       "pop.v.v stack.grid[]\n")) +
             "push.K 0\npop.v.K local.s\n" +
             Loop("ri", "i", "3",
                  Loop("rj", "j", "3",
                       "push.v local.s\npushint -1\n"
                       "D:push.v local.i\nD:push.d 32000\nD:mul.d.v\nD:push.v local.j\nD:add.v.v\nD:conv.v.i\n"
                       "W:push.v local.i\nW:conv.v.i\nW:push.i 32000\nW:mul.i.i\nW:push.v local.j\nW:conv.v.i\nW:add.i.i\n"
                       "push.v stack.grid[]\npush.K 10\nmul.K.v\nadd.v.v\npop.v.v local.s\n")) +
             "push.v local.s\n" + kShow + "pushint -1\npushint 64001\npush.v stack.grid[]\n" + kShow,
         {},
         {"20", "180", "3"}},
        // Scripts: arguments under constants and each other, a test of an argument, recursion.
        {"show_debug_message(add2(2, 3)); show_debug_message(fib(12)); show_debug_message(sc(5)); show_debug_message(sc(2))",
         {{"add2", "return argument0 + argument1;"},
          {"fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);"},
          {"sc", "if (argument0 > 3) return argument0 * 2; return argument0 - 1;"}},
         "push.K 3\nconv.K.v\npush.K 2\nconv.K.v\ncall add2 2\n" + kShow + "push.K 12\nconv.K.v\ncall fib 1\n" + kShow +
             "push.K 5\nconv.K.v\ncall sc 1\n" + kShow + "push.K 2\nconv.K.v\ncall sc 1\n" + kShow,
         {{"add2", "push.v self.argument0\npush.v self.argument1\nadd.v.v\nret.v\n"},
          {"fib", "push.v self.argument0\npush.K 2\nslt.K.v\nbf rec\npush.v self.argument0\nret.v\nrec:\n"
                  "push.v self.argument0\npush.K 1\nsub.K.v\ncall fib 1\n"
                  "push.v self.argument0\npush.K 2\nsub.K.v\ncall fib 1\nadd.v.v\nret.v\n"},
          {"sc", "push.v self.argument0\npush.K 3\nsgt.K.v\nbf low\npush.v self.argument0\npush.K 2\nmul.K.v\nret.v\n"
                 "low:\npush.v self.argument0\npush.K 1\nsub.K.v\nret.v\n"}},
         {"5", "144", "10", "1"}},
        // Texts appended to a variable, a literal made a value first or added as it is.
        {"var s, t, i; s = \"\"; t = \"xy\"; for (i = 0; i < 3; i += 1) { s += \"ab\"; s += t; } show_debug_message(s)",
         {},
         "push.s \"\"\npop.v.s local.s\npush.s \"xy\"\npop.v.s local.t\n" +
             Loop("a", "i", "3",
                  "push.v local.s\npush.s \"ab\"\nD:conv.s.v\nD:add.v.v\nW:add.s.v\npop.v.v local.s\n"
                  "push.v local.s\npush.v local.t\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\n" + kShow,
         {},
         {"abxyabxyabxy"}},
        // Values negated, built-ins called with the arguments they take and with more or fewer
        // than a fixed count would (those any count takes).
        {"a = 5; show_debug_message(-a); show_debug_message(abs(-a)); show_debug_message(max(a, 9, 2)); show_debug_message(string_length(\"abc\") * 2)",
         {},
         "push.K 5\npop.v.K self.a\npush.v self.a\nneg.v\n" + kShow + "push.v self.a\nneg.v\ncall abs 1\n" + kShow +
             "push.K 2\nconv.K.v\npush.K 9\nconv.K.v\npush.v self.a\ncall max 3\n" + kShow +
             "push.s \"abc\"\nconv.s.v\ncall string_length 1\npush.K 2\nmul.K.v\n" + kShow,
         {},
         {"-5", "5", "9", "6"}},
        // Built-ins called with locals as their last arguments, straight from the locals while
        // they hold numbers and the long way once one holds a text; results dropped by popz,
        // texts among them, and a map keyed by a local and by an expression beside it.
        {"var l, i, s, t, m, k; l = ds_list_create(); for (i = 0; i < 40; i += 1) ds_list_add(l, i);"
         "s = 0; for (i = 0; i < 40; i += 1) s += ds_list_find_value(l, i); show_debug_message(s);"
         "t = \"x\"; ds_list_add(l, t); i = 40; show_debug_message(ds_list_find_value(l, i)); string_upper(t);"
         "m = ds_map_create(); k = 3; ds_map_add(m, k, t); ds_map_add(m, k * 2, k);"
         "show_debug_message(ds_map_find_value(m, k) + string(ds_map_find_value(m, 6)));"
         "ds_map_destroy(m); ds_list_destroy(l)",
         {},
         "call ds_list_create 0\npop.v.v local.l\n" +
             Loop("a", "i", "40", "push.v local.i\npush.v local.l\ncall ds_list_add 2\npopz.v\n") +
             "push.K 0\npop.v.K local.s\n" +
             Loop("b", "i", "40",
                  "push.v local.s\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\nadd.v.v\npop.v.v local.s\n") +
             "push.v local.s\n" + kShow +
             "push.s \"x\"\npop.v.s local.t\npush.v local.t\npush.v local.l\ncall ds_list_add 2\npopz.v\n"
             "push.K 40\npop.v.K local.i\npush.v local.i\npush.v local.l\ncall ds_list_find_value 2\n" + kShow +
             "push.v local.t\ncall string_upper 1\npopz.v\n"
             "call ds_map_create 0\npop.v.v local.m\npush.K 3\npop.v.K local.k\n"
             "push.v local.t\npush.v local.k\npush.v local.m\ncall ds_map_add 3\npopz.v\n"
             "push.v local.k\npush.v local.k\npush.K 2\nmul.K.v\npush.v local.m\ncall ds_map_add 3\npopz.v\n"
             "push.v local.k\npush.v local.m\ncall ds_map_find_value 2\n"
             "push.K 6\nconv.K.v\npush.v local.m\ncall ds_map_find_value 2\ncall string 1\nadd.v.v\n" + kShow +
             "push.v local.m\ncall ds_map_destroy 1\npopz.v\npush.v local.l\ncall ds_list_destroy 1\npopz.v\n",
         {},
         {"780", "x", "x3"}},
        // A built-in given more than two locals straight from them, and one whose arguments
        // past its locals hold a text that the call must free.
        {"var a, b, c, d, m; a = 1; b = 2; c = 4; d = 6; show_debug_message(point_distance(a, b, c, d));"
         "m = ds_map_create(); ds_map_add(m, a, string_upper(\"text\")); show_debug_message(ds_map_find_value(m, a)); ds_map_destroy(m)",
         {},
         "push.K 1\npop.v.K local.a\npush.K 2\npop.v.K local.b\npush.K 4\npop.v.K local.c\npush.K 6\npop.v.K local.d\n"
         "push.v local.d\npush.v local.c\npush.v local.b\npush.v local.a\ncall point_distance 4\n" +
             kShow +
             "call ds_map_create 0\npop.v.v local.m\n"
             "push.s \"text\"\nconv.s.v\ncall string_upper 1\npush.v local.a\npush.v local.m\ncall ds_map_add 3\npopz.v\n"
             "push.v local.a\npush.v local.m\ncall ds_map_find_value 2\n" +
             kShow + "push.v local.m\ncall ds_map_destroy 1\npopz.v\n",
         {},
         {"5", "TEXT"}},
        // A `with` walk stepping a built-in variable.
        {"x = 1; with (all) x += 1; show_debug_message(x)",
         {},
         "push.K 1\npop.v.K self.x\npushint -3\npushenv next\nbody:\npush.v self.x\npush.K 1\nadd.K.v\npop.v.v self.x\n"
         "next:\npopenv body\npush.v self.x\n" + kShow,
         {},
         {"2"}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.source);
        game::Played both = game::PlayBoth(Source(c.source, c.sourceScripts));
        EXPECT_EQ(both.out, c.want) << both.trace;
        for (tavw::Layout l : {tavw::Layout::kDouble, tavw::Layout::kWhole}) {
            SCOPED_TRACE(tavw::Layout_Suffix(l));
            std::string code, error;
            ASSERT_TRUE(tavw::Layout_Expand(c.layout, l, &code, &error)) << error;
            std::vector<std::pair<std::string, std::string>> extra;
            for (const auto& [name, text] : c.layoutScripts) {
                std::string body;
                ASSERT_TRUE(tavw::Layout_Expand(text, l, &body, &error)) << error;
                extra.emplace_back("[code " + name + "_code]", body);
                extra.emplace_back("[script " + name + "]", "@" + name + "_code");
            }
            Run vm = PlayEveryWay(Assembled(code, extra));
            EXPECT_EQ(vm.played.out, c.want) << vm.played.trace;
        }
    }
}

// A constant divisor that counts as zero stops the division with its error in every layout;
// one that does not is divided by.
TEST_F(VMLayouts, ConstantDivisorsInEveryLayout) {
    struct Case {
        std::string layout;
        const char* error;
        Lines want;
    } cases[] = {
        {"push.K 5\npop.v.K self.a\npush.v self.a\npush.K 0\ndiv.K.v\n" + kShow, "DoDiv :: Divide by zero", {}},
        {"push.K 5\npop.v.K self.a\npush.v self.a\npush.K 0\nmod.K.v\n" + kShow, "DoMod :: Execution Error", {}},
        {"push.K 5\npop.v.K self.a\npush.v self.a\npush.K 0\nrem.K.v\n" + kShow, "DoRem :: Divide by zero", {}},
        {"push.K 5\npop.v.K self.a\npush.v self.a\npush.v self.a\nadd.v.v\npush.K 0\ndiv.K.v\n" + kShow,
         "DoDiv :: Divide by zero", {}},
        {"push.K 5\npop.v.K local.a\npush.v local.a\npush.K 0\ndiv.K.v\npop.v.v local.b\npush.v local.b\n" + kShow,
         "DoDiv :: Divide by zero", {}},
        {"push.K 5\npop.v.K self.a\npush.v self.a\npush.K 4\ndiv.K.v\n" + kShow, nullptr, {"1.25"}},
    };
    for (const Case& c : cases)
        for (tavw::Layout l : {tavw::Layout::kDouble, tavw::Layout::kWhole}) {
            SCOPED_TRACE(c.layout + tavw::Layout_Suffix(l));
            std::string code, error;
            ASSERT_TRUE(tavw::Layout_Expand(c.layout, l, &code, &error)) << error;
            Run vm = PlayEveryWay(Assembled(code));
            if (!c.error) {
                EXPECT_EQ(vm.played.out, c.want) << vm.played.trace;
                EXPECT_EQ(vm.stops, 0);
                continue;
            }
            EXPECT_EQ(vm.stops, 1);
            EXPECT_EQ(Count(vm.played.trace, std::string("VMError!! Occurred - ") + c.error + "\n"), 1u) << vm.played.trace;
        }
    // A double divisor below the threshold is zero to the division too.
    Run tiny = PlayEveryWay(Assembled("push.d 5\npop.v.d self.a\npush.v self.a\npush.d 0.00000000001\ndiv.d.v\n" + kShow));
    EXPECT_EQ(tiny.stops, 1);
    EXPECT_EQ(Count(tiny.played.trace, "VMError!! Occurred - DoDiv :: Divide by zero\n"), 1u) << tiny.played.trace;
}

// Built-in calls by every road the VM has for them, in both assembled layouts: arguments all
// locals, a local after a value on the stack, values on the stack alone, variables and constants
// lent to a built-in that keeps to them, and no argument. Under -trace every call made prints
// its line whichever road it would take, and the lines are those of the source on the tree
// executor.
TEST_F(VMLayouts, BuiltinCallsTraceOnEveryRoad) {
    const std::string layout =
        "call ds_list_create 0\npop.v.v local.l\npush.s \"abcd\"\nconv.s.v\npop.v.v local.t\n" +
        Loop("l", "i", "3",
             "push.v local.i\npush.v local.l\ncall ds_list_add 2\npopz.v\n"
             "push.v local.i\npush.K 10\nmul.K.v\npush.v local.l\ncall ds_list_add 2\npopz.v\n"
             "push.v local.l\npush.K 0\nadd.K.v\ncall ds_list_size 1\n" + kShow +
             "push.v local.t\ncall string_length 1\npush.s \"abc\"\nconv.s.v\npush.s \"c\"\nconv.s.v\n"
             "call string_pos 2\nadd.v.v\n" + kShow) +
        "push.K 5\nconv.K.v\npush.v local.l\ncall ds_list_find_value 2\n" + kShow + "call ds_list_create 0\n" + kShow;
    const Lines want = {"2", "7", "4", "7", "6", "7", "20", "1"};
    const std::pair<const char*, size_t> calls[] = {
        {"ds_list_add", 6}, {"ds_list_size", 3}, {"string_length", 3},
        {"string_pos", 3},  {"ds_list_find_value", 1}, {"ds_list_create", 2},
    };
    for (tavw::Layout l : {tavw::Layout::kDouble, tavw::Layout::kWhole}) {
        SCOPED_TRACE(tavw::Layout_Suffix(l));
        std::string code, error;
        ASSERT_TRUE(tavw::Layout_Expand(layout, l, &code, &error)) << error;
        const std::string path = Assembled(code);
        Run vm = PlayEveryWay(path);
        EXPECT_EQ(vm.played.out, want) << vm.played.trace;
        Run traced = PlayVM(path, 2);
        for (const auto& [name, times] : calls)
            EXPECT_EQ(Count(traced.played.trace, std::string("func call = ") + name + "\n"), times) << traced.played.trace;
    }
    Run tree = PlayTree(Source(
        "var l, t, i; l = ds_list_create(); t = \"abcd\";"
        "for (i = 0; i < 3; i += 1) { ds_list_add(l, i); ds_list_add(l, i * 10);"
        " show_debug_message(ds_list_size(l + 0)); show_debug_message(string_length(t) + string_pos(\"c\", \"abc\")); }"
        "show_debug_message(ds_list_find_value(l, 5)); show_debug_message(ds_list_create())"));
    EXPECT_EQ(tree.played.out, want) << tree.played.trace;
}

}  // namespace
