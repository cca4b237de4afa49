// Expressions in packed games on both executors: texts past their limit, the bitwise
// operators on constants beyond 32 bits, and operator chains far longer than any nesting.
#include <algorithm>
#include <string>

#include "Files/Code/VM.h"
#include "tests/Game/GameSupport.h"

using game::Ev;
using Lines = std::vector<std::string>;

namespace {

class ExpressionPlay : public ::testing::Test {
protected:
    game::TempDir dir;
};

// A text too long to make is the error "String too long." on both executors (on the VM in
// each of its three ways to make one), never a write through a failed allocation.
TEST_F(ExpressionPlay, TextsPastTheLimitAreAnError) {
    const char* sources[] = {
        "n = 2147483640; t = n * \"x\"",
        "a = 9000000 * \"x\"; t = a + a",
        "a = 9000000 * \"x\"; b = a; a += b",  // the add-and-store step of the VM
    };
    static int terminations = 0;
    for (const char* src : sources) {
        for (const bool tree : {false, true}) {
            SCOPED_TRACE(std::string(src) + (tree ? " (tree)" : " (VM)"));
            game::Game g;
            g.Object("o", {Ev(0, 0, std::string("show_debug_message(\"before\");") + src + "; show_debug_message(\"made\")"),
                           Ev(3, 0, "game_end()")});
            g.Room("r", {{0, 0, 0, ""}});
            terminations = 0;
            game::Played p = game::Play(g.Write(dir.path), tree ? Lines{"-oldexec"} : Lines{}, nullptr, 200,
                                        [] { VM_Hooks().terminate = [](int) { ++terminations; }; });
            VM_Hooks().terminate = nullptr;
            EXPECT_TRUE(p.ended);
            EXPECT_NE((p.trace + game::Joined(p.shown)).find("String too long."), std::string::npos) << p.trace;
            EXPECT_EQ(std::count(p.out.begin(), p.out.end(), "made"), 0) << p.trace;
            EXPECT_EQ(terminations, tree ? 0 : 1);
        }
    }
}

TEST_F(ExpressionPlay, BitwiseFormsAndLongChainsAgree) {
    std::string chain = "c = 0";
    for (int i = 0; i < 100000; ++i) chain += i % 2 ? " + 3" : " - 1";
    std::string texts = "t = \"\"";
    for (int i = 0; i < 1100; ++i) texts += " + \"ab\"";
    game::Game g;
    g.Object("o", {Ev(0, 0,
                      // One 32-bit operand for a constant beyond 32 bits in either form.
                      "q = 0; q = q | 3000000000; show_debug_message(q);"
                      "q = 0; q |= 3000000000; show_debug_message(q);"
                      "q = 6; q = q ^ 3000000000; show_debug_message(q);"
                      "q = 6; q ^= 3000000000; show_debug_message(q)\n" +
                          chain + "\nshow_debug_message(c)\n" + texts + "\nshow_debug_message(t)"),
                   Ev(3, 0, "game_end()")});
    g.Room("r", {{0, 0, 0, ""}});
    game::Played p = game::PlayBoth(g.Write(dir.path));
    EXPECT_TRUE(p.ended);
    std::string ab;
    for (int i = 0; i < 1100; ++i) ab += "ab";
    EXPECT_EQ(p.out, (Lines{"-2.14748e+009", "-2.14748e+009", "-2.14748e+009", "-2.14748e+009", "100000", ab}))
        << p.trace;
}

}  // namespace
