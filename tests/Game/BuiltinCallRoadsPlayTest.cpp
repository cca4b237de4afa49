// Built-in calls by every road the VM has for them (arguments all locals, locals after values on
// the stack, values on the stack alone, variables and constants lent to a built-in that keeps to
// them), in a game assembled by hand: played as it runs, with a breakpoint that never stops and
// with -trace, where each call still prints its line; the same program as source on the tree
// executor prints the same lines.
#include <algorithm>
#include <string>

#include "Files/Code/VM.h"
#include "tests/Game/GameSupport.h"
#include "writer/Description.h"

using game::Ev;
using Lines = std::vector<std::string>;

namespace {

class BuiltinCallRoads : public ::testing::Test {
protected:
    game::TempDir dir;
    int file = 0;

    // A game of one instance whose create event is the assembled code, then the end of the game.
    std::string Assembled(const std::string& code) {
        std::string d = "[general]\nname = TavelorinGameTest\nroom_order = 0\n";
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

    std::string Source(const std::string& code) {
        game::Game g;
        g.Room("r", {{0, 0, g.Object("o", {Ev(0, 0, code + "; game_end()")}), ""}});
        return g.Write(dir.path, "source" + std::to_string(file++) + ".win");
    }

    // Played on the VM: mode 0 as it runs, 1 with a breakpoint that never stops, 2 with -trace.
    static game::Played PlayVM(const std::string& path, int mode) {
        static bool breakpoint = false;
        breakpoint = mode == 1;
        game::Played p = game::Play(path, mode == 2 ? Lines{"-trace"} : Lines{}, nullptr, 200, [] {
            VM_ClearBreakpoints();
            if (breakpoint) VM_AddBreakpoint("Object.o.Create.0", 100000);
        });
        VM_ClearBreakpoints();
        VM_SetTrace(false);
        trace_flag = 0;
        return p;
    }
};

size_t Count(const Lines& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

Lines Untraced(Lines lines) {
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) {
                                   return l.rfind("script = ", 0) == 0 || l.rfind("func call = ", 0) == 0 ||
                                          l.rfind("script call = ", 0) == 0;
                               }),
                lines.end());
    return lines;
}

const std::string kShow = "call show_debug_message 1\npopz.v\n";

}  // namespace

TEST_F(BuiltinCallRoads, EveryRoadTracesAndStopsAsTheGeneralCall) {
    // Three turns of a loop, numbers pushed as push.d and operators typed on variables:
    //   ds_list_add(l, i)               both arguments locals
    //   ds_list_add(l, i * 10)          a local after a value on the stack
    //   ds_list_size(l + 0)             a value on the stack alone (its result kept)
    //   string_length(t) + ...          a variable lent to a built-in keeping to it
    //   string_pos("c", "abc")          constants lent to one
    //   ds_list_create()                no argument at all
    const std::string code =
        "call ds_list_create 0\npop.v.v local.l\n"
        "push.s \"abcd\"\nconv.s.v\npop.v.v local.t\n"
        "push.d 0\npop.v.d local.i\n"
        "top:\npush.v local.i\npush.d 3\nslt.d.v\nbf end\n"
        "push.v local.i\npush.v local.l\ncall ds_list_add 2\npopz.v\n"
        "push.v local.i\npush.d 10\nmul.d.v\npush.v local.l\ncall ds_list_add 2\npopz.v\n"
        "push.v local.l\npush.d 0\nadd.d.v\ncall ds_list_size 1\n" + kShow +
        "push.v local.t\ncall string_length 1\npush.s \"abc\"\nconv.s.v\npush.s \"c\"\nconv.s.v\ncall string_pos 2\n"
        "add.v.v\n" + kShow +
        "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\n"
        "push.d 5\nconv.d.v\npush.v local.l\ncall ds_list_find_value 2\n" + kShow +
        "call ds_list_create 0\n" + kShow;
    const Lines want = {"2", "7", "4", "7", "6", "7", "20", "1"};
    const std::string path = Assembled(code);
    const game::Played normal = PlayVM(path, 0);
    EXPECT_EQ(normal.out, want) << normal.trace;
    const game::Played stopping = PlayVM(path, 1);
    EXPECT_EQ(stopping.out, want) << "with a breakpoint\n" << stopping.trace;
    const game::Played traced = PlayVM(path, 2);
    EXPECT_EQ(Untraced(traced.out), want) << "with -trace\n" << traced.trace;
    // Every call made prints its line, whichever road it took.
    EXPECT_EQ(Count(traced.out, "func call = ds_list_add"), 6u) << traced.trace;
    EXPECT_EQ(Count(traced.out, "func call = ds_list_size"), 3u) << traced.trace;
    EXPECT_EQ(Count(traced.out, "func call = string_length"), 3u) << traced.trace;
    EXPECT_EQ(Count(traced.out, "func call = string_pos"), 3u) << traced.trace;
    EXPECT_EQ(Count(traced.out, "func call = ds_list_find_value"), 1u) << traced.trace;
    EXPECT_EQ(Count(traced.out, "func call = ds_list_create"), 2u) << traced.trace;

    const game::Played tree = game::Play(Source(
        "var l, t, i; l = ds_list_create(); t = \"abcd\";"
        "for (i = 0; i < 3; i += 1) { ds_list_add(l, i); ds_list_add(l, i * 10);"
        " show_debug_message(ds_list_size(l + 0)); show_debug_message(string_length(t) + string_pos(\"c\", \"abc\")); }"
        "show_debug_message(ds_list_find_value(l, 5)); show_debug_message(ds_list_create())"), {"-oldexec"});
    EXPECT_EQ(tree.out, want) << tree.trace;
}
