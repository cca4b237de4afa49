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
        {"push.d 1\nconv.d.d\nconv.d.v" + show, {}, 1, "DoConv :: Execution Error"},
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
}

}  // namespace
